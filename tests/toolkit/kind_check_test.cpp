// Kind checks in the library that programs link: a kind-specific operation given
// another kind, and any operation given no object or a freed one, writes its message
// and ends the process with status 1.
#include <gtest/gtest.h>

#include <GL/freeglut.h>

#include "expected_calls.h"
#include "kind_cases.h"

namespace {

class KindCheckTest : public ToolkitTest {};

TEST_F(KindCheckTest, EveryOperationGivenAnotherKindEndsTheProcessWithItsMessage) {
    glrec::setGet(GLUT_WINDOW_WIDTH, 300);
    glrec::setGet(GLUT_WINDOW_HEIGHT, 200);
    for (const kinds::Case& c : kinds::cases) {
        SCOPED_TRACE(c.operation);
        EXPECT_EXIT(
            {
                muiNewUIList(1);
                c.call(kinds::make(kinds::firstWrong(c)));
            },
            ::testing::ExitedWithCode(1), "^" + c.message() + "\n$");
    }
}

TEST_F(KindCheckTest, EveryOperationGivenNoObjectOrAFreedOneEndsTheProcessWithItsMessage) {
    glrec::setGet(GLUT_WINDOW_WIDTH, 300);
    glrec::setGet(GLUT_WINDOW_HEIGHT, 200);
    for (const kinds::Case* c : kinds::everyOperation()) {
        SCOPED_TRACE(c->operation);
        EXPECT_EXIT(
            {
                muiNewUIList(1);
                muiNewRadioButton(200, 150);
                c->call(nullptr);
            },
            ::testing::ExitedWithCode(1), "^" + c->noObject() + "\n$");
        EXPECT_EXIT(
            {
                muiNewUIList(1);
                muiNewRadioButton(200, 150);
                muiObject* freed = kinds::make(kinds::firstAccepted(*c));
                muiFreeObject(freed);
                c->call(freed);
            },
            ::testing::ExitedWithCode(1), "^" + c->freedObject() + "\n$");
    }
}

}  // namespace

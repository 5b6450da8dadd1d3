// Labels: the 150-character text record, changing the text, plain and bold drawing,
// and labels staying out of the way of events.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "expected_calls.h"

namespace {

using expect::Log;

// Builds labels on a fresh list and checks them from two sides: the text held in the object's
// record, and the GL calls recorded when the label is drawn. Set-up makes list 1 first, because a
// new object joins the active list and the program ends when there is none. The drawing helper
// empties the recording before it draws, so its result holds that one draw alone. The last tests
// send events, first straight to a label's handler and then through the dispatcher with a button
// underneath.
class LabelTest : public ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        muiNewUIList(1);
    }

    // What the label shows when drawn.
    static std::string shown(muiObject* label) {
        glrec::clearCalls();
        muiDrawObject(label);
        return glrec::text();
    }
    static const char* record(muiObject* label) { return static_cast<const char*>(label->object); }
};

TEST_F(LabelTest, NewLabelSitsAtItsPointWithAnEmptyBox) {
    muiObject* plain = muiNewLabel(10, 415, "Item ID");
    muiObject* bold = muiNewBoldLabel(20, 30, "Title");
    EXPECT_EQ(plain->type, muiLabel);
    EXPECT_EQ(bold->type, muiBoldLabel);
    // Only the lower left corner is set. With xmax 0 below xmin 10 the box contains no point, so
    // the label can't be hit.
    EXPECT_EQ((std::vector<int>{plain->xmin, plain->ymin, plain->xmax, plain->ymax}),
              (std::vector<int>{10, 415, 0, 0}));
    EXPECT_EQ(muiGetListCons(1)->obj, bold);
    EXPECT_EQ(muiGetListCons(1)->next->obj, plain);
    EXPECT_STREQ(record(plain), "Item ID");
}

TEST_F(LabelTest, TextIsCutAt150AndAChangeReplacesAllOfIt) {
    const std::string longText(200, 'x');
    muiObject* label = muiNewLabel(0, 0, longText.c_str());
    EXPECT_EQ(shown(label), std::string(150, 'x'));
    EXPECT_EQ(record(label)[150], '\0');

    // A change that copied just "abc" and one terminator would draw correctly but leave x in
    // characters 4 to 149, which the loop below would catch.
    muiChangeLabel(label, "abc");
    EXPECT_EQ(shown(label), "abc");
    // The rest of the 150 characters holds terminators, not the old text's tail.
    for (int i = 3; i <= 150; ++i) EXPECT_EQ(record(label)[i], '\0') << "character " << i;

    muiChangeLabel(label, longText.c_str());
    EXPECT_EQ(shown(label), std::string(150, 'x'));
}

TEST_F(LabelTest, LabelKeepsItsOwnCopyOfTheText) {
    char text[] = "Price";
    muiObject* label = muiNewLabel(0, 0, text);
    // Both words have five letters, so the copy fits the array. A label that kept the pointer
    // would now draw "Gone!".
    std::strcpy(text, "Gone!");
    EXPECT_EQ(shown(label), "Price");
}

TEST_F(LabelTest, PlainLabelDrawsOnceInBlackAtItsPoint) {
    muiObject* label = muiNewLabel(10, 415, "Hi");
    glrec::clearCalls();
    muiDrawObject(label);
    EXPECT_EQ(glrec::log(),
              (Log{"glColor3f(0,0,0)", "glRasterPos2i(10,415)",
                   "glutBitmapCharacter(helvetica12,72)", "glutBitmapCharacter(helvetica12,105)"}));
}

TEST_F(LabelTest, BoldLabelDrawsTwiceOnePixelApart) {
    muiObject* label = muiNewBoldLabel(10, 415, "Hi");
    glrec::clearCalls();
    muiDrawObject(label);
    // The raster position takes on the current colour, so black is set before it. It is still
    // current for the second pass, which sets only the position.
    EXPECT_EQ(
        glrec::log(),
        (Log{"glColor3f(0,0,0)", "glRasterPos2i(10,415)", "glutBitmapCharacter(helvetica12,72)",
             "glutBitmapCharacter(helvetica12,105)", "glRasterPos2i(11,415)",
             "glutBitmapCharacter(helvetica12,72)", "glutBitmapCharacter(helvetica12,105)"}));
}

TEST_F(LabelTest, ChangingABoldLabelKeepsItBold) {
    muiObject* label = muiNewBoldLabel(10, 415, "Old");
    muiChangeLabel(label, "New");
    EXPECT_EQ(label->type, muiBoldLabel);
    // A bold label writes its text twice, so one draw records the word twice.
    EXPECT_EQ(shown(label), "NewNew");
}

TEST_F(LabelTest, EmptyTextDrawsNoCharactersAndTheLabelStaysListed) {
    muiObject* label = muiNewLabel(5, 5, "");
    EXPECT_EQ(shown(label), "");
    EXPECT_EQ(muiGetListCons(1)->obj, label);
}

TEST_F(LabelTest, ChangeLabelOnAnotherKindEndsTheProgram) {
    const muiObjectType kinds[] = {muiButton,      muiTextbox,         muiVSlider,  muiTextList,
                                   muiRadioButton, muiTinyRadioButton, muiPulldown, muiHSlider};
    for (muiObjectType kind : kinds) {
        SCOPED_TRACE(kind);
        // Only the type is set and no label record is built, so the type has to be checked before
        // the record is used.
        muiObject* obj = muiNewObject();
        obj->type = kind;
        EXPECT_EXIT(muiChangeLabel(obj, "x"), ::testing::ExitedWithCode(1),
                    "^muiChangeLabel: not a label\n$");
    }
}

TEST_F(LabelTest, HandlerIgnoresEveryEvent) {
    muiObject* label = muiNewLabel(0, 0, "x");
    for (int event = muiEventDrag; event <= muiEventKey; ++event)
        EXPECT_EQ(label->handler(label, event, 'a', 0, 0), muiResultNone) << "event " << event;
}

int pressCount = 0;
void countPress(muiObject*, int result) {
    if (result == muiResultButtonPress) ++pressCount;
}

TEST_F(LabelTest, LabelOverAButtonLeavesTheButtonItsEvents) {
    muiObject* button = muiNewButton(10, 100, 10, 40);
    muiSetCallback(button, countPress);
    muiNewLabel(20, 20, "caption on the button");  // newer, so met first in the walk
    pressCount = 0;
    // The point lies in the button's box, 10 to 100 by 10 to 40, and is also the label's own
    // corner.
    muiHandleEvent(muiEventPress, 0, 20, 20);
    EXPECT_EQ(button->select, 1);
    muiHandleEvent(muiEventRelease, 0, 20, 20);
    EXPECT_EQ(pressCount, 1);
}

}  // namespace

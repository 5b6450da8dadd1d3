// Pulldown entries whose GLUT menu is made when first needed: made on the first rest of
// the pointer over the entry and then attached like any other, never while a menu is
// shown, again after a maker that made none, and laid out as the other entries.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <string>

#include "expected_calls.h"

namespace {

class PulldownMakerTest : public ToolkitTest {
protected:
    // A 348 by 400 window: the bar runs from y 375 to 400; File lies over x 1 to 49 and
    // the help entry right of x 282.
    void SetUp() override {
        ToolkitTest::SetUp();
        made = 0;
        next = 40;
        glrec::setGet(GLUT_WINDOW_WIDTH, 348);
        glrec::setGet(GLUT_WINDOW_HEIGHT, 400);
        muiReshapeCallback(348, 400);
        muiNewUIList(1);
        bar = muiNewPulldown();
    }

    static MuiPulldownEntry& entry(muiObject* bar, int slot) {
        return static_cast<MuiPulldownRecord*>(bar->object)->entries[slot];
    }

    // Hands out menu ids 40, 41, ... (0 while next is 0), counting its calls.
    inline static int made = 0;
    inline static int next = 40;
    static int maker() {
        ++made;
        return next == 0 ? 0 : next++;
    }

    muiObject* bar = nullptr;
};

TEST_F(PulldownMakerTest, MenuIsMadeOnTheFirstRestOverItsEntryAndThenAttached) {
    muiAddPulldownMenuMaker(bar, "File", maker, 0);
    muiAddPulldownMenuMaker(bar, "Help", maker, 1);
    EXPECT_EQ(entry(bar, 0).menu, 0);
    EXPECT_EQ(entry(bar, 1).x, 58);  // laid out as muiAddPulldownEntry lays entries out
    EXPECT_EQ(entry(bar, 30).x, 290);

    struct Step {
        const char* where;
        int x, y, made, attached;
    };
    const Step steps[] = {
        {"below the bar", 20, 300, 0, -1},   {"on the bar between the entries", 100, 390, 0, -1},
        {"over File", 20, 390, 1, 40},       {"over Help", 300, 390, 2, 41},
        {"over File again", 20, 390, 2, 40}, {"off the bar", 20, 300, 2, -1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.where);
        muiHandleEvent(muiEventLocate, 0, s.x, s.y);
        EXPECT_EQ(made, s.made);
        EXPECT_EQ(muiState.dispatch.attachedMenu, s.attached);
        EXPECT_EQ(glrec::attachedMenu(GLUT_LEFT_BUTTON), s.attached == -1 ? 0 : s.attached);
    }
    EXPECT_EQ(entry(bar, 0).menu, 40);
    EXPECT_EQ(entry(bar, 30).menu, 41);
}

TEST_F(PulldownMakerTest, NoMenuIsMadeWhileOneIsShownAndAFailedMakerIsAskedAgain) {
    muiAddPulldownMenuMaker(bar, "File", maker, 0);
    muiState.dispatch.menuInUse = 1;  // GLUT refuses new menus while one is shown
    muiHandleEvent(muiEventLocate, 0, 20, 390);
    EXPECT_EQ(made, 0);
    muiState.dispatch.menuInUse = 0;

    next = 0;  // the program could make none this time
    muiHandleEvent(muiEventLocate, 0, 20, 390);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(muiState.dispatch.attachedMenu, -1);
    next = 40;
    muiHandleEvent(muiEventLocate, 0, 21, 390);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(muiState.dispatch.attachedMenu, 40);
}

TEST_F(PulldownMakerTest, MakersCountTowardTheTwentyNineEntries) {
    for (int i = 0; i < 28; ++i) muiAddPulldownEntry(bar, "Entry", i + 1, 0);
    muiAddPulldownMenuMaker(bar, "Last", maker, 0);
    EXPECT_EXIT(muiAddPulldownMenuMaker(bar, "One more", maker, 0), ::testing::ExitedWithCode(1),
                "^muiAddPulldownMenuMaker: more than 29 entries\n$");
}

}  // namespace

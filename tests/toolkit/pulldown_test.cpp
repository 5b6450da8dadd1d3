// The pulldown bar: its box, the entry layout, attaching and detaching GLUT menus
// as the pointer moves, and its drawing.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <string>

#include "expected_calls.h"

namespace {

using expect::Log;

// Each test builds a bar in a recorded 348 by 400 window, adds entries, then drives it through its
// handler, the dispatcher, the menu status callback or the draw call. Results are read from three
// places: the bar's own record, muiState.dispatch (attachedMenu, with -1 for none, and menuInUse)
// and the calls glrec noted. The expected offsets and pointer positions below are worked out from
// this window size, so changing it means working them out again.
class PulldownTest : public ToolkitTest {
protected:
    // A 348 by 400 window: the bar runs from y 375 to 400 and its width less 66 is 282.
    void SetUp() override {
        // This has to come first: it puts the recorder back at its start values, so window sizes
        // set before it could be lost.
        ToolkitTest::SetUp();
        glrec::setGet(GLUT_WINDOW_WIDTH, 348);
        glrec::setGet(GLUT_WINDOW_HEIGHT, 400);
        // The size is given both as GLUT's answers and as a reshape; keep the two in step.
        muiReshapeCallback(348, 400);
        // List 1 has to exist before a test makes its bar, since new objects go onto a list.
        muiNewUIList(1);
    }

    static MuiPulldownRecord* rec(muiObject* bar) {
        // The cast holds just for an object whose kind record is a MuiPulldownRecord, so pass
        // nothing but a pulldown bar.
        return static_cast<MuiPulldownRecord*>(bar->object);
    }
    // The x offsets of slots 0 to count: the entries and the last one's right end.
    static std::vector<int> offsets(muiObject* bar) {
        std::vector<int> xs;
        // The loop runs to count inclusive because slot count holds the right end of the last
        // entry. One entry gives two offsets, 8 and 58; with 29 entries the right end lies in slot
        // 29, just below the help entry's slot 30.
        for (int i = 0; i <= rec(bar)->count; ++i) xs.push_back(rec(bar)->entries[i].x);
        return xs;
    }
};

TEST_F(PulldownTest, BarTakesTheTopOfTheWindowAsItIsWhenMade) {
    muiObject* bar = muiNewPulldown();
    EXPECT_EQ(bar->type, muiPulldown);
    EXPECT_EQ(bar->handler, muiPulldownHandler);
    EXPECT_EQ((std::vector<int>{bar->xmin, bar->xmax, bar->ymin, bar->ymax}),
              (std::vector<int>{0, 348, 375, 400}));
    EXPECT_EQ(rec(bar)->count, 0);
    EXPECT_EQ(rec(bar)->help, 0);
    // A later resize does not move the bar: its box keeps the width and top edge it had when it
    // was made.
    muiReshapeCallback(600, 500);
    EXPECT_EQ((std::vector<int>{bar->xmin, bar->xmax, bar->ymin, bar->ymax}),
              (std::vector<int>{0, 348, 375, 400}));
}

TEST_F(PulldownTest, EntriesStand50ApartUntilTheyAreSqueezedIntoTheWidth) {
    struct Case {
        int count;
        std::vector<int> offsets;
    };
    // Entry i starts at 8 + i * step. The step is 50 while count * 50 stays below 282, and
    // otherwise 282 / count in whole numbers. For 29 entries that is 282 / 29 = 9, so the last
    // right end is 8 + 29 * 9 = 269.
    const Case cases[] = {
        {1, {8, 58}},
        {5, {8, 58, 108, 158, 208, 258}},       // 250 < 282: still 50 apart
        {6, {8, 55, 102, 149, 196, 243, 290}},  // 300 >= 282: step 282 / 6 = 47
        {29, {8,   17,  26,  35,  44,  53,  62,  71,  80,  89,  98,  107, 116, 125, 134,
              143, 152, 161, 170, 179, 188, 197, 206, 215, 224, 233, 242, 251, 260, 269}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // A fresh toolkit and list for each count, so that no earlier bar is left on the list. The
        // window size from SetUp still applies, as the expected offsets need.
        muiResetToolkit();
        muiNewUIList(1);
        muiObject* bar = muiNewPulldown();
        for (int i = 0; i < c.count; ++i) muiAddPulldownEntry(bar, "Menu", 100 + i, 0);
        EXPECT_EQ(rec(bar)->count, c.count);
        EXPECT_EQ(offsets(bar), c.offsets);
        // Squeezing the entries changes their offsets but must leave each menu id with its own
        // entry.
        for (int i = 0; i < c.count; ++i) EXPECT_EQ(rec(bar)->entries[i].menu, 100 + i);
    }
}

TEST_F(PulldownTest, HelpEntrySitsAtTheRightEndAndDoesNotCount) {
    muiObject* bar = muiNewPulldown();
    muiAddPulldownEntry(bar, "File", 1, 0);
    muiAddPulldownEntry(bar, "Help", 2, 1);
    EXPECT_EQ(rec(bar)->count, 1);
    EXPECT_EQ(rec(bar)->help, 1);
    EXPECT_EQ(offsets(bar), (std::vector<int>{8, 58}));
    // The help entry has a fixed slot, 30, and a fixed place: 348 - 66 = 282, plus the same margin
    // of 8 that the first entry has, gives 290.
    EXPECT_EQ(rec(bar)->entries[30].x, 290);
    EXPECT_EQ(rec(bar)->entries[30].menu, 2);

    muiAddPulldownEntry(bar, "About", 3, 7);  // any non-zero help flag; replaces the first
    EXPECT_STREQ(rec(bar)->entries[30].name, "About");
    EXPECT_EQ(rec(bar)->entries[30].menu, 3);
    EXPECT_EQ(rec(bar)->count, 1);

    // The help entry doesn't take one of the 29 places.
    for (int i = 1; i < 29; ++i) muiAddPulldownEntry(bar, "Menu", 10 + i, 0);
    // File and the 28 entries of the loop make 29, with the help entry in place all the while.
    EXPECT_EQ(rec(bar)->count, 29);
}

TEST_F(PulldownTest, NamesAreCutAt39) {
    muiObject* bar = muiNewPulldown();
    const std::string longName(60, 'n');
    muiAddPulldownEntry(bar, longName.c_str(), 1, 0);
    muiAddPulldownEntry(bar, longName.c_str(), 2, 1);
    // Both kinds of entry are checked because they go to different slots. Of the 60 characters the
    // first 39 are kept, and a longer name is no error.
    EXPECT_EQ(std::string(rec(bar)->entries[0].name), std::string(39, 'n'));
    EXPECT_EQ(std::string(rec(bar)->entries[30].name), std::string(39, 'n'));
}

TEST_F(PulldownTest, ThirtiethEntryEndsTheProgram) {
    muiObject* bar = muiNewPulldown();
    for (int i = 0; i < 29; ++i) muiAddPulldownEntry(bar, "Menu", i + 1, 0);
    // EXPECT_EXIT runs the call in a child process, so the exit does not end the test program. The
    // pattern is matched against what the child writes to stderr.
    EXPECT_EXIT(muiAddPulldownEntry(bar, "One too many", 99, 0), ::testing::ExitedWithCode(1),
                "^muiAddPulldownEntry: more than 29 entries\n$");
}

TEST_F(PulldownTest, EntryUnderThePointerHasItsStrictRange) {
    // With "File" (menu 1) at 8..58 and the help entry at 290: File takes x 1 to 49, the
    // help entry x 283 up to the right edge; x 0, 50 and 51 to 282 are over no entry.
    muiObject* bar = muiNewPulldown();
    muiAddPulldownEntry(bar, "File", 1, 0);
    muiAddPulldownEntry(bar, "About", 2, 1);
    struct Case {
        int x;
        int attached;
    };
    const Case cases[] = {{0, -1},   {1, 1},    {25, 1},  {49, 1}, {50, -1},
                          {200, -1}, {282, -1}, {283, 2}, {348, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        // Without this a case could pass on what the one before it left: x 25 would find menu 1
        // already attached by x 1.
        muiState.dispatch.attachedMenu = -1;
        // The handler is called directly, so the result depends on its own range check and not on
        // how the dispatcher finds the object. It returns 0 whether or not an entry is hit.
        EXPECT_EQ(muiPulldownHandler(bar, muiEventLocate, 0, c.x, 390), 0);
        EXPECT_EQ(muiState.dispatch.attachedMenu, c.attached);
    }
}

// One pointer journey through the dispatcher, each step with the GLUT menu calls it makes.
TEST_F(PulldownTest, LocateAttachesAndDetachesMenusAsThePointerMoves) {
    muiObject* bar = muiNewPulldown();
    muiAddPulldownEntry(bar, "File", 1, 0);   // x 1 to 49
    muiAddPulldownEntry(bar, "Edit", 2, 0);   // x 51 to 99
    muiAddPulldownEntry(bar, "About", 3, 1);  // x 283 on
    // Gives the pointer another object to land on when it leaves the bar, at (50, 25).
    muiObject* button = muiNewButton(10, 100, 10, 40);
    (void)button;

    struct Step {
        const char* what;
        int event;
        int x, y;
        int menuInUse;
        Log calls;
        int attached;
    };
    // The steps build on each other, so their order matters: attached is the state after a step
    // and the start of the next. On the bar but over no entry, a detach is sent even when nothing
    // is attached; over empty space it is sent just when a menu was attached. While a menu is
    // shown, moves change nothing, and the detach comes with the first move after it closes.
    const Step steps[] = {
        {"onto File", muiEventLocate, 20, 390, 0, {"glutSetMenu(1)", "glutAttachMenu(0)"}, 1},
        {"along File", muiEventLocate, 30, 390, 0, {}, 1},
        {"straight onto Edit",
         muiEventLocate,
         60,
         390,
         0,
         {"glutSetMenu(2)", "glutAttachMenu(0)"},
         2},
        {"onto the help entry",
         muiEventLocate,
         300,
         390,
         0,
         {"glutSetMenu(3)", "glutAttachMenu(0)"},
         3},
        {"on the bar past the entries", muiEventLocate, 200, 390, 0, {"glutDetachMenu(0)"}, -1},
        {"over no entry, nothing attached", muiEventLocate, 200, 390, 0, {"glutDetachMenu(0)"}, -1},
        {"onto File again", muiEventLocate, 20, 390, 0, {"glutSetMenu(1)", "glutAttachMenu(0)"}, 1},
        {"menu shown: onto Edit", muiEventLocate, 60, 390, 1, {}, 1},
        {"menu shown: boundary pixel", muiEventLocate, 50, 390, 1, {}, 1},
        {"menu shown: off the bar", muiEventLocate, 300, 200, 1, {}, 1},
        {"menu closed: off the bar onto empty space",
         muiEventLocate,
         300,
         200,
         0,
         {"glutDetachMenu(0)"},
         -1},
        {"nothing attached: empty space again", muiEventLocate, 300, 200, 0, {}, -1},
        {"onto the help entry",
         muiEventLocate,
         300,
         390,
         0,
         {"glutSetMenu(3)", "glutAttachMenu(0)"},
         3},
        {"off the bar onto a button", muiEventLocate, 50, 25, 0, {"glutDetachMenu(0)"}, -1},
        {"onto Edit", muiEventLocate, 60, 390, 0, {"glutSetMenu(2)", "glutAttachMenu(0)"}, 2},
        {"press on the bar", muiEventPress, 60, 390, 0, {}, 2},
        {"drag on the bar", muiEventDrag, 200, 390, 0, {}, 2},
        {"release on the bar", muiEventRelease, 200, 390, 0, {}, 2},
        {"middle press on the bar", muiEventMiddlePress, 200, 390, 0, {}, 2},
        {"a press elsewhere leaves the menu", muiEventPress, 300, 100, 0, {}, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        glrec::clearCalls();
        // Set by hand instead of through muiMenuStatusCallback, so that closing the menu detaches
        // nothing by itself and the next locate has to do it.
        muiState.dispatch.menuInUse = s.menuInUse;
        muiHandleEvent(s.event, 0, s.x, s.y);
        // Narrowed to the GLUT calls, so any drawing the button causes does not count.
        EXPECT_EQ(glrec::log("glut"), s.calls);
        EXPECT_EQ(muiState.dispatch.attachedMenu, s.attached);
    }
}

TEST_F(PulldownTest, AClosingMenuLetsGoOfTheButtonUnlessThePointerIsOnItsEntry) {
    muiObject* bar = muiNewPulldown();
    muiAddPulldownEntry(bar, "File", 1, 0);   // x 1 to 49
    muiAddPulldownEntry(bar, "Edit", 2, 0);   // x 51 to 99
    muiAddPulldownEntry(bar, "About", 3, 1);  // x 283 on
    muiNewButton(10, 100, 10, 40);

    struct Case {
        const char* what;
        int attached;
        int status;
        int x, glutY;  // where GLUT says the pointer is: y from the top
        bool detaches;
    };
    // GLUT counts y from the top and the toolkit from the bottom. In a window 400 high, a glutY of
    // 10 is near y 390, on the bar, and 375 is near y 25, on the button. Closing over another
    // entry detaches the old menu without attaching that entry's own.
    const Case cases[] = {
        {"closed over its own entry", 1, GLUT_MENU_NOT_IN_USE, 20, 10, false},
        {"help menu closed over the help entry", 3, GLUT_MENU_NOT_IN_USE, 300, 10, false},
        {"closed over another entry", 1, GLUT_MENU_NOT_IN_USE, 60, 10, true},
        {"closed on the bar past the entries", 1, GLUT_MENU_NOT_IN_USE, 200, 10, true},
        {"closed by a click on a button", 1, GLUT_MENU_NOT_IN_USE, 50, 375, true},
        {"closed over empty space", 2, GLUT_MENU_NOT_IN_USE, 300, 200, true},
        {"opening keeps it", 1, GLUT_MENU_IN_USE, 300, 200, false},
        {"nothing attached", -1, GLUT_MENU_NOT_IN_USE, 300, 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set directly, so a case does not depend on the one before it.
        muiState.dispatch.attachedMenu = c.attached;
        glrec::clearCalls();
        muiMenuStatusCallback(c.status, c.x, c.glutY);
        EXPECT_EQ(glrec::log("glut"), c.detaches ? Log{"glutDetachMenu(0)"} : Log{});
        EXPECT_EQ(muiState.dispatch.attachedMenu, c.detaches ? -1 : c.attached);
        EXPECT_EQ(muiState.dispatch.menuInUse, c.status == GLUT_MENU_IN_USE ? 1 : 0);
    }

    // Once let go, moving back onto the entry attaches the menu again.
    glrec::clearCalls();
    // The last case left attachedMenu at -1 and menuInUse at 0. With menuInUse still 1 this move
    // would attach nothing.
    muiHandleEvent(muiEventLocate, 0, 20, 390);
    EXPECT_EQ(glrec::log("glut"), (Log{"glutSetMenu(1)", "glutAttachMenu(0)"}));
}

TEST_F(PulldownTest, BarNeverCallsItsCallback) {
    muiObject* bar = muiNewPulldown();
    muiAddPulldownEntry(bar, "File", 1, 0);
    // Static, so that the lambda can reach it without a capture and still convert to a plain
    // callback pointer. It is set to 0 below because a static keeps its value if the test is run
    // again.
    static int calls;
    calls = 0;
    muiSetCallback(bar, [](muiObject*, int) { ++calls; });
    // Every event code from muiEventDrag to muiEventKey goes both straight to the handler and
    // through the dispatcher. A code added outside that range would not be covered.
    for (int event = muiEventDrag; event <= muiEventKey; ++event) {
        EXPECT_EQ(muiPulldownHandler(bar, event, 0, 50, 390), 0);
        muiHandleEvent(event, 0, 50, 390);
    }
    EXPECT_EQ(calls, 0);
}

TEST_F(PulldownTest, BarDrawsRaisedRingsGreyFaceAndEntryNames) {
    muiObject* bar = muiNewPulldown();
    muiAddPulldownEntry(bar, "File", 1, 0);
    muiAddPulldownEntry(bar, "Go", 2, 0);
    muiAddPulldownEntry(bar, "About", 3, 1);
    glrec::clearCalls();
    muiDrawObject(bar);

    // Each bevel as its colours and first vertex, then the face and the texts.
    Log summary;
    const auto& calls = glrec::calls();
    for (size_t i = 0; i < calls.size(); ++i) {
        const std::string s = calls[i].str();
        // A bevel edge is named by its first vertex, which is the call right after glBegin, so i +
        // 1 stays inside the log.
        if (calls[i].fn == "glBegin")
            summary.push_back("strip from " + calls[i + 1].str());
        else if (calls[i].fn == "glColor3f" || calls[i].fn == "glRecti" ||
                 calls[i].fn == "glRasterPos2i")
            summary.push_back(s);
    }
    // Ring i, from 0 to 3, is the bar's box drawn in by i: its first strip starts at (i, 375 + i)
    // and its second at (348 - i, 399 - i). The face fills what is left inside four rings, 4 to
    // 344 by 379 to 396. The names stand 8 above the bar's lower edge, at 375 + 8 = 383, in the
    // order File, Go, About, with the help entry last.
    EXPECT_EQ(summary, (Log{
                           "glColor3f(85,85,85)",    "strip from glVertex2i(0,375)",
                           "glColor3f(40,40,40)",    "strip from glVertex2i(348,399)",
                           "glColor3f(255,255,255)", "strip from glVertex2i(1,376)",
                           "glColor3f(85,85,85)",    "strip from glVertex2i(347,398)",
                           "glColor3f(214,214,214)", "strip from glVertex2i(2,377)",
                           "glColor3f(132,132,132)", "strip from glVertex2i(346,397)",
                           "glColor3f(214,214,214)", "strip from glVertex2i(3,378)",
                           "glColor3f(132,132,132)", "strip from glVertex2i(345,396)",
                           "glColor3f(170,170,170)", "glRecti(4,379,344,396)",
                           "glColor3f(0,0,0)",       "glRasterPos2i(8,383)",
                           "glColor3f(0,0,0)",       "glRasterPos2i(58,383)",
                           "glColor3f(0,0,0)",       "glRasterPos2i(290,383)",
                       }));
    // The summary leaves out the character calls, so the names themselves are checked here.
    EXPECT_EQ(glrec::text(), "FileGoAbout");
}

TEST_F(PulldownTest, HiddenBarDrawsNothing) {
    muiObject* bar = muiNewPulldown();
    muiAddPulldownEntry(bar, "File", 1, 0);
    bar->visible = 0;
    glrec::clearCalls();
    muiDrawObject(bar);
    // Not even a colour call may be sent for a hidden bar.
    EXPECT_TRUE(glrec::calls().empty());
}

}  // namespace

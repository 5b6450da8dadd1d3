// The test kit itself: a reset that lets any case run any number of times, misuse as
// an exception, input through the window callbacks with the toolkit's y rule, menus
// chosen as GLUT shows them, and the queries of what was drawn.
#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <tavora/toolkit_testing.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// Drives the toolkit through its test kit and checks what comes out: callback results, drawn
// strings, logged GL calls, clipboard texts and timer runs. Input helpers pass through the window
// callbacks that muiInit installs, so tests make their widgets, call muiInit and only then click
// or type. Plain functions such as note and menuChosen serve as callbacks and append to vectors at
// file level, which the tests then compare in order. Those vectors outlive a test, so they are
// cleared in SetUp or at the start of the test that uses them.
std::vector<std::pair<muiObject*, int>> results;
void note(muiObject* obj, int result) { results.emplace_back(obj, result); }

std::vector<int> menuValues;
void menuChosen(int value) { menuValues.push_back(value); }

constexpr int kWidth = 300, kHeight = 200;

class KitTest : public ::testing::Test {
protected:
    void SetUp() override {
        muiResetToolkit();
        results.clear();
        menuValues.clear();
        muiTestSetWindowSize(kWidth, kHeight);
        muiNewUIList(1);
    }
    void TearDown() override { muiResetToolkit(); }
};

// Takes a plain function pointer, so the lambdas passed to it cannot capture anything. It gives
// back the message, or a placeholder when the call went through.
std::string misuse(void (*run)()) {
    try {
        run();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

// Fills all 50 lists in each of 60 rounds. If a reset kept even one of them, a later round would
// run out of lists and throw.
TEST_F(KitTest, ResetReleasesEveryListSoCasesRepeatWithoutLimit) {
    for (int round = 0; round < 60; ++round) {
        muiResetToolkit();
        EXPECT_EQ(muiGetActiveUIList(), 0);
        for (int id = 1; id <= 50; ++id) muiNewUIList(id);
        muiObject* box = muiNewTextbox(10, 100, 10);
        // Leaves a focused box behind, and the next line a freed label, so the reset has to cope
        // with both.
        muiActivateTextbox(box);
        muiFreeObject(muiNewLabel(5, 5, "freed before the reset"));
    }
    muiResetToolkit();
    EXPECT_EQ(muiGetActiveTextbox(), nullptr);
    muiNewUIList(1);
    // A list made after the reset starts with an empty chain, although list 1 held objects under
    // the same id before.
    EXPECT_EQ(muiGetListCons(1), nullptr);
}

TEST_F(KitTest, MisuseThrowsTheMessageTheLibraryWrites) {
    EXPECT_EQ(misuse([] {
                  // SetUp already made list 1, so ids 2 to 50 bring the total to 50 and the
                  // request for 51 is the one refused.
                  for (int id = 2; id <= 51; ++id) muiNewUIList(id);
              }),
              "muiNewUIList: No more UI lists available");
    // The reset leaves no list active, which the next two checks depend on.
    muiResetToolkit();
    // The message names muiAddToUIList because a new button is put into the active list through
    // it.
    EXPECT_EQ(misuse([] { muiNewButton(0, 10, 0, 10); }), "muiAddToUIList: no active UI list");
    EXPECT_EQ(misuse([] { muiHandleEvent(muiEventLocate, 0, 1, 1); }),
              "muiHandleEvent: no active UI list");
    EXPECT_EQ(misuse([] { buttonhandler(nullptr, muiEventKey, 0, 0, 0); }),
              "buttonhandler: no object");
}

TEST_F(KitTest, HelpersNeedTheCallbacksThatMuiInitInstalls) {
    EXPECT_THROW(muiTestClick(1, 1), std::runtime_error);
    EXPECT_THROW(muiTestDisplay(), std::runtime_error);
    muiInit();
    EXPECT_NO_THROW(muiTestClick(1, 1));
}

TEST_F(KitTest, InputTakesToolkitCoordinatesWithYUpwards) {
    // Static because the callback below captures nothing; it is cleared at once since it keeps its
    // contents when the test is repeated.
    static std::vector<std::pair<int, int>> presses;
    presses.clear();
    muiSetBackgroundPressCallback([](int x, int y) { presses.emplace_back(x, y); });
    muiInit();
    muiTestPress(20, 190);  // near the top of the window
    muiTestRelease(20, 190);
    muiTestPress(250, 3);
    // GLUT counts y from the top of the window, yet the callback gets 190 and 3 as they were
    // given, counted from the bottom.
    EXPECT_EQ(presses, (std::vector<std::pair<int, int>>{{20, 190}, {250, 3}}));
}

TEST_F(KitTest, ButtonReportsOnlyAPressAndReleaseOnItself) {
    muiObject* a = muiNewButton(10, 100, 10, 40);
    muiObject* b = muiNewButton(110, 200, 10, 40);
    muiSetCallback(a, note);
    muiSetCallback(b, note);
    muiInit();
    muiTestDisplay();  // the first frame, after the window's first reshape

    muiTestClick(50, 20);
    EXPECT_EQ(results, (std::vector<std::pair<muiObject*, int>>{{a, muiResultButtonPress}}));
    EXPECT_EQ(muiTestRedisplays(), 3);  // the move, the press and the release

    results.clear();
    muiTestDrag(50, 20, 150, 20);  // pressed on a, released over b
    EXPECT_TRUE(results.empty());
    // The release over b reports neither button, but the pointer is there now, so b is the one
    // located.
    EXPECT_EQ(muiGetLocate(b), 1);

    muiTestMiddlePress(150, 20);
    EXPECT_EQ(results, (std::vector<std::pair<muiObject*, int>>{{b, muiResultButtonPress}}));
}

TEST_F(KitTest, TypedTextGoesToThePressedBoxAndEnterReports) {
    muiObject* box = muiNewTextbox(10, 150, 100);
    muiSetCallback(box, note);
    muiInit();
    muiTestType("lost");  // no box has the focus yet
    muiTestClick(20, 110);
    // The backspace takes out the x, which leaves 12, then 5 makes it 125. The return reports the
    // box and adds no character.
    muiTestType("12x\b5\r");
    EXPECT_STREQ(muiGetTextboxString(box), "125");
    EXPECT_EQ(results, (std::vector<std::pair<muiObject*, int>>{{box, muiResultTextboxEnter}}));

    muiTestDisplay();
    const std::vector<MuiTestString> shown = muiTestStringsIn(box);
    // Stops the test here if the string is not there, because the lines below index it.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "125");
    EXPECT_EQ(shown[0].font, "9by15");
    // The text starts 6 to the right of and 9 above the box's lower left corner at 10, 100.
    EXPECT_EQ(std::vector<int>({shown[0].x, shown[0].y}), std::vector<int>({16, 109}));
    EXPECT_EQ(std::vector<int>({shown[0].red, shown[0].green, shown[0].blue}),
              std::vector<int>({0, 0, 0}));
}

TEST_F(KitTest, KeysWithModifiersAndSpecialKeysArriveAsGlutSendsThem) {
    static std::vector<int> special;
    special.clear();
    muiObject* first = muiNewTextbox(10, 150, 100);
    muiObject* second = muiNewTextbox(10, 150, 50);
    muiSetSpecialKeyCallback([](int key, int, int) { special.push_back(key); });
    muiInit();
    muiTestClick(20, 110);
    muiTestType("abc");
    muiTestPressKey('d', GLUT_ACTIVE_SHIFT);  // a capital
    // The caret stands after "abcD"; two steps left with Shift held select "cD", which the cut
    // below moves to the clipboard.
    muiTestPressSpecialKey(GLUT_KEY_LEFT, GLUT_ACTIVE_SHIFT);
    muiTestPressSpecialKey(GLUT_KEY_LEFT, GLUT_ACTIVE_SHIFT);
    muiTestPressKey('x', GLUT_ACTIVE_CTRL);  // cut "cD"
    EXPECT_STREQ(muiGetTextboxString(first), "ab");
    EXPECT_EQ(muiTestClipboardText(), "cD");
    // Home puts the caret before "ab", so the paste gives "cDab".
    muiTestPressSpecialKey(GLUT_KEY_HOME);
    muiTestPressKey('v', GLUT_ACTIVE_CTRL);
    EXPECT_STREQ(muiGetTextboxString(first), "cDab");

    // Shift+Tab moves the focus back, wrapping; F5 reaches the program.
    muiTestPressKey('\t', GLUT_ACTIVE_SHIFT);
    // The first box is the first in the order, so going back from it wraps to the second.
    EXPECT_EQ(muiGetActiveTextbox(), second);
    muiTestPressSpecialKey(GLUT_KEY_F5);
    // Only F5 is noted: the Left and Home keys pressed earlier were used by the text box and did
    // not reach this callback.
    EXPECT_EQ(special, std::vector<int>{GLUT_KEY_F5});
    EXPECT_EQ(glutGetModifiers(), 0) << "the modifiers are held only during the key";
    // A key has to fit in one byte, so 256 is refused.
    EXPECT_THROW(muiTestPressKey(256), std::runtime_error);
}

TEST_F(KitTest, ClipboardTextOfAnotherProgramIsPastedAsLatinOne) {
    muiObject* box = muiNewTextbox(10, 290, 100);
    muiInit();
    muiTestClick(20, 110);
    EXPECT_EQ(muiTestClipboardText(), "") << "no clipboard at start";
    muiTestPressKey('v', GLUT_ACTIVE_CTRL);
    EXPECT_STREQ(muiGetTextboxString(box), "");

    muiTestSetClipboardText("Cr\xc3\xa8me \xe2\x82\xac");  // the euro sign has no Latin-1 code
    muiTestPressKey('v', GLUT_ACTIVE_CTRL);
    // The two bytes c3 a8 become the single byte e8, and the euro sign is dropped, which leaves
    // the space before it at the end.
    EXPECT_STREQ(muiGetTextboxString(box), "Cr\xe8me ");

    muiTestSetPrimaryText("Jos\xc3\xa9");
    muiTestMiddlePress(20, 110);  // the caret to 1, then the paste
    EXPECT_STREQ(muiGetTextboxString(box), "CJos\xe9r\xe8me ");

    // A copy takes the clipboard back and gives it out as UTF-8.
    muiTestPressKey('a', GLUT_ACTIVE_CTRL);
    muiTestPressKey('c', GLUT_ACTIVE_CTRL);
    EXPECT_EQ(muiTestClipboardText(), "CJos\xc3\xa9r\xc3\xa8me ");
    muiTestSetClipboardText(nullptr);
    EXPECT_EQ(muiTestClipboardText(), "");
}

TEST_F(KitTest, SliderFollowsADragAndReportsTheRelease) {
    muiObject* slider = muiNewHSlider(10, 10, 210, 0, 13);
    muiSetCallback(slider, note);
    muiInit();
    // The drag ends at x 300 while the slider stops at 210, so the value is held at 1.0 and does
    // not run past it.
    muiTestDrag(110, 15, 300, 15);  // released far right of the slider
    EXPECT_DOUBLE_EQ(muiGetHSliderValue(slider), 1.0);
    ASSERT_FALSE(results.empty());
    // Only the last result is compared, because the drag may report others before the release.
    EXPECT_EQ(results.back().second, muiResultSliderRelease);
}

TEST_F(KitTest, TextListConfirmsTheLineUnderAMiddlePress) {
    static char one[] = "one", two[] = "two";
    static char* strings[] = {one, two, nullptr};
    muiObject* list = muiNewTextList(10, 10, 150, 2);  // y 10 to 51
    muiSetTextListStrings(list, strings);
    muiSetCallback(list, note);
    muiInit();
    muiTestMiddlePress(50, 15);  // the lower line
    EXPECT_EQ(results, (std::vector<std::pair<muiObject*, int>>{{list, muiResultTextListConfirm}}));
    // Lines count from 0 at the top, so the lower of the two is 1.
    EXPECT_EQ(muiGetTextListSelection(list), 1);

    muiTestDisplay();
    const std::vector<MuiTestString> shown = muiTestStringsIn(list);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "one");
    EXPECT_EQ(shown[1].text, "two");
    EXPECT_EQ(shown[1].font, "helvetica12");
}

TEST_F(KitTest, ChoosingAMenuEntryCallsTheMenuCallbackAndReachesNoWidget) {
    const int file = glutCreateMenu(menuChosen);
    // GLUT adds entries to the menu made last, so this one must be added before the next
    // glutCreateMenu.
    glutAddMenuEntry("Exit", 1);
    const int about = glutCreateMenu(menuChosen);
    glutAddMenuEntry("", 3);
    glutAddMenuEntry("Credits", 4);
    // The button covers the top 30 pixels and the bar the top 25, so a menu choice that leaked
    // through as a click could land on the button and be noted in results.
    muiObject* under = muiNewButton(0, kWidth, kHeight - 30, kHeight);  // older than the bar
    muiSetCallback(under, note);
    muiObject* bar = muiNewPulldown();
    muiAddPulldownEntry(bar, "File", file, 0);
    muiAddPulldownEntry(bar, "About", about, 1);
    muiInit();

    int xmin, ymin, xmax, ymax;
    muiGetObjectBox(bar, &xmin, &ymin, &xmax, &ymax);
    EXPECT_EQ(std::vector<int>({xmin, ymin, xmax, ymax}),
              std::vector<int>({0, kHeight - 25, kWidth, kHeight}));

    muiTestChooseMenuEntry("File", "Exit");
    muiTestChooseMenuEntry("About", "Credits");
    EXPECT_EQ(menuValues, (std::vector<int>{1, 4}));
    EXPECT_TRUE(results.empty());

    // The first call fails on the bar entry, the second on the line within a menu that does exist.
    EXPECT_THROW(muiTestChooseMenuEntry("Edit", "Undo"), std::runtime_error);
    EXPECT_THROW(muiTestChooseMenuEntry("File", "Save"), std::runtime_error);
}

TEST_F(KitTest, DisplayDrawsListOneWhateverListIsActive) {
    muiNewButton(10, 100, 10, 40);
    // The new list becomes the active one, so the label goes into list 2 while the button stays in
    // list 1.
    muiNewUIList(2);
    muiNewLabel(10, 100, "not shown");
    muiInit();
    muiTestDisplay();
    for (const MuiTestString& s : muiTestStringsIn(0, 0, kWidth, kHeight))
        EXPECT_NE(s.text, "not shown");
    const std::vector<std::string> clears = muiTestCalls("glClear");
    // Comparing the whole text of the call also pins its argument: the frame clears the colour
    // buffer exactly once.
    EXPECT_EQ(std::count(clears.begin(), clears.end(), "glClear(GL_COLOR_BUFFER_BIT)"), 1);
    EXPECT_EQ(muiTestRedisplays(), 0);
}

// ---------------------------------------------------------------- GLUT beyond the toolkit

// Each timer callback notes its value and the clock it ran at.
std::vector<std::pair<int, int>> timersRun;
void noteTimer(int value) { timersRun.emplace_back(value, glutGet(GLUT_ELAPSED_TIME)); }
void rearm(int value) {
    noteTimer(value);
    // Started with 100, it sets itself again after 100, 101 and 102 and stops at 103, four runs in
    // all.
    if (value < 103) glutTimerFunc(10, rearm, value + 1);
}

TEST_F(KitTest, TimersRunOnceEachWhenTheClockReachesThemEarliestFirst) {
    timersRun.clear();
    glutTimerFunc(30, noteTimer, 1);
    glutTimerFunc(10, noteTimer, 2);
    glutTimerFunc(10, noteTimer, 3);  // due with 2: runs after it
    glutTimerFunc(15, rearm, 100);    // sets itself again, 10 ms on, three more times
    EXPECT_EQ(muiTestPendingTimers(), 4);
    EXPECT_EQ(muiTestAdvanceTime(9), 0);
    EXPECT_EQ(glutGet(GLUT_ELAPSED_TIME), 9);
    // The clock goes from 9 to 30. A timer set by a callback during the advance still runs within
    // it when it falls due in time, as 101 does at 25.
    EXPECT_EQ(muiTestAdvanceTime(21), 5);  // to 30: 2, 3, 100, 101, 1
    EXPECT_EQ(muiTestAdvanceTime(100), 2);
    // Each callback sees the clock at its own due time, not at the end of the advance: 101 runs at
    // 25, so 102 is due at 35 and 103 at 45.
    EXPECT_EQ(timersRun,
              (std::vector<std::pair<int, int>>{
                  {2, 10}, {3, 10}, {100, 15}, {101, 25}, {1, 30}, {102, 35}, {103, 45}}));
    EXPECT_EQ(glutGet(GLUT_ELAPSED_TIME), 130);
    EXPECT_EQ(muiTestPendingTimers(), 0);
    muiResetToolkit();
    EXPECT_EQ(glutGet(GLUT_ELAPSED_TIME), 0);
}

int idleRuns = 0;
void idle() { ++idleRuns; }

// Checks that muiTestRunIdle tells whether an idle function was there to run, that the title
// follows both calls that set it, and that the window queries give the expected sizes and
// positions.
TEST_F(KitTest, IdleTitleAndWindowQueriesAnswerAsGlutDoes) {
    idleRuns = 0;
    EXPECT_FALSE(muiTestRunIdle());
    glutIdleFunc(idle);
    EXPECT_TRUE(muiTestRunIdle());
    EXPECT_TRUE(muiTestRunIdle());
    glutIdleFunc(nullptr);
    EXPECT_FALSE(muiTestRunIdle());
    EXPECT_EQ(idleRuns, 2);

    EXPECT_EQ(muiTestWindowTitle(), "");
    glutInitWindowPosition(40, 60);
    glutInitWindowSize(320, 500);
    glutCreateWindow("Converter");
    EXPECT_EQ(muiTestWindowTitle(), "Converter");
    glutSetWindowTitle("Converter: 3 results");
    EXPECT_EQ(muiTestWindowTitle(), "Converter: 3 results");

    struct Case {
        GLenum what;
        int value;
    };
    // The current size stays the one SetUp gave the test window; 320 by 500 shows only in the
    // initial size. The position is the same in both queries.
    const Case cases[] = {
        {GLUT_WINDOW_WIDTH, kWidth},   {GLUT_WINDOW_HEIGHT, kHeight},
        {GLUT_INIT_WINDOW_WIDTH, 320}, {GLUT_INIT_WINDOW_HEIGHT, 500},
        {GLUT_WINDOW_X, 40},           {GLUT_WINDOW_Y, 60},
        {GLUT_INIT_WINDOW_X, 40},      {GLUT_INIT_WINDOW_Y, 60},
    };
    for (const Case& c : cases) EXPECT_EQ(glutGet(c.what), c.value) << c.what;
}

// A screen that resizes its own window: the reshape callback hears the new size before
// the next input, and the bar made afterwards spans it.
TEST_F(KitTest, ReshapeWindowReachesTheReshapeCallbackBeforeTheNextInput) {
    muiInit();
    glutReshapeWindow(400, 250);
    // Any input would do here; the move is what makes the pending new size reach the reshape
    // callback.
    muiTestMove(10, 10);
    EXPECT_EQ(glutGet(GLUT_WINDOW_WIDTH), 400);
    // Made after the move, so it takes its width and top edge from the new size, 400 and 250.
    muiObject* bar = muiNewPulldown();
    int xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    muiGetObjectBox(bar, &xmin, &ymin, &xmax, &ymax);
    EXPECT_EQ(xmax, 400);
    EXPECT_EQ(ymax, 250);
    const std::vector<std::string> viewports = muiTestCalls("glViewport");
    // Shows that the reshape reached the drawing side as well, with a viewport of the full new
    // size.
    EXPECT_NE(std::find(viewports.begin(), viewports.end(), "glViewport(0,0,400,250)"),
              viewports.end());
}

}  // namespace

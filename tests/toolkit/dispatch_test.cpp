// Event dispatch and the window callbacks, driven without a display.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "expected_calls.h"

namespace {

// Feeds made-up input to the window callbacks and muiHandleEvent and checks which object receives
// which event. Objects from make carry recordingHandler, which appends to seen and answers with
// handlerResult, and recordingCallback, which stores the results passed on. These globals are
// shared by the tests, so SetUp resets them. Window y runs down and toolkit y runs up, so tests
// using mouse or keyboard callbacks first set the height through muiReshapeCallback, while
// muiHandleEvent takes toolkit coordinates directly. A list's first event resets its objects, so
// flags set by hand before it can be lost.
struct Seen {
    muiObject* obj;
    int event, key, x, y;
};
std::vector<Seen> seen;            // every handler call, in order
std::vector<int> callbackResults;  // every callback call's result
int handlerResult = 0;             // what the recording handler answers

// The call is noted before the answer is given, so it shows in seen even when the result is 0 and
// no callback follows.
int recordingHandler(muiObject* obj, int event, int key, int x, int y) {
    seen.push_back({obj, event, key, x, y});
    return handlerResult;
}

// The object is ignored; the tests that read these results have a single object, so the result is
// enough.
void recordingCallback(muiObject*, int result) { callbackResults.push_back(result); }

class DispatchTest : public ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        seen.clear();
        callbackResults.clear();
        handlerResult = 0;
    }

    // An object of a kind with the recording handler; kinds that draw get a
    // zeroed record so that nothing reads through a null pointer.
    static muiObject* make(muiObjectType type, int xmin, int xmax, int ymin, int ymax) {
        muiObject* obj = bareObject(type, xmin, xmax, ymin, ymax);
        obj->handler = recordingHandler;
        obj->callback = recordingCallback;
        return obj;
    }

    // Reduces the recorded calls to their event codes, so one comparison checks count, kind and
    // order together.
    static std::vector<int> events() {
        std::vector<int> out;
        for (const Seen& s : seen) out.push_back(s.event);
        return out;
    }

    static int redisplays() {
        int n = 0;
        // The comparison yields a bool, which adds 1 for each matching call.
        for (const auto& c : glrec::calls()) n += c.fn == "glutPostRedisplay";
        return n;
    }
};

TEST_F(DispatchTest, InitInstallsTheCallbacksInOrder) {
    muiInit();
    // The whole log is compared, so an added, dropped or moved registration fails here.
    EXPECT_EQ(glrec::log(), (std::vector<std::string>{
                                "glutKeyboardFunc()", "glutSpecialFunc()", "glutMouseFunc()",
                                "glutReshapeFunc()", "glutMotionFunc()", "glutPassiveMotionFunc()",
                                "glutDisplayFunc()", "glutMenuStatusFunc()"}));
    // The log shows the registrations with empty argument lists, so the functions themselves have
    // to be compared through installed().
    EXPECT_EQ(glrec::installed().mouse, muiMouseCallback);
    EXPECT_EQ(glrec::installed().display, muiDisplayCallback);
}

TEST_F(DispatchTest, MouseButtonsBecomeToolkitEventsWithYFlipped) {
    muiNewUIList(1);
    // The box is larger than the 348 by 460 window, so each click below hits it and a missing
    // event can't be blamed on a miss.
    muiObject* obj = make(muiButton, 0, 400, 0, 500);
    muiReshapeCallback(348, 460);
    glrec::clearCalls();

    struct Case {
        const char* name;
        int button, state, x, y;
        std::vector<int> events;
        int toolkitY;
    };
    // Toolkit y is the window height minus the mouse y: 460 - 0 = 460, 460 - 459 = 1 and 460 - 60
    // = 400. The rows without events give 0 as a filler that is never compared.
    const Case cases[] = {
        {"left down", GLUT_LEFT_BUTTON, GLUT_DOWN, 5, 0, {muiEventPress}, 460},
        {"left up", GLUT_LEFT_BUTTON, GLUT_UP, 5, 459, {muiEventRelease}, 1},
        {"middle down", GLUT_MIDDLE_BUTTON, GLUT_DOWN, 5, 60, {muiEventMiddlePress}, 400},
        {"middle up", GLUT_MIDDLE_BUTTON, GLUT_UP, 5, 60, {}, 0},
        {"right down", GLUT_RIGHT_BUTTON, GLUT_DOWN, 5, 60, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        glrec::clearCalls();
        muiMouseCallback(c.button, c.state, c.x, c.y);
        EXPECT_EQ(events(), c.events);
        // A button change that becomes an event asks for one redisplay, and an ignored one asks
        // for none.
        EXPECT_EQ(redisplays(), static_cast<int>(c.events.size()));
        // Ignored clicks leave seen empty, and seen[0] may not be read then.
        if (!seen.empty()) {
            EXPECT_EQ(seen[0].obj, obj);
            EXPECT_EQ(seen[0].x, c.x);
            EXPECT_EQ(seen[0].y, c.toolkitY);
            EXPECT_EQ(seen[0].key, 0);
        }
    }
}

TEST_F(DispatchTest, MotionIsADragOnlyWhileTheLeftButtonIsHeld) {
    muiNewUIList(1);
    make(muiButton, 0, 400, 0, 500);
    muiReshapeCallback(348, 460);

    muiMotionCallback(10, 10);  // no button held: nothing
    // Motion with no button held arrives through the passive callback and becomes a locate, the
    // first of the expected events.
    muiPassiveMotionCallback(10, 10);
    muiMouseCallback(GLUT_MIDDLE_BUTTON, GLUT_DOWN, 10, 10);
    muiMotionCallback(10, 10);  // middle held: still nothing
    muiMouseCallback(GLUT_LEFT_BUTTON, GLUT_DOWN, 10, 10);
    muiMotionCallback(11, 10);
    muiMouseCallback(GLUT_LEFT_BUTTON, GLUT_UP, 11, 10);
    // The left button is up again, so this motion must add nothing after the release.
    muiMotionCallback(12, 10);
    EXPECT_EQ(events(), (std::vector<int>{muiEventLocate, muiEventMiddlePress, muiEventPress,
                                          muiEventDrag, muiEventRelease}));
    // The fourth event is the drag, made at mouse y 10 in a window 460 high: 460 - 10 = 450.
    EXPECT_EQ(seen[3].y, 450);
}

TEST_F(DispatchTest, OnlyNonZeroResultsReachTheCallback) {
    muiNewUIList(1);
    make(muiButton, 0, 10, 0, 10);
    handlerResult = 0;
    muiHandleEvent(muiEventPress, 0, 5, 5);
    // The handler now answers with a result, so the second event reaches the callback. The single
    // entry expected below proves that the 0 before it did not.
    handlerResult = muiResultButtonPress;
    muiHandleEvent(muiEventRelease, 0, 5, 5);
    EXPECT_EQ(callbackResults, (std::vector<int>{muiResultButtonPress}));
}

TEST_F(DispatchTest, KeysGoToTheNewestActiveTextboxOrNowhere) {
    muiNewUIList(1);
    muiObject* older = make(muiTextbox, 0, 10, 0, 10);
    muiObject* newer = make(muiTextbox, 20, 30, 0, 10);
    muiReshapeCallback(100, 100);

    // The position (50, 50) is over neither box, so the active flag and not the mouse decides who
    // gets a key. With no textbox active, the key is dropped.
    muiKeyboardCallback('a', 50, 50);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(muiGetActiveTextbox(), nullptr);

    older->active = 1;
    muiKeyboardCallback('b', 50, 50);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].obj, older);
    EXPECT_EQ(seen[0].key, 'b');
    EXPECT_EQ(seen[0].y, 50);

    // older stays active, so two textboxes now qualify and the one created later must win.
    newer->active = 1;
    // Passed through a signed char, 200 would reach the handler as 200 - 256 = -56.
    muiKeyboardCallback(200, 50, 50);  // high codes arrive unsigned
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].obj, newer);
    EXPECT_EQ(seen[1].key, 200);
}

TEST_F(DispatchTest, PressOnEmptySpaceOnlyCallsTheBackgroundCallback) {
    // Static so that the captureless lambda below can fill it, and cleared by hand because a
    // static keeps its contents if the test is repeated.
    static std::vector<std::pair<int, int>> presses;
    presses.clear();
    muiNewUIList(1);
    // 42 is cast to a kind and the box covers just the origin, so the events at (500, 500) and
    // (70, 80) miss this object. Its highlight could then change only through the dispatcher's own
    // clean-up.
    muiObject* highlighted = make(static_cast<muiObjectType>(42), 0, 0, 0, 0);
    muiHandleEvent(muiEventLocate, 0, 500, 500);  // the list's first event resets it
    highlighted->locate = 1;
    muiState.dispatch.locatedObject = highlighted;
    muiState.dispatch.attachedMenu = 3;
    muiSetBackgroundPressCallback([](int x, int y) { presses.emplace_back(x, y); });

    muiHandleEvent(muiEventPress, 0, 70, 80);
    EXPECT_EQ(presses, (std::vector<std::pair<int, int>>{{70, 80}}));
    // Unlike a locate or a release, a press on empty space leaves the highlight and the attached
    // menu alone.
    EXPECT_EQ(highlighted->locate, 1);
    EXPECT_EQ(muiState.dispatch.locatedObject, highlighted);
    EXPECT_EQ(muiState.dispatch.attachedMenu, 3);
    EXPECT_TRUE(glrec::log("glutDetachMenu").empty());
}

TEST_F(DispatchTest, CapturedSliderGetsDragsOverEmptySpaceAndTheReleaseAnywhere) {
    muiNewUIList(1);
    muiObject* slider = make(muiVSlider, 0, 19, 0, 200);
    muiObject* button = make(muiButton, 100, 150, 0, 50);

    // A press on the slider captures it until the release, wherever the mouse goes in between.
    muiHandleEvent(muiEventPress, 0, 10, 100);
    EXPECT_EQ(muiState.dispatch.capturedSlider, slider);
    muiHandleEvent(muiEventDrag, 0, 60, 300);     // empty space: the slider
    muiHandleEvent(muiEventDrag, 0, 120, 20);     // over the button: nobody
    muiHandleEvent(muiEventRelease, 0, 120, 20);  // the release: the slider
    // Four events were sent but three recorded: press, first drag and release. The drag over the
    // button reached neither the button nor the slider.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].obj, slider);
    EXPECT_EQ(seen[1].event, muiEventDrag);
    EXPECT_EQ(seen[2].obj, slider);
    EXPECT_EQ(seen[2].event, muiEventRelease);
    EXPECT_EQ(muiState.dispatch.capturedSlider, nullptr);

    // Same event and position as the release before, but the capture has ended, so the object
    // under the mouse receives it.
    muiHandleEvent(muiEventRelease, 0, 120, 20);  // now the button takes it
    EXPECT_EQ(seen.back().obj, button);
}

TEST_F(DispatchTest, DragsGoOnlyToWhatThePressLandedOn) {
    muiNewUIList(1);
    muiObject* box = make(muiTextbox, 0, 100, 0, 30);
    muiObject* list = make(muiTextList, 0, 100, 40, 70);
    struct Case {
        const char* name;
        int pressY;                   // -1: no press, as an application may dispatch itself
        std::vector<muiObject*> got;  // the objects that get the drags at y 15, 55 and 200
    };
    // A press ties the drags to the object it hit, so pressing on empty space lets nobody have
    // them. With no press at all, drags go to whatever lies under the mouse. y 15 is in the box's
    // 0 to 30, 55 in the list's 40 to 70, and 200 in neither.
    const Case cases[] = {
        {"pressed on the box", 15, {box}},
        {"pressed on the list", 55, {list}},
        {"pressed on empty space", 200, {}},
        {"no press under way", -1, {box, list}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.pressY >= 0) muiHandleEvent(muiEventPress, 0, 50, c.pressY);
        // Drops the press itself, so that only drags are compared.
        seen.clear();
        for (int y : {15, 55, 200}) muiHandleEvent(muiEventDrag, 0, 50, y);
        std::vector<muiObject*> got;
        for (const Seen& s : seen) got.push_back(s.obj);
        EXPECT_EQ(got, c.got);
        // Ends the press before the next case. The last row depends on it, since it needs a state
        // with no press under way.
        muiHandleEvent(muiEventRelease, 0, 50, 200);
    }
}

TEST_F(DispatchTest, ReleaseOverEmptySpaceDropsHighlightAndPressedState) {
    muiNewUIList(1);
    muiObject* a = make(static_cast<muiObjectType>(42), 0, 0, 0, 0);
    muiObject* b = make(static_cast<muiObjectType>(42), 0, 0, 0, 0);
    muiHandleEvent(muiEventLocate, 0, 500, 500);  // the list's first event resets it
    a->locate = 1;
    b->select = 1;
    b->locate = 1;
    muiState.dispatch.locatedObject = a;
    muiState.dispatch.selectedObject = b;

    // Only the highlight goes here: b stays recorded as pressed, because the mouse may still come
    // back before the release.
    muiHandleEvent(muiEventLocate, 0, 50, 50);  // empty space: the highlight goes
    EXPECT_EQ(a->locate, 0);
    EXPECT_EQ(muiState.dispatch.locatedObject, nullptr);
    EXPECT_EQ(muiState.dispatch.selectedObject, b);

    // The release has no object to go to, so the dispatcher itself clears both of b's flags and
    // forgets it.
    muiHandleEvent(muiEventRelease, 0, 50, 50);
    EXPECT_EQ(b->select, 0);
    EXPECT_EQ(b->locate, 0);
    EXPECT_EQ(muiState.dispatch.selectedObject, nullptr);
}

TEST_F(DispatchTest, ChangingTheActiveListResetsItsObjects) {
    muiNewUIList(1);
    // Kind 42 draws nothing, so the display below shows only the clear.
    muiObject* first = make(static_cast<muiObjectType>(42), 0, 10, 0, 10);
    muiHandleEvent(muiEventLocate, 0, 100, 100);  // list 1 seen
    // Making a list also makes it the active one, so other lands in list 2 and the next event goes
    // there.
    muiNewUIList(2);
    muiObject* other = make(static_cast<muiObjectType>(42), 0, 10, 0, 10);
    other->select = 1;
    other->locate = 1;
    first->locate = 1;
    muiState.dispatch.locatedObject = first;
    muiState.dispatch.selectedObject = first;

    // List 2's first event clears the flags of its own objects and both recorded pointers. The
    // pointers go even though they name an object of list 1, whose own locate flag stays 1.
    muiHandleEvent(muiEventLocate, 0, 100, 100);
    EXPECT_EQ(other->select, 0);
    EXPECT_EQ(other->locate, 0);
    EXPECT_EQ(first->locate, 1);  // not in the new list
    EXPECT_EQ(muiState.dispatch.locatedObject, nullptr);
    EXPECT_EQ(muiState.dispatch.selectedObject, nullptr);

    // The display still draws list 1.
    muiReshapeCallback(50, 60);
    glrec::clearCalls();
    muiDisplayCallback();
    // The projection takes its size from the last reshape, 50 by 60, so one unit is one pixel and
    // y 0 is the bottom edge.
    EXPECT_EQ(glrec::log(),
              (std::vector<std::string>{"glViewport(0,0,50,60)", "glMatrixMode(GL_PROJECTION)",
                                        "glLoadIdentity()", "gluOrtho2D(0,50,0,60)",
                                        "glMatrixMode(GL_MODELVIEW)", "glLoadIdentity()",
                                        "glColor3f(214,214,214)", "glClearColor(214,214,214,0)",
                                        "glClear(GL_COLOR_BUFFER_BIT)", "glutSwapBuffers()"}));
}

TEST_F(DispatchTest, AnUnknownActiveListEndsTheProgramAtTheNextEvent) {
    muiNewUIList(1);
    // Choosing an unknown list raises no error here; the identifier is checked when an event needs
    // the list. EXPECT_EXIT handles that event in a child process, which inherits this setting.
    muiSetActiveUIList(9);
    EXPECT_EXIT(muiHandleEvent(muiEventLocate, 0, 1, 1), ::testing::ExitedWithCode(1),
                "^muiHandleEvent: illegal UI list identifier\n$");
}

TEST_F(DispatchTest, LocateAwayFromTheBarDetachesTheMenu) {
    muiNewUIList(1);
    make(muiPulldown, 0, 348, 435, 460);
    make(muiButton, 10, 150, 30, 55);

    struct Case {
        const char* name;
        int menuInUse, x, y;
        bool detaches;
    };
    // Position (200, 200) hits nothing, (20, 40) is on the button and (20, 440) within the bar's
    // 435 to 460. The last row repeats the first with a menu in use, which alone keeps it
    // attached.
    const Case cases[] = {
        {"onto empty space", 0, 200, 200, true},
        {"onto another object", 0, 20, 40, true},
        {"along the bar", 0, 20, 440, false},
        {"while a menu is shown", 1, 200, 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        glrec::clearCalls();
        // Set again for each case, because a case that detaches leaves -1 here, meaning that no
        // menu is attached.
        muiState.dispatch.attachedMenu = 4;
        muiState.dispatch.menuInUse = c.menuInUse;
        muiHandleEvent(muiEventLocate, 0, c.x, c.y);
        // The 0 is GLUT_LEFT_BUTTON, the mouse button the menu is detached from.
        EXPECT_EQ(glrec::log("glutDetachMenu"), c.detaches
                                                    ? std::vector<std::string>{"glutDetachMenu(0)"}
                                                    : std::vector<std::string>{});
        EXPECT_EQ(muiState.dispatch.attachedMenu, c.detaches ? -1 : 4);
    }
}

TEST_F(DispatchTest, MenuStateAndReshapeAreRemembered) {
    muiMenuStatusCallback(GLUT_MENU_IN_USE, 5, 5);
    EXPECT_EQ(muiState.dispatch.menuInUse, 1);
    muiMenuStatusCallback(GLUT_MENU_NOT_IN_USE, 5, 5);  // no menu attached: nothing to let go
    EXPECT_EQ(muiState.dispatch.menuInUse, 0);
    muiReshapeCallback(320, 500);
    EXPECT_EQ(muiState.dispatch.windowWidth, 320);
    EXPECT_EQ(muiState.dispatch.windowHeight, 500);
    // The log was not cleared after the two menu status calls, so the exact match also shows that
    // they recorded no calls of their own.
    EXPECT_EQ(glrec::log(),
              (std::vector<std::string>{"glViewport(0,0,320,500)", "glutPostRedisplay()"}));
}

}  // namespace

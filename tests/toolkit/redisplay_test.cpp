// Which window callbacks ask GLUT for a redisplay: every key, button and reshape, and a
// pointer move only when the picture it leads to can differ from the last frame drawn.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "expected_calls.h"

namespace {

// Calls the toolkit's window callbacks directly and counts the glutPostRedisplay entries that the
// GL recorder has logged. The fixture builds five widgets in list 1, gives the window a size and
// draws a frame, so a test starts from a known picture and an empty log. From there a test changes
// something or sends events, then compares the count. Drawing a frame renews the picture that
// later pointer moves are compared with and also empties the log, so the place of drawFrame() in a
// test decides what is counted.
constexpr int kWidth = 348, kHeight = 460;

// GLUT y of a toolkit y.
int glutY(int y) { return kHeight - y; }

int callbackCalls = 0;
void countingCallback(muiObject*, int) { ++callbackCalls; }

// A small screen of real widgets, with one frame drawn and the recorder emptied.
class RedisplayTest : public ToolkitTest {
public:
    // List 1 has to exist before the widgets, which go into it. The reshape comes before the frame
    // so that the frame is drawn at 348 by 460, and drawFrame() at the end drops the redisplay
    // that the reshape asks for.
    void SetUp() override {
        ToolkitTest::SetUp();
        callbackCalls = 0;
        muiNewUIList(1);
        button = muiNewButton(20, 120, 100, 130);
        muiSetButtonLabel(button, "Total");
        list = muiNewTextList(20, 200, 200, 2);
        // The list keeps pointers to these strings, so a test can change the picture by writing to
        // first, second or lines without a toolkit call.
        muiSetTextListStrings(list, lines);
        box = muiNewTextbox(20, 200, 300);
        label = muiNewLabel(20, 400, "Item ID");
        slider = muiNewVSlider(300, 50, 250, 150, 13);
        muiReshapeCallback(kWidth, kHeight);
        drawFrame();
    }

    // The log is cleared after the display callback, so what it holds later was called since this
    // frame.
    void drawFrame() {
        muiDisplayCallback();
        glrec::clearCalls();
    }

    static int redisplays() {
        int n = 0;
        for (const auto& c : glrec::calls()) n += c.fn == "glutPostRedisplay";
        return n;
    }

    void passive(int x, int y) { muiPassiveMotionCallback(x, glutY(y)); }

    // Toolkit points: empty space, the button, a text list line, the text box.
    static constexpr int kEmptyX = 250, kEmptyY = 420;
    static constexpr int kButtonX = 60, kButtonY = 115;
    static constexpr int kListX = 60, kListY = 220;
    static constexpr int kBoxX = 60, kBoxY = 310;

    // Writable arrays with room to spare, so that a step can overwrite a character or copy in a
    // longer string.
    char first[16] = "12.50";
    char second[16] = "3";
    char* lines[3] = {first, second, nullptr};
    muiObject* button = nullptr;
    muiObject* list = nullptr;
    muiObject* box = nullptr;
    muiObject* label = nullptr;
    muiObject* slider = nullptr;
};

TEST_F(RedisplayTest, PassiveMovesAskForARedisplayOnlyWhenThePictureChanges) {
    struct Step {
        const char* what;
        std::function<void(RedisplayTest&)> before;  // done between the last frame and the move
        int x, y;
        int redisplays;
    };
    auto none = [](RedisplayTest&) {};
    // The steps run in order on one fixture and build on each other: the button must be lit by the
    // fourth step for the fifth to expect 0 and the sixth 1. The later steps keep the pointer at
    // one empty place, so the change made before the move is what differs from the last frame.
    const Step steps[] = {
        {"over empty space", none, kEmptyX, kEmptyY, 0},
        {"over the text box, which a move leaves alone", none, kBoxX, kBoxY, 0},
        {"over the label's text, which takes no event", none, 30, 402, 0},
        {"onto the button: its highlight", none, kButtonX, kButtonY, 1},
        {"across the highlighted button", none, kButtonX + 10, kButtonY, 0},
        {"off the button: the highlight goes", none, kEmptyX, kEmptyY, 1},
        {"a borrowed string changed since the last frame",
         [](RedisplayTest& t) { t.first[0] = '9'; }, kEmptyX, kEmptyY, 1},
        {"a borrowed string made longer", [](RedisplayTest& t) { std::strcpy(t.second, "30"); },
         kEmptyX, kEmptyY, 1},
        {"a text list pointed at new lines", [](RedisplayTest& t) { t.lines[1] = nullptr; },
         kEmptyX, kEmptyY, 1},
        {"a label changed by a timer",
         [](RedisplayTest& t) { muiChangeLabel(t.label, "Quantity"); }, kEmptyX, kEmptyY, 1},
        {"a text box's text set from outside",
         [](RedisplayTest& t) { muiSetTextboxString(t.box, "978"); }, kEmptyX, kEmptyY, 1},
        {"an object hidden", [](RedisplayTest& t) { muiSetVisible(t.list, 0); }, kEmptyX, kEmptyY,
         1},
        {"a box moved by a pixel", [](RedisplayTest& t) { ++t.button->xmax; }, kEmptyX, kEmptyY, 1},
        {"a slider's thumb moved", [](RedisplayTest& t) { muiSetVSliderValue(t.slider, 0.25f); },
         kEmptyX, kEmptyY, 1},
        {"a new object in list 1", [](RedisplayTest&) { muiNewLabel(5, 5, "x"); }, kEmptyX, kEmptyY,
         1},
        {"the window size, stored without a reshape",
         [](RedisplayTest&) { muiState.dispatch.windowWidth += 1; }, kEmptyX, kEmptyY, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.before(*this);
        // Drops calls made by the change itself, so that the count is the move's alone.
        glrec::clearCalls();
        passive(s.x, s.y);
        EXPECT_EQ(redisplays(), s.redisplays);
        // Draws only when asked. After a step that expects 0, the older frame stays the one
        // compared with.
        if (redisplays()) drawFrame();
    }
}

// The second move changes no widget, since the button is already highlighted, yet it has to ask
// again: the comparison is with the last frame drawn, not with the last move. Once that frame is
// drawn, a third move over the button expects 0.
TEST_F(RedisplayTest, AChangeIsShownEvenWhenTheFrameAskedForIsStillToCome) {
    passive(kButtonX, kButtonY);  // asks for a frame that has not been drawn yet
    glrec::clearCalls();
    passive(kButtonX + 5, kButtonY);
    EXPECT_EQ(redisplays(), 1) << "the button still differs from the frame on screen";
    drawFrame();
    passive(kButtonX + 6, kButtonY);
    EXPECT_EQ(redisplays(), 0);
}

TEST_F(RedisplayTest, AMoveWhoseDispatchRanACallbackAsksForOne) {
    muiSetCallback(slider, countingCallback);
    muiMouseCallback(GLUT_LEFT_BUTTON, GLUT_DOWN, 310, glutY(150));  // on the thumb
    drawFrame();
    callbackCalls = 0;
    // A drag that leaves the thumb where it is changes nothing the display reads; only
    // the callback, which hears of the drag, can have changed the picture.
    muiMotionCallback(310, glutY(150));
    EXPECT_EQ(callbackCalls, 1);
    EXPECT_EQ(redisplays(), 1);
}

// Unlike a pointer move, a key or a reshape asks even if nothing changes: key 0 and a reshape to
// the same size both expect 1. Drags are judged by the picture, as the two text list drags show.
TEST_F(RedisplayTest, EachCallbackAsksForTheRedisplaysItShould) {
    struct Case {
        const char* what;
        // Holds the setup as well as the event. A setup that presses or activates something ends
        // in drawFrame(), so that the last call alone is counted.
        std::function<void(RedisplayTest&)> event;
        int redisplays;
    };
    const Case cases[] = {
        {"a key with no text box active",
         [](RedisplayTest&) { muiKeyboardCallback('a', kEmptyX, glutY(kEmptyY)); }, 1},
        {"a key typed into the active box",
         [](RedisplayTest& t) {
             muiActivateTextbox(t.box);
             t.drawFrame();
             muiKeyboardCallback('7', kBoxX, glutY(kBoxY));
         },
         1},
        {"a key that changes nothing",
         [](RedisplayTest&) { muiKeyboardCallback(0, kEmptyX, glutY(kEmptyY)); }, 1},
        {"a left press and release on empty space",
         [](RedisplayTest&) {
             muiMouseCallback(GLUT_LEFT_BUTTON, GLUT_DOWN, kEmptyX, glutY(kEmptyY));
             muiMouseCallback(GLUT_LEFT_BUTTON, GLUT_UP, kEmptyX, glutY(kEmptyY));
         },
         2},
        {"a middle press and its release",
         [](RedisplayTest&) {
             muiMouseCallback(GLUT_MIDDLE_BUTTON, GLUT_DOWN, kEmptyX, glutY(kEmptyY));
             muiMouseCallback(GLUT_MIDDLE_BUTTON, GLUT_UP, kEmptyX, glutY(kEmptyY));
         },
         1},
        {"the right button",
         [](RedisplayTest&) {
             muiMouseCallback(GLUT_RIGHT_BUTTON, GLUT_DOWN, kEmptyX, glutY(kEmptyY));
         },
         0},
        {"a reshape to the same size", [](RedisplayTest&) { muiReshapeCallback(kWidth, kHeight); },
         1},
        {"motion with no button held",
         [](RedisplayTest&) { muiMotionCallback(kButtonX, glutY(kButtonY)); }, 0},
        {"a drag over empty space",
         [](RedisplayTest& t) {
             muiMouseCallback(GLUT_LEFT_BUTTON, GLUT_DOWN, kEmptyX, glutY(kEmptyY));
             t.drawFrame();
             muiMotionCallback(kEmptyX + 3, glutY(kEmptyY));
         },
         0},
        {"a drag that picks another text list line",
         [](RedisplayTest& t) {
             muiMouseCallback(GLUT_LEFT_BUTTON, GLUT_DOWN, kListX, glutY(kListY));
             t.drawFrame();
             muiMotionCallback(kListX, glutY(kListY - 10));
         },
         1},
        {"a drag along the same text list line",
         [](RedisplayTest& t) {
             muiMouseCallback(GLUT_LEFT_BUTTON, GLUT_DOWN, kListX, glutY(kListY));
             t.drawFrame();
             muiMotionCallback(kListX + 20, glutY(kListY));
         },
         0},
        {"a drag that moves the text box's caret",
         [](RedisplayTest& t) {
             muiSetTextboxString(t.box, "97800");
             muiMouseCallback(GLUT_LEFT_BUTTON, GLUT_DOWN, 20 + 9, glutY(kBoxY));
             t.drawFrame();
             muiMotionCallback(20 + 9 * 3, glutY(kBoxY));
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Some cases end with the left button held. Releasing it over empty space keeps that drag
        // out of the next case, and the frame then drops the redisplay the release asks for.
        muiMouseCallback(GLUT_LEFT_BUTTON, GLUT_UP, kEmptyX, glutY(kEmptyY));
        drawFrame();
        c.event(*this);
        EXPECT_EQ(redisplays(), c.redisplays);
    }
}

// Two moves over empty space expect two requests: the first, still unanswered, does not silence
// the second.
TEST_F(RedisplayTest, WithNoFrameToCompareWithEveryMoveAsksForOne) {
    struct Case {
        const char* what;
        std::function<void(RedisplayTest&)> setUp;
    };
    const Case cases[] = {
        {"no frame drawn since the toolkit started", [](RedisplayTest&) { muiForgetDrawnFrame(); }},
        {"list 1 empty",
         [](RedisplayTest&) {
             muiResetToolkit();
             muiNewUIList(1);
             muiReshapeCallback(kWidth, kHeight);
             // A frame is drawn here, but one of an empty list gives the moves nothing to compare
             // with.
             muiDisplayCallback();
         }},
        {"the drawn list is not list 1, which is missing",
         [](RedisplayTest&) {
             muiResetToolkit();
             muiNewUIList(2);
             muiNewButton(20, 120, 100, 130);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.setUp(*this);
        glrec::clearCalls();
        passive(kEmptyX, kEmptyY);
        passive(kEmptyX + 1, kEmptyY);
        EXPECT_EQ(redisplays(), 2);
    }
}

}  // namespace

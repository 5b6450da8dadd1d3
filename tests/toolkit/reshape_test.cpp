// Resizing: the program's reshape callback hears each new size after the toolkit has
// taken it, a bar set to follow the top edge moves with it, and a reshape callback of
// the program's own set after muiInit() is told on standard error, the window drawn.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_calls.h"

namespace {

using expect::Log;

std::vector<int> box(const muiObject* obj) { return {obj->xmin, obj->xmax, obj->ymin, obj->ymax}; }

MuiPulldownRecord* rec(muiObject* bar) { return static_cast<MuiPulldownRecord*>(bar->object); }

class ReshapeTest : public ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        heard.clear();
        glrec::setGet(GLUT_WINDOW_WIDTH, 348);
        glrec::setGet(GLUT_WINDOW_HEIGHT, 400);
        muiNewUIList(1);
    }

    // What the program's callback saw: the size, and where a press at the new top lands.
    inline static std::vector<std::string> heard;
    static void programReshape(int width, int height) {
        muiObject* top = muiLocateObject(1, 5, height - 1);
        heard.push_back(std::to_string(width) + "x" + std::to_string(height) + " " +
                        (top && top->type == muiPulldown ? "bar" : "no bar"));
    }
};

TEST_F(ReshapeTest, ProgramHearsEachSizeAfterTheToolkitAndResetForgetsIt) {
    muiObject* bar = muiNewPulldown();
    muiSetPulldownFollowsTop(bar, 1);
    muiSetReshapeCallback(programReshape);
    muiInit();
    glrec::clearCalls();
    glrec::installed().reshape(500, 300);
    glrec::installed().reshape(200, 600);
    EXPECT_EQ(heard, (std::vector<std::string>{"500x300 bar", "200x600 bar"}));
    EXPECT_EQ(glrec::log("glViewport"),
              (Log{"glViewport(0,0,500,300)", "glViewport(0,0,200,600)"}));

    muiResetToolkit();
    muiNewUIList(1);
    muiReshapeCallback(100, 100);
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(ReshapeTest, BarFollowsTheTopEdgeOnlyWhenAsked) {
    muiReshapeCallback(348, 400);
    muiObject* fixed = muiNewPulldown();
    muiObject* following = muiNewPulldown();
    for (muiObject* bar : {fixed, following}) {
        for (int i = 0; i < 6; ++i) muiAddPulldownEntry(bar, "Entry", i + 1, 0);
        muiAddPulldownEntry(bar, "Help", 9, 1);
    }
    muiSetPulldownFollowsTop(following, 1);
    EXPECT_EQ(box(following), (std::vector<int>{0, 348, 375, 400}));

    struct Case {
        int width, height;
        std::vector<int> box;
        int step, help;  // the regular entries' step and the help entry's x
    };
    const Case cases[] = {
        {600, 500, {0, 600, 475, 500}, 50, 542},  // 300 < 534: 50 apart again
        {300, 200, {0, 300, 175, 200}, 39, 242},  // 300 >= 234: 234 / 6
        {348, 400, {0, 348, 375, 400}, 47, 290},  // back where it began
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        muiReshapeCallback(c.width, c.height);
        EXPECT_EQ(box(following), c.box);
        EXPECT_EQ(rec(following)->entries[1].x - rec(following)->entries[0].x, c.step);
        EXPECT_EQ(rec(following)->entries[6].x, 8 + 6 * c.step);
        EXPECT_EQ(rec(following)->entries[30].x, c.help);
        EXPECT_EQ(box(fixed), (std::vector<int>{0, 348, 375, 400}));
        EXPECT_EQ(rec(fixed)->entries[30].x, 290);
    }

    // Let go, it stays where the last size put it.
    muiReshapeCallback(600, 500);
    muiSetPulldownFollowsTop(following, 0);
    muiReshapeCallback(348, 400);
    EXPECT_EQ(box(following), (std::vector<int>{0, 600, 475, 500}));
}

TEST_F(ReshapeTest, FollowingSetBeforeTheFirstReshapeWaitsForIt) {
    muiObject* bar = muiNewPulldown();  // 348 by 400 from glutGet
    muiSetPulldownFollowsTop(bar, 1);
    EXPECT_EQ(box(bar), (std::vector<int>{0, 348, 375, 400}));
    muiReshapeCallback(400, 460);
    EXPECT_EQ(box(bar), (std::vector<int>{0, 400, 435, 460}));
}

TEST_F(ReshapeTest, OwnReshapeAfterInitIsToldOnceAndTheWindowIsStillDrawn) {
    muiNewButton(10, 100, 10, 40);
    muiInit();
    glutReshapeFunc([](int, int) {});  // the program's own, in the toolkit's place
    ::testing::internal::CaptureStderr();
    glrec::clearCalls();
    muiDisplayCallback();
    glrec::setGet(GLUT_WINDOW_WIDTH, 500);
    glrec::setGet(GLUT_WINDOW_HEIGHT, 200);
    muiDisplayCallback();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "muiInit: the window's reshape callback was replaced after muiInit(); set the "
              "program's own with muiSetReshapeCallback() instead of glutReshapeFunc()\n");
    // Each frame takes the size from GLUT: not a window of size 0.
    EXPECT_EQ(glrec::log("glViewport"),
              (Log{"glViewport(0,0,348,400)", "glViewport(0,0,500,200)"}));
    EXPECT_EQ(muiState.dispatch.windowHeight, 200);
}

TEST_F(ReshapeTest, ToolkitsOwnReshapeBeforeTheFrameSaysNothing) {
    muiNewButton(10, 100, 10, 40);
    muiInit();
    ::testing::internal::CaptureStderr();
    glrec::installed().reshape(348, 400);
    muiDisplayCallback();
    glrec::setGet(GLUT_WINDOW_WIDTH, 500);
    muiDisplayCallback();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(muiState.dispatch.windowWidth, 348);  // no round trip to the server a frame
}

}  // namespace

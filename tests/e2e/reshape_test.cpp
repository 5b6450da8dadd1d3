// Resizing in real windows: a program hears each new size through the toolkit's reshape
// hook while the bar follows the window's top edge and still opens its menu there, and a
// program that sets its own reshape callback after muiInit() is told so on standard
// error and still gets its window drawn.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace {

using namespace e2e;

const char* const kWindow = RESHAPE_WINDOW_BIN;

// The harness keeps counting y with the height the window first had (200). A resize
// leaves the window's top where it stands, so the row 12 pixels below the top, the
// middle of the bar's face, is y 187 in those terms whatever the height is now.
constexpr int kBarFaceY = 187;

TEST(Reshape, ProgramHearsEachSizeAndTheBarFollowsTheTop) {
    App app(kWindow, "", {"follow"});
    ASSERT_TRUE(app.waitForWindow()) << app.errorOutput();
    ASSERT_TRUE(app.waitForLine("reshape 300 200")) << app.output();
    ASSERT_TRUE(app.waitForPixel(150, kBarFaceY, kGray));

    run({"xdotool", "windowsize", std::to_string(app.window()), "400", "320"});
    ASSERT_TRUE(app.waitForLine("reshape 400 320")) << app.output();
    // A bar that kept its box would stand 120 pixels lower, leaving the background here.
    EXPECT_TRUE(app.waitForPixel(150, kBarFaceY, kGray)) << toString(app.pixel(150, kBarFaceY));

    // File at the new top opens the menu; its Exit ends the program with status 0.
    ASSERT_TRUE(app.chooseMenu(App::kFileX, 0));
    EXPECT_EQ(app.waitExit(), 0);
    EXPECT_EQ(app.errorOutput(), "");
}

TEST(Reshape, OwnReshapeAfterInitIsToldAndTheWindowIsStillDrawn) {
    App app(kWindow, "", {"own"});
    ASSERT_TRUE(app.waitForWindow()) << app.errorOutput();
    ASSERT_TRUE(app.waitForLine("own 300 200")) << app.output();
    // The button's face and the bar's: drawn, where a window of size 0 shows only grey.
    EXPECT_TRUE(app.waitForPixel(18, 25, kGray)) << toString(app.pixel(18, 25));
    EXPECT_TRUE(app.waitForPixel(150, kBarFaceY, kGray));
    EXPECT_TRUE(waitUntil([&] { return !app.errorOutput().empty(); }));
    EXPECT_EQ(app.errorOutput(),
              "muiInit: the window's reshape callback was replaced after muiInit(); set the "
              "program's own with muiSetReshapeCallback() instead of glutReshapeFunc()\n");
}

}  // namespace

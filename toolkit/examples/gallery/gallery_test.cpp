// The gallery's screen without a window, driven with the toolkit's test kit alone: each
// widget's callback shows its report in the "last:" line at the bottom of the window.
#include <gtest/gtest.h>
#include <tavora/toolkit_testing.h>

#include <string>

#include "gallery.h"

namespace {

// The tests aim at fixed window coordinates and read results back from the drawn report line, so
// moving a widget in buildGalleryScreen means changing the numbers here too.
class GalleryScreen : public ::testing::Test {
protected:
    void SetUp() override {
        muiResetToolkit();
        // Set before the build, because the pulldown bar takes its width from the window as it is
        // then.
        muiTestSetWindowSize(kGalleryWidth, kGalleryHeight);
        buildGalleryScreen();
        muiInit();
        muiTestDisplay();
    }
    void TearDown() override { muiResetToolkit(); }

    // The report line, as the next frame shows it: the label's baseline is at y 32.
    static std::string lastReport() {
        muiTestDisplay();
        // rfind from position 0 can match only at the start, so this is a prefix test.
        for (const MuiTestString& s : muiTestStringsIn(0, 32, kGalleryWidth, 32))
            if (s.text.rfind("last: ", 0) == 0) return s.text;
        return "(no report line)";
    }
};

TEST_F(GalleryScreen, StartsWithNoReport) { EXPECT_EQ(lastReport(), "last: none"); }

TEST_F(GalleryScreen, EachWidgetReportsItsResult) {
    struct Case {
        const char* widget;
        void (*act)();
        const char* report;
    };
    // List rows are 17 pixels high and count from the top: three rows above the bottom one is
    // index 1, the bottom row index 4. The vertical slider is pressed without a release, which
    // would replace result 4 with 2.
    const Case cases[] = {
        {"push button", [] { muiTestClick(70, 407); }, "last: button result 6"},
        {"text box",
         [] {
             muiTestClick(20, 360);
             muiTestType("Tea\r");
         },
         "last: textbox result 7 text Tea"},
        {"text list line 2", [] { muiTestClick(50, 236 + 3 + 17 * 3 + 5); },
         "last: textlist result 8 selected 1"},
        {"text list middle press", [] { muiTestMiddlePress(50, 236 + 5); },
         "last: textlist result 9 selected 4"},
        {"radio Green", [] { muiTestClick(21, 161); }, "last: radio result 6 on Green"},
        {"tiny Large", [] { muiTestClick(217, 343); }, "last: tiny result 6 on Large"},
        {"disabled radio", [] { muiTestClick(221, 301); }, "last: disabled result 6 on 1"},
        {"vertical slider's high arrow", [] { muiTestPress(380, 410); },
         "last: vslider result 4 value 0.538"},
        {"horizontal slider's release", [] { muiTestDrag(170, 70, 400, 70); },
         "last: hslider result 2 value 1.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widget);
        // Rebuilds the screen, so no case sees an earlier one's report or slider position.
        SetUp();
        c.act();
        EXPECT_EQ(lastReport(), c.report);
    }
}

TEST_F(GalleryScreen, RadioRingKeepsOneButtonOn) {
    muiTestClick(21, 161);  // Green
    // Had Green stayed on, ringState would give "Green,Blue".
    muiTestClick(21, 131);  // Blue
    EXPECT_EQ(lastReport(), "last: radio result 6 on Blue");
}

TEST_F(GalleryScreen, AboutChangesNothingAndFileExitEndsTheProgram) {
    muiTestChooseMenuEntry("About", "Widget gallery of the Tavora toolkit");
    EXPECT_EQ(lastReport(), "last: none");
    // The exit happens in a child process, so the test runner survives it.
    EXPECT_EXIT(muiTestChooseMenuEntry("File", "Exit"), ::testing::ExitedWithCode(0), "");
}

}  // namespace

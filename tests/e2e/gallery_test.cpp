// The widget gallery in a real X server: its pixels against the palette, and the
// results its callbacks report when it is driven with the pointer and the keyboard.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "harness.h"

namespace {

using namespace std::chrono_literals;
using e2e::Button;
using e2e::Rgb;

// The gallery's layout (toolkit/examples/gallery/screen.cpp), in toolkit coordinates.
constexpr int kButtonXmin = 10, kButtonXmax = 130, kButtonYmin = 395, kButtonYmax = 420;
constexpr int kBoxXmin = 10, kBoxXmax = 190, kBoxYmin = 347;
constexpr int kListXmin = 10, kListXmax = 190, kListYmin = 236, kListLines = 5;
constexpr int kRadioX = 10, kRadioY[3] = {180, 150, 120};  // Red, Green, Blue
constexpr int kTinyX = 210, kTinyY[3] = {380, 358, 336};   // Small, Medium, Large
constexpr int kDisabledX = 210, kDisabledY = 290;
constexpr int kVXmin = 370, kVYmin = 90, kVYmax = 420, kVHalf = 13;
constexpr int kHXmin = 10, kHXmax = 330, kHYmin = 60, kHHalf = 13;
constexpr int kVStart = 255, kHStart = 170;  // the thumbs start in the middle
constexpr int kBarHeight = 25;

// Mesa draws a line through the integer point (x, y) into the pixel whose upper-right
// corner is that point, so a line drawn at x = xmin shows in pixel column xmin - 1.
Rgb lineAt(const e2e::Snapshot& s, int x, int y) { return s.at(x - 1, y - 1); }

// A slider's value from its thumb's centre, as the toolkit computes it, printed as
// the gallery prints it.
std::string value(int pos, int low, int high, int half) {
    char text[16];
    std::snprintf(text, sizeof text, "%.3f",
                  (pos - low - 21.0 - half) / ((high - low) - 2.0 * half - 42.0));
    return text;
}
std::string vValue(int pos) { return value(pos, kVYmin, kVYmax, kVHalf); }
std::string hValue(int pos) { return value(pos, kHXmin, kHXmax, kHHalf); }

class GalleryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(app.waitForWindow()) << app.errorOutput();
        // The bar is the newest object, so it is drawn first; a frame shows only
        // whole, at the buffer swap, so the bar's face marks a first whole frame.
        ASSERT_TRUE(app.waitForPixel(200, app.height() - 12, e2e::kGray)) << "no first frame";
    }

    // The next line the gallery printed: one per callback.
    std::string next() {
        std::string line;
        if (!app.nextLine(&line)) return "(no report)";
        return line;
    }

    // Where the pointer rests between steps: empty space, which takes no event.
    void rest() { app.move(300, 200); }

    e2e::App app{e2e::kGallery};
};

// ---------------------------------------------------------------- resting looks

struct Spot {
    const char* what;
    int x, y;  // pixel, GL addressing
    Rgb colour;
};

TEST_F(GalleryTest, RestingWidgetsAreDrawnInThePalette) {
    const int top = app.height();
    const int vThumb = kVStart, hThumb = kHStart;
    const Spot spots[] = {
        {"window background", 300, 200, e2e::kBackground},
        // Pulldown bar: raised rings, grey face.
        {"bar ring 0 top", 200, top - 1, e2e::kDarkGray},
        {"bar ring 1 top", 200, top - 2, e2e::kWhite},
        {"bar ring 0 bottom", 200, top - kBarHeight - 1, e2e::kDarkestGray},
        {"bar ring 1 bottom", 200, top - kBarHeight, e2e::kDarkGray},
        {"bar face", 200, top - 10, e2e::kGray},
        // Push button at rest: the raised rings, grey face.
        {"button ring 0 left", kButtonXmin - 1, 405, e2e::kDarkGray},
        {"button ring 1 left", kButtonXmin, 405, e2e::kWhite},
        {"button ring 2 left", kButtonXmin + 1, 405, e2e::kLightGray},
        {"button ring 0 right", kButtonXmax - 1, 405, e2e::kDarkestGray},
        {"button ring 1 right", kButtonXmax - 2, 405, e2e::kDarkGray},
        {"button ring 2 right", kButtonXmax - 3, 405, e2e::kMediumGray},
        {"button ring 0 top", 100, kButtonYmax - 1, e2e::kDarkGray},
        {"button ring 0 bottom", 100, kButtonYmin - 1, e2e::kDarkestGray},
        {"button face", 20, 405, e2e::kGray},
        // Text box: dark, black, grey and rose rings, rose face; white at the bottom right.
        {"box ring 0 left", kBoxXmin - 1, 360, e2e::kDarkGray},
        {"box ring 1 left", kBoxXmin, 360, e2e::kBlack},
        {"box ring 2 left", kBoxXmin + 1, 360, e2e::kGray},
        {"box ring 3 left", kBoxXmin + 2, 360, e2e::kRose},
        {"box ring 0 right", kBoxXmax - 1, 360, e2e::kWhite},
        {"box ring 0 bottom", 100, kBoxYmin - 1, e2e::kWhite},
        {"box ring 0 top", 100, kBoxYmin + 27, e2e::kDarkGray},
        {"box face", 100, 360, e2e::kRose},
        // Text list: sunken rings, grey face, the first string on a white band.
        {"list ring 0 left", kListXmin - 1, 280, e2e::kMediumGray},
        {"list ring 1 left", kListXmin, 280, e2e::kDarkGray},
        {"list ring 2 left", kListXmin + 1, 280, e2e::kDarkestGray},
        {"list ring 3 left", kListXmin + 2, 280, e2e::kLightGray},
        {"list ring 0 right", kListXmax - 1, 280, e2e::kWhite},
        {"list face", 180, 280, e2e::kGray},
        {"list band", 75, 320, e2e::kWhite},
        {"list band ends 9 a character plus 7", 79, 320, e2e::kGray},
        // Radio buttons: Red is on (sunken, with the blue mark), Green is off (raised).
        {"Red mark", kRadioX + 12, kRadioY[0] + 12, e2e::kBlue},
        {"Red outer edge", kRadioX + 1, kRadioY[0] + 10, e2e::kWhite},
        {"Green face", kRadioX + 8, kRadioY[1] + 12, e2e::kGray},
        {"Green no mark", kRadioX + 12, kRadioY[1] + 12, e2e::kGray},
        {"Green outline", kRadioX, kRadioY[1] + 11, e2e::kDarkGray},
        // Tiny radio buttons: Small's gem yellow (on), Medium's slate (off).
        {"Small gem", kTinyX + 8, kTinyY[0] + 7, e2e::kYellow},
        {"Medium gem", kTinyX + 8, kTinyY[1] + 7, e2e::kSlate},
        {"tiny black half", kTinyX + 4, kTinyY[1] + 7, e2e::kBlack},
        // Disabled radio button: dark outline, grey face.
        {"disabled outline", kDisabledX, kDisabledY + 11, e2e::kDarkGray},
        {"disabled face", kDisabledX + 11, kDisabledY + 11, e2e::kGray},
        // Vertical slider: dark track outline, grey track, thumb with its black grip.
        {"vslider track outline", kVXmin - 1, 150, e2e::kDarkGray},
        {"vslider track face", kVXmin + 10, 150, e2e::kGray},
        {"vslider thumb grip", kVXmin + 10, vThumb - 1, e2e::kBlack},
        {"vslider thumb highlight", kVXmin + 10, vThumb, e2e::kWhite},
        {"vslider thumb outline", kVXmin + 10, vThumb + kVHalf - 1, e2e::kDarkGray},
        {"vslider low arrow face", kVXmin + 4, kVYmin + 4, e2e::kGray},
        {"vslider low arrow glyph", kVXmin + 9, kVYmin + 10, e2e::kDarkGray},
        // Horizontal slider: the same with the axes exchanged.
        {"hslider track face", 100, kHYmin + 10, e2e::kGray},
        {"hslider thumb grip", hThumb - 1, kHYmin + 10, e2e::kBlack},
        {"hslider thumb highlight", hThumb, kHYmin + 10, e2e::kWhite},
    };
    e2e::Snapshot s = app.snapshot();
    ASSERT_EQ(s.width, 400);
    for (const Spot& spot : spots)
        EXPECT_EQ(s.at(spot.x, spot.y), spot.colour)
            << spot.what << " at (" << spot.x << ", " << spot.y << ")";
    EXPECT_EQ(lineAt(s, kButtonXmin, 405), e2e::kDarkGray) << "a line at x lights column x - 1";
}

// ---------------------------------------------------------------- push button

TEST_F(GalleryTest, PushButtonLightsPressesAndReportsItsRelease) {
    const int x = 60, y = 407;  // inside the button, clear of its text
    const int face = 20, leftRing = kButtonXmin - 1;

    app.move(x, y);
    ASSERT_TRUE(app.waitForPixel(face, 405, e2e::kLightGray)) << "highlighted face";
    EXPECT_EQ(app.pixel(kButtonXmin + 1, 405), e2e::kWhite) << "highlighted ring 2";
    EXPECT_EQ(app.pixel(leftRing, 405), e2e::kDarkGray);

    app.press();
    ASSERT_TRUE(app.waitForPixel(leftRing, 405, e2e::kDarkestGray)) << "pressed ring 0";
    EXPECT_EQ(app.pixel(kButtonXmax - 1, 405), e2e::kWhite) << "pressed ring 0 right";
    EXPECT_EQ(app.pixel(face, 405), e2e::kLightGray);

    app.release();
    EXPECT_EQ(next(), "button result 6");
    ASSERT_TRUE(app.waitForPixel(leftRing, 405, e2e::kDarkGray)) << "highlighted again";
    EXPECT_EQ(app.pixel(face, 405), e2e::kLightGray);

    rest();
    ASSERT_TRUE(app.waitForPixel(face, 405, e2e::kGray)) << "normal once the pointer leaves";

    app.click(x, y, Button::middle);
    EXPECT_EQ(next(), "button result 6") << "a middle press reports at once";
}

TEST_F(GalleryTest, ButtonReleasedElsewhereReportsNothing) {
    app.drag(60, 407, 300, 200);  // press on the button, release over empty space
    ASSERT_TRUE(app.waitForPixel(20, 405, e2e::kGray));
    app.click(60, 407);
    // The drag reported nothing, so the next report is the click's.
    EXPECT_EQ(next(), "button result 6");
    std::string line;
    EXPECT_FALSE(app.nextLine(&line, 300ms)) << "one report per click, got " << line;
}

// ---------------------------------------------------------------- text box

TEST_F(GalleryTest, TextBoxShowsCaretAndSelectionAndReportsEnter) {
    const int row = kBoxYmin + 13;  // a pixel row through the caret and the band
    // The caret's lines at xmin + 4 + 9u and xmin + 5 + 9u light columns xmin + 3 + 9u
    // and xmin + 4 + 9u; the first of them lies left of the face, over the background.
    const int caretAt0 = kBoxXmin + 3;

    EXPECT_NE(app.pixel(caretAt0, row), e2e::kBlue) << "no caret before a press";
    app.click(kBoxXmin + 30, row);  // past the end of the empty text: column 0
    ASSERT_TRUE(app.waitForPixel(caretAt0, row, e2e::kBlue)) << "caret at column 0";
    EXPECT_EQ(app.pixel(caretAt0 + 1, row), e2e::kBlue) << "the caret is two pixels wide";

    app.type("hello");
    ASSERT_TRUE(app.waitForPixel(caretAt0 + 9 * 5, row, e2e::kBlue)) << "caret after 5 characters";
    EXPECT_EQ(app.pixel(caretAt0 + 1, row), e2e::kRose) << "no caret left behind";

    // Press in column 1, drag to column 4: "ell" is selected and shown on a band.
    app.drag(kBoxXmin + 9 + 4, row, kBoxXmin + 36 + 4, row);
    const int bandBottom = kBoxYmin + 7;
    // The band grows with the drag; its right end at column 4 shows the drag is done.
    ASSERT_TRUE(app.waitForPixel(kBoxXmin + 6 + 36 - 1, bandBottom, e2e::kLightGray))
        << "band's right end";
    e2e::Snapshot s = app.snapshot();
    EXPECT_EQ(s.at(kBoxXmin + 6 + 9 + 1, bandBottom), e2e::kLightGray) << "band's left end";
    EXPECT_EQ(s.at(kBoxXmin + 6 + 36, bandBottom), e2e::kRose) << "past the band";
    EXPECT_EQ(s.at(kBoxXmin + 6 + 9 - 1, bandBottom), e2e::kRose) << "before the band";
    EXPECT_EQ(s.count(e2e::kBlue, kBoxXmin, kBoxYmin, kBoxXmax, kBoxYmin + 27), 0)
        << "no caret while a selection shows";

    app.type("X");  // replaces the selection
    app.key("Return");
    EXPECT_EQ(next(), "textbox result 7 text hXo");

    app.key("BackSpace Return");  // the caret stands after the X
    EXPECT_EQ(next(), "textbox result 7 text ho");

    app.key("ctrl+u Return");
    EXPECT_EQ(next(), "textbox result 7 text ");
    EXPECT_TRUE(app.waitForPixel(caretAt0, row, e2e::kBlue)) << "caret back at column 0";
}

TEST_F(GalleryTest, KeysTypedBeforeAnyPressAreDropped) {
    app.move(100, 200);
    app.type("abc");
    app.key("Return");
    app.click(kBoxXmin + 30, kBoxYmin + 13);
    app.key("Return");
    EXPECT_EQ(next(), "textbox result 7 text ");
}

// ---------------------------------------------------------------- text list

TEST_F(GalleryTest, TextListPicksTheLineUnderThePointer) {
    // Line i from the top has its baseline at ymin + 10 + 17 * (lines - 1 - i); the
    // white band runs from 5 below the baseline to 9 above it.
    auto baseline = [](int line) { return kListYmin + 10 + 17 * (kListLines - 1 - line); };
    const int bandX = 75;

    app.click(100, baseline(2) + 2);
    EXPECT_EQ(next(), "textlist result 8 selected 2");
    ASSERT_TRUE(app.waitForPixel(bandX, baseline(2) + 6, e2e::kWhite)) << "band on line 2";
    EXPECT_EQ(app.pixel(bandX, baseline(0) + 6), e2e::kGray) << "line 0 no longer selected";

    app.click(100, baseline(4), Button::middle);
    EXPECT_EQ(next(), "textlist result 9 selected 4");
    ASSERT_TRUE(app.waitForPixel(bandX - 20, baseline(4) + 6, e2e::kWhite));

    // A drag moves the band; the release over line 1 reports it.
    app.drag(100, baseline(3), 100, baseline(1) + 2);
    EXPECT_EQ(next(), "textlist result 8 selected 1");
}

// ---------------------------------------------------------------- radio buttons

// Pixels that tell whether each member of a ring is on.
bool radioOn(const e2e::Snapshot& s, int i) {
    return s.at(kRadioX + 12, kRadioY[i] + 12) == e2e::kBlue;
}
bool tinyOn(const e2e::Snapshot& s, int i) {
    return s.at(kTinyX + 8, kTinyY[i] + 7) == e2e::kYellow;
}

TEST_F(GalleryTest, ExactlyOneRadioButtonOfEachRingStaysOn) {
    struct Step {
        bool tiny;
        int index;
        const char* report;
    };
    const Step steps[] = {
        {false, 1, "radio result 6 on Green"}, {false, 2, "radio result 6 on Blue"},
        {false, 2, "radio result 6 on Blue"},  {true, 2, "tiny result 6 on Large"},
        {false, 0, "radio result 6 on Red"},   {true, 1, "tiny result 6 on Medium"},
        {true, 1, "tiny result 6 on Medium"},
    };
    int radio = 0, tiny = 0;  // which member is on: Red and Small at start
    for (const Step& step : steps) {
        if (step.tiny)
            app.click(kTinyX + 7, kTinyY[step.index] + 7);
        else
            app.click(kRadioX + 11, kRadioY[step.index] + 11);
        (step.tiny ? tiny : radio) = step.index;
        EXPECT_EQ(next(), step.report);
        rest();
        ASSERT_TRUE(e2e::waitUntil([&] {
            e2e::Snapshot s = app.snapshot();
            for (int i = 0; i < 3; ++i)
                if (radioOn(s, i) != (i == radio) || tinyOn(s, i) != (i == tiny)) return false;
            return true;
        })) << "after "
            << step.report;
    }
}

TEST_F(GalleryTest, RadioTextAndMiddlePressLeaveTheRingAlone) {
    app.click(kRadioX + 40, kRadioY[1] + 10);  // on the text "Green", outside the box
    app.click(kRadioX + 11, kRadioY[2] + 11, Button::middle);
    EXPECT_EQ(next(), "radio result 6 on Red") << "middle press reports, no group step";
    std::string line;
    EXPECT_FALSE(app.nextLine(&line, 300ms)) << "the text took no press, got " << line;
    EXPECT_TRUE(radioOn(app.snapshot(), 0));
}

TEST_F(GalleryTest, DisabledRadioButtonStillTakesPresses) {
    const int markX = kDisabledX + 13, markY = kDisabledY + 12;
    EXPECT_EQ(app.pixel(markX, markY), e2e::kGray);
    app.click(kDisabledX + 11, kDisabledY + 11);
    EXPECT_EQ(next(), "disabled result 6 on 1");
    EXPECT_TRUE(app.waitForPixel(markX, markY, e2e::kLavender)) << "the disabled mark";
}

// ---------------------------------------------------------------- sliders

struct SliderCase {
    const char* name;
    const char* widget;  // "vslider" or "hslider"
    int x0, y0, x1, y1;  // press, then drag to the second point and release there
    int pressResult;
    int pos;  // the thumb's centre afterwards
};

void PrintTo(const SliderCase& c, std::ostream* os) { *os << c.name; }

const SliderCase kSliderCases[] = {
    // Grabbed at its centre, the thumb follows the pointer.
    {"VThumbDragged", "vslider", 380, kVStart, 380, 300, 5, 300},
    // Dragged past the top, over empty space: the thumb stops one pixel inside the track.
    {"VThumbClampedAtTop", "vslider", 380, kVStart, 380, 445, 5, kVYmax - 21 - kVHalf},
    // A track press moves nothing; the first drag centres the thumb on the pointer.
    {"VTrackPressThenDrag", "vslider", 380, 150, 380, 160, 5, 160},
    {"VHighArrow", "vslider", 380, kVYmax - 10, 380, kVYmax - 10, 4, kVStart + 10},
    {"VLowArrow", "vslider", 380, kVYmin + 10, 380, kVYmin + 10, 3, kVStart - 10},
    {"HThumbDragged", "hslider", kHStart, 70, 100, 70, 5, 100},
    {"HThumbClampedAtLeft", "hslider", kHStart, 70, 12, 70, 5, kHXmin + 21 + kHHalf},
    {"HHighArrow", "hslider", kHXmax - 10, 70, kHXmax - 10, 70, 4, kHStart + 10},
    {"HLowArrow", "hslider", kHXmin + 10, 70, kHXmin + 10, 70, 3, kHStart - 10},
};

class GallerySliderTest : public GalleryTest, public ::testing::WithParamInterface<SliderCase> {};

TEST_P(GallerySliderTest, ThumbMovesAndTheValueIsReported) {
    const SliderCase& c = GetParam();
    const bool vertical = c.widget[0] == 'v';
    const std::string v = vertical ? vValue(c.pos) : hValue(c.pos);
    e2e::Snapshot before = app.snapshot();

    app.drag(c.x0, c.y0, c.x1, c.y1);
    std::string first = next();
    EXPECT_EQ(first.substr(0, first.find(" value")),
              std::string(c.widget) + " result " + std::to_string(c.pressResult));
    // Drags repeat the press's code; the release reports 2 with the thumb's last place.
    EXPECT_TRUE(app.waitForLine(std::string(c.widget) + " result 2 value " + v))
        << "expected value " << v << "; output:\n"
        << app.output();

    // The thumb's black grip line stands one pixel below (or left of) its centre.
    if (vertical)
        EXPECT_TRUE(app.waitForPixel(kVXmin + 10, c.pos - 1, e2e::kBlack));
    else
        EXPECT_TRUE(app.waitForPixel(c.pos - 1, kHYmin + 10, e2e::kBlack));
    // The report lines at the bottom of the window changed with it.
    EXPECT_TRUE(e2e::waitUntil([&] { return !app.snapshot().sameRect(before, 10, 8, 390, 45); }));
}

INSTANTIATE_TEST_SUITE_P(Sliders, GallerySliderTest, ::testing::ValuesIn(kSliderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GalleryTest, EachMotionAfterAnArrowPressStepsAgain) {
    app.move(380, kVYmax - 10);
    app.press();
    EXPECT_EQ(next(), "vslider result 4 value " + vValue(kVStart + 10));
    app.move(381, kVYmax - 10);
    EXPECT_EQ(next(), "vslider result 4 value " + vValue(kVStart + 20));
    app.move(300, 200);  // over empty space the captured slider still steps
    EXPECT_EQ(next(), "vslider result 4 value " + vValue(kVStart + 30));
    app.release();
    EXPECT_EQ(next(), "vslider result 2 value " + vValue(kVStart + 30));
}

// ---------------------------------------------------------------- the bar

TEST_F(GalleryTest, FileExitEndsTheGalleryWithStatusZero) {
    ASSERT_TRUE(app.chooseMenu(e2e::App::kFileX, 0));
    EXPECT_EQ(app.waitExit(), 0) << app.errorOutput();
}

TEST_F(GalleryTest, AboutEntryChangesNothing) {
    ASSERT_TRUE(app.chooseMenu(app.aboutX(), 0));
    EXPECT_TRUE(app.running());
    app.click(60, 407);
    EXPECT_EQ(next(), "button result 6") << "still taking events";
}

}  // namespace

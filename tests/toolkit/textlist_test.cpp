// The text list: picking by row through the dispatcher, scrolling, and the
// recorded look of its frame, face, clip, band and lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "expected_calls.h"

namespace {

using namespace expect;

// Tests a scrolling text list from three sides: the fields of its record, the row a mouse event
// picks, and the GL calls its drawing leaves in the recorder. Events mostly go through
// muiHandleEvent, so the dispatcher is exercised too, while drawing is called directly and the
// recorded log is compared with exact coordinates. The log gathers calls until it is cleared, so a
// test that draws twice clears it in between. Strings are handed over as arrays ending in a null
// pointer, and top is the index of the string shown on the highest line.
MuiTextListRecord* rec(muiObject* list) { return static_cast<MuiTextListRecord*>(list->object); }

// The raster positions of the drawn lines, in drawing order.
Log rasterPositions() { return glrec::log("glRasterPos2i"); }

// The strings are writable arrays because the list takes char**, to which literals do not convert.
// GoogleTest builds a new fixture for each test, so a test may cut five short without affecting
// the next one.
class TextListTest : public ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        // A UI list has to be open before a test makes its text list. Tests that call
        // muiResetToolkit in a loop repeat this call for the same reason.
        muiNewUIList(1);
    }

    char s0[8] = "zero", s1[8] = "one", s2[8] = "two", s3[8] = "three", s4[8] = "four";
    char* five[6] = {s0, s1, s2, s3, s4, nullptr};
};

// The height follows from ymax = ymin + 17 * lines + 7: one line from 245 ends at 245 + 17 + 7 =
// 269, three lines from 10 end at 10 + 51 + 7 = 68. The selection is -1 until strings are set.
TEST_F(TextListTest, NewListIsSeventeenPixelsALinePlusSeven) {
    struct Case {
        int xmin, ymin, xmax, lines, ymax;
    };
    const Case cases[] = {{10, 245, 340, 1, 269}, {10, 10, 250, 3, 68}};
    for (const Case& c : cases) {
        muiObject* list = muiNewTextList(c.xmin, c.ymin, c.xmax, c.lines);
        SCOPED_TRACE(c.lines);
        EXPECT_EQ(list->type, muiTextList);
        EXPECT_EQ(list->xmin, c.xmin);
        EXPECT_EQ(list->xmax, c.xmax);
        EXPECT_EQ(list->ymin, c.ymin);
        EXPECT_EQ(list->ymax, c.ymax);
        EXPECT_EQ(list->handler, muiTextListHandler);
        EXPECT_EQ(rec(list)->lines, c.lines);
        EXPECT_EQ(rec(list)->strings, nullptr);
        EXPECT_EQ(rec(list)->top, 0);
        EXPECT_EQ(rec(list)->count, 0);
        EXPECT_EQ(muiGetTextListSelection(list), -1);
    }
}

TEST_F(TextListTest, SetStringsCountsAndSelectsTheFirst) {
    muiObject* list = muiNewTextList(10, 10, 250, 3);
    muiSetTextListStrings(list, five);
    muiSetTextListTop(list, 3);
    // Written straight into the record so that both top and selection differ from 0 before the
    // second call; otherwise a call that failed to reset them would go unnoticed.
    rec(list)->selected = 4;
    muiSetTextListStrings(list, five);  // again: top and selection start over
    EXPECT_EQ(rec(list)->strings, five);
    EXPECT_EQ(rec(list)->count, 5);
    EXPECT_EQ(rec(list)->top, 0);
    EXPECT_EQ(muiGetTextListSelection(list), 0);

    // An array holding just the terminator gives a count of 0, yet the selection becomes 0 and not
    // -1, so a selection of 0 does not prove that a string exists.
    char* none[1] = {nullptr};
    muiSetTextListStrings(list, none);
    EXPECT_EQ(rec(list)->count, 0);
    EXPECT_EQ(muiGetTextListSelection(list), 0);
}

TEST_F(TextListTest, SetTopStaysInsideTheStrings) {
    struct Case {
        int count, index, top;
    };
    // The index is held between 0 and count - 1, and an empty list stays at 0. Cases must keep
    // their counts in falling order: writing the terminator into five is not undone between cases,
    // so a count of 5 after a count of 0 would still find an empty array.
    const Case cases[] = {{5, 2, 2}, {5, 4, 4},  {5, 5, 4}, {5, 100, 4},
                          {5, 0, 0}, {5, -3, 0}, {0, 3, 0}, {0, -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " strings, index " << c.index);
        muiObject* list = muiNewTextList(10, 10, 250, 3);
        five[c.count] = nullptr;
        muiSetTextListStrings(list, five);
        // A value other than the 0 that setting the strings leaves, so the check below shows that
        // scrolling does not touch the selection.
        rec(list)->selected = 1;
        muiSetTextListTop(list, c.index);
        EXPECT_EQ(rec(list)->top, c.top);
        EXPECT_EQ(muiGetTextListSelection(list), 1);
    }
}

TEST_F(TextListTest, SetTopChangesWhatIsShown) {
    muiObject* list = muiNewTextList(10, 10, 250, 3);
    muiSetTextListStrings(list, five);
    muiDrawTextList(list);
    EXPECT_EQ(glrec::text(), "zeroonetwo");

    glrec::clearCalls();
    // The index 100 is cut to 4, the last string. It is drawn at the highest baseline, 54, and the
    // two lines below stay empty because drawing ends at the null entry.
    muiSetTextListTop(list, 100);
    muiDrawTextList(list);
    EXPECT_EQ(glrec::text(), "four");
    EXPECT_EQ(rasterPositions(), Log{"glRasterPos2i(22,54)"});

    glrec::clearCalls();
    muiSetTextListTop(list, -3);
    muiDrawTextList(list);
    EXPECT_EQ(glrec::text(), "zeroonetwo");
}

TEST_F(TextListTest, TopFractionScrollsAndStaysInsideTheArray) {
    static char texts[10][4] = {"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9"};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        int count, lines;
        float fraction;
        int top;
    };
    // The fraction runs from the bottom: 1 is the start of the list and 0 its end. With 10 strings
    // on 3 lines the expected tops fit (1 - fraction) * (10 - 3 + 1), so 0.5 gives 4, 0.75 gives 2
    // and 0 gives 8. Fractions outside 0 to 1 count as the nearer end, NaN gives 0, and a list
    // whose strings all fit on its lines stays at 0.
    const Case cases[] = {
        {10, 3, 1.0f, 0},
        {10, 3, 0.5f, 4},
        {10, 3, 0.75f, 2},
        {10, 3, 0.0f, 8},
        {10, 3, -1.0f, 8},
        {10, 3, -inf, 8},
        {10, 3, 2.0f, 0},
        {10, 3, inf, 0},
        {10, 3, nan, 0},
        {3, 3, 0.0f, 0},
        {2, 3, 0.0f, 0},
        {0, 3, 0.5f, 0},
        // One line: a fraction of 0 scrolls onto the terminating entry, so nothing shows.
        {4, 1, 0.0f, 4},
        {4, 1, -5.0f, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.count << " strings, " << c.lines << " lines, " << c.fraction);
        // One entry more than the largest count, all null at first, so that even ten strings are
        // followed by a terminator.
        char* strings[11] = {};
        for (int i = 0; i < c.count; ++i) strings[i] = texts[i];
        muiObject* list = muiNewTextList(10, 10, 250, c.lines);
        muiSetTextListStrings(list, strings);
        muiSetTextListTopFraction(list, c.fraction);
        EXPECT_EQ(rec(list)->top, c.top);
        EXPECT_EQ(muiGetTextListSelection(list), 0);
    }
}

TEST_F(TextListTest, TopFractionZeroLeavesTheLowestLineEmpty) {
    static char texts[10][4] = {"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9"};
    char* strings[11] = {};
    for (int i = 0; i < 10; ++i) strings[i] = texts[i];
    muiObject* list = muiNewTextList(10, 10, 250, 3);
    muiSetTextListStrings(list, strings);
    muiSetTextListTopFraction(list, 0.0f);
    muiDrawTextList(list);
    // Top is 8 here, so the lines take entries 8, 9 and 10, and entry 10 is the terminator: two
    // strings are drawn and the baseline at 20 stays unused.
    EXPECT_EQ(glrec::text(), "s8s9");
    EXPECT_EQ(rasterPositions(), (Log{"glRasterPos2i(22,54)", "glRasterPos2i(22,37)"}));
}

// ---------------------------------------------------------------- picking

TEST_F(TextListTest, PressPicksTheRowUnderThePointer) {
    struct Case {
        int y, top, selected;
    };
    // Three lines at y 10..68: rows 10..29, 30..46, 47..63 from the bottom, then the
    // top five rows 64..68 give top - 1.
    const Case cases[] = {
        {10, 0, 2}, {12, 0, 2},  {29, 0, 2},  {30, 0, 1}, {46, 0, 1}, {47, 0, 0},
        {63, 0, 0}, {64, 0, -1}, {68, 0, -1}, {30, 2, 3}, {68, 2, 1}, {10, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "y " << c.y << ", top " << c.top);
        // The cases place their lists on the same rectangle, so the toolkit starts afresh for each
        // press to reach the list of its own case.
        muiResetToolkit();
        muiNewUIList(1);
        muiObject* list = muiNewTextList(10, 10, 250, 3);
        muiSetTextListStrings(list, five);
        muiSetTextListTop(list, c.top);
        muiHandleEvent(muiEventPress, 0, 100, c.y);
        EXPECT_EQ(muiGetTextListSelection(list), c.selected);
    }
}

TEST_F(TextListTest, EventsPickAndReportThroughTheCallback) {
    struct Case {
        const char* name;
        int event, y;
        int selected;  // 7 where the event leaves the earlier selection
        int result;    // 0 when the callback is not called
    };
    const Case cases[] = {
        {"press", muiEventPress, 50, 0, 0},
        {"drag", muiEventDrag, 50, 0, 0},
        {"release", muiEventRelease, 35, 1, muiResultTextListRelease},
        {"release in the top border", muiEventRelease, 66, -1, muiResultTextListRelease},
        {"middle press", muiEventMiddlePress, 15, 2, muiResultTextListConfirm},
        {"locate", muiEventLocate, 15, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        results.clear();
        muiResetToolkit();
        muiNewUIList(1);
        muiObject* list = muiNewTextList(10, 10, 250, 3);
        muiSetTextListStrings(list, five);
        muiSetCallback(list, record);
        // 7 lies outside the five strings and matches no row, so an event that picks nothing can
        // be told from one that picks row 0.
        rec(list)->selected = 7;
        muiHandleEvent(c.event, 0, 100, c.y);
        EXPECT_EQ(muiGetTextListSelection(list), c.selected);
        if (c.result == 0) {
            EXPECT_TRUE(results.empty());
        } else {
            // A fatal check, because the lines after it read results[0].
            ASSERT_EQ(results.size(), 1u);
            EXPECT_EQ(results[0].first, list);
            EXPECT_EQ(results[0].second, c.result);
        }
    }
}

TEST_F(TextListTest, HandlerIgnoresClickKeyAndUnknownEvents) {
    muiObject* list = muiNewTextList(10, 10, 250, 3);
    muiSetTextListStrings(list, five);
    // The handler is called directly, without the dispatcher. At y 15 a press would pick row 2, so
    // a selection still at 0 shows that the event was ignored. The casts give the braced list a
    // single element type, which the loop needs.
    for (int event : {int(muiEventLocate), int(muiEventClick), int(muiEventKey), 0, 42}) {
        SCOPED_TRACE(event);
        EXPECT_EQ(muiTextListHandler(list, event, 'a', 100, 15), muiResultNone);
        EXPECT_EQ(muiGetTextListSelection(list), 0);
    }
}

TEST_F(TextListTest, BandFollowsADragAndTheReleaseReports) {
    muiObject* list = muiNewTextList(10, 10, 250, 3);
    muiSetTextListStrings(list, five);
    muiSetCallback(list, record);
    muiHandleEvent(muiEventPress, 0, 100, 50);  // highest line
    EXPECT_EQ(muiGetTextListSelection(list), 0);
    muiHandleEvent(muiEventDrag, 0, 100, 15);  // lowest line
    glrec::clearCalls();
    muiDrawTextList(list);
    // The band is drawn under the lowest line only: baseline 20, "two".
    EXPECT_EQ(glrec::log("glRecti").back(), "glRecti(18,15,52,29)");
    muiHandleEvent(muiEventRelease, 0, 100, 35);  // middle line
    EXPECT_EQ(muiGetTextListSelection(list), 1);
    // One result for the whole gesture: the press and the drag before it moved the selection
    // without calling back.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].second, muiResultTextListRelease);
}

// ---------------------------------------------------------------- drawing

TEST_F(TextListTest, OneLineListDrawsFrameFaceClipBandAndText) {
    char text[] = "Hello";
    char* strings[] = {text, nullptr};
    muiObject* list = muiNewTextList(10, 245, 340, 1);
    muiSetTextListStrings(list, strings);
    glrec::clearCalls();
    muiDrawTextList(list);

    Log expected;
    // Four nested bevels, each one pixel inside the last, take up the border; the face then starts
    // 4 pixels in from every edge.
    append(expected, bevel(10, 340, 245, 269, kMediumGray, kWhite));
    append(expected, bevel(11, 339, 246, 268, kDarkGray, kLightGray));
    append(expected, bevel(12, 338, 247, 267, kDarkestGray, kDarkGray));
    append(expected, bevel(13, 337, 248, 266, kLightGray, kMediumGray));
    append(expected, {"glColor3f(170,170,170)", "glRecti(14,249,336,265)"});
    // glScissor takes a width and a height where glRecti takes two corners: 316 is 340 - 10 - 14,
    // and 16 is the list's height of 24 less 8.
    append(expected, {"glScissor(17,248,316,16)", "glEnable(GL_SCISSOR_TEST)"});
    // The band counts 9 pixels a character plus 7, whatever the glyphs' widths.
    append(expected, {"glColor3f(255,255,255)", "glRecti(18,250,70,264)"});
    append(expected, drawnString(22, 255, "Hello"));
    append(expected, {"glColor3f(0,0,0)", "glDisable(GL_SCISSOR_TEST)"});
    EXPECT_EQ(glrec::log(), expected);
}

TEST_F(TextListTest, ThreeLinesHaveTheirBaselinesAndOnlyTheSelectedBand) {
    muiObject* list = muiNewTextList(10, 10, 250, 3);
    muiSetTextListStrings(list, five);
    glrec::clearCalls();
    muiDrawTextList(list);
    // Baselines lie 17 apart, the lowest 10 above ymin: 20, 37 and 54. They are drawn from the
    // highest line down.
    EXPECT_EQ(rasterPositions(),
              (Log{"glRasterPos2i(22,54)", "glRasterPos2i(22,37)", "glRasterPos2i(22,20)"}));
    EXPECT_EQ(glrec::log("glScissor"), Log{"glScissor(17,13,226,50)"});
    // Face, then the band of "zero" on the highest line.
    EXPECT_EQ(glrec::log("glRecti"), (Log{"glRecti(14,14,246,64)", "glRecti(18,49,61,63)"}));

    // A selection scrolled out of sight draws no band.
    muiSetTextListTop(list, 2);
    glrec::clearCalls();
    muiDrawTextList(list);
    EXPECT_EQ(glrec::log("glRecti"), Log{"glRecti(14,14,246,64)"});
    EXPECT_EQ(glrec::text(), "twothreefour");
}

TEST_F(TextListTest, EmptyFirstStringGetsASevenPixelBand) {
    char empty[] = "";
    char* strings[] = {empty, nullptr};
    muiObject* list = muiNewTextList(10, 245, 340, 1);
    muiSetTextListStrings(list, strings);
    muiDrawTextList(list);
    // No characters leave just the fixed part of the width: 18 + 0 * 9 + 7 = 25.
    EXPECT_EQ(glrec::log("glRecti").back(), "glRecti(18,250,25,264)");
    EXPECT_EQ(glrec::text(), "");
}

TEST_F(TextListTest, StringsAreReadAgainAtEveryDraw) {
    char buffer[16] = "old";
    char* strings[] = {buffer, nullptr};
    muiObject* list = muiNewTextList(10, 245, 340, 1);
    muiSetTextListStrings(list, strings);
    muiDrawTextList(list);
    EXPECT_EQ(glrec::text(), "old");

    // The buffer changes in place and the strings are not set again, so text and band width must
    // both come from the current contents: five characters now give 18 + 5 * 9 + 7 = 70.
    std::snprintf(buffer, sizeof buffer, "%s", "12.50");
    glrec::clearCalls();
    muiDrawTextList(list);
    EXPECT_EQ(glrec::text(), "12.50");
    EXPECT_EQ(glrec::log("glRecti").back(), "glRecti(18,250,70,264)");
}

TEST_F(TextListTest, WithoutStringsOnlyFrameFaceAndClipAreDrawn) {
    char* none[] = {nullptr};
    struct Case {
        const char* name;
        char** strings;
        bool set;
    };
    const Case cases[] = {{"never set", nullptr, false}, {"first entry null", none, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        muiResetToolkit();
        glrec::reset();
        muiNewUIList(1);
        muiObject* list = muiNewTextList(10, 245, 340, 1);
        if (c.set) muiSetTextListStrings(list, c.strings);
        muiDrawTextList(list);
        const Log drawn = glrec::log();
        // Four bevels of 12 calls, then colour and face, scissor box and enable, and the closing
        // colour and disable: 54 calls. The log was reset before the list was made, so GL calls
        // from making it or setting its strings would also break the count. The check is fatal
        // because the last two entries are read below.
        ASSERT_EQ(drawn.size(), 4u * 12 + 2 + 2 + 2);
        EXPECT_EQ(glrec::log("glRecti"), Log{"glRecti(14,249,336,265)"});
        EXPECT_TRUE(glrec::log("glRasterPos2i").empty());
        EXPECT_EQ(Log(drawn.end() - 2, drawn.end()),
                  (Log{"glColor3f(0,0,0)", "glDisable(GL_SCISSOR_TEST)"}));
    }
}

TEST_F(TextListTest, HiddenListDrawsNothingButStillTakesEvents) {
    muiObject* list = muiNewTextList(10, 10, 250, 3);
    muiSetTextListStrings(list, five);
    muiSetVisible(list, 0);
    muiDrawTextList(list);
    EXPECT_TRUE(glrec::log().empty());
    // Row 2 differs from the initial selection of 0, so the check proves that the press reached
    // the hidden list.
    muiHandleEvent(muiEventPress, 0, 100, 15);
    EXPECT_EQ(muiGetTextListSelection(list), 2);
}

}  // namespace

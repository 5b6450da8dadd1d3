// Where a left press lands decides what its release reports and what its drags reach,
// shown on real widgets laid out like a till: a Total button, an item ID box, a
// three-line text list, a radio button and two sliders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_calls.h"

namespace {

struct Point {
    int x, y;
};
constexpr Point kTotal{80, 25};      // inside the button 10..150 x 10..40
constexpr Point kBox{80, 110};       // inside the text box 10..150 from y 100
constexpr Point kList{80, 160};      // on the lowest line of the text list 10..150 from y 150
constexpr Point kRadio{210, 30};     // inside the radio button at (200, 20)
constexpr Point kEmpty{170, 300};    // on no object
constexpr Point kSliderA{210, 300};  // on slider A's thumb (x 200..219, thumb at 300)
constexpr Point kSliderB{260, 300};  // on slider B's thumb (x 250..269)

std::vector<muiObject*> reported;  // every object whose callback ran, in order
void noteReport(muiObject* obj, int) { reported.push_back(obj); }

class PressRoutingTest : public ToolkitTest {
protected:
    muiObject* total = nullptr;
    muiObject* box = nullptr;
    muiObject* list = nullptr;
    muiObject* radio = nullptr;
    muiObject* sliderA = nullptr;
    muiObject* sliderB = nullptr;
    char line[16] = "Sea Birds";
    char* lines[4] = {line, line, line, nullptr};

    void SetUp() override {
        ToolkitTest::SetUp();
        reported.clear();
        muiNewUIList(1);
        total = muiNewButton(10, 150, 10, 40);
        muiSetButtonLabel(total, "Total");
        box = muiNewTextbox(10, 150, 100);
        muiSetTextboxString(box, "9780000000019");
        muiActivateTextbox(box);
        list = muiNewTextList(10, 150, 150, 3);
        muiSetTextListStrings(list, lines);
        radio = muiNewRadioButton(200, 20);
        sliderA = muiNewVSlider(200, 200, 400, 300, 13);
        sliderB = muiNewVSlider(250, 200, 400, 300, 13);
        for (muiObject* obj : {total, box, list, radio, sliderA, sliderB})
            muiSetCallback(obj, noteReport);
    }

    static void at(int event, Point p) { muiHandleEvent(event, 0, p.x, p.y); }
    static void click(Point p) {
        at(muiEventPress, p);
        at(muiEventRelease, p);
    }
    static MuiTextboxRecord* boxRecord(muiObject* b) {
        return static_cast<MuiTextboxRecord*>(b->object);
    }
};

TEST_F(PressRoutingTest, AReleaseReportsAButtonOnlyWhenThisPressWentDownOnIt) {
    struct Case {
        const char* name;
        Point press;
        int totals;  // Total's reports after a click on it and this press with its release
    };
    const Case cases[] = {
        {"press on empty space", kEmpty, 1},
        {"press on the text box", kBox, 1},
        {"press on the text list", kList, 1},
        {"press on Total again sells again", kTotal, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        click(kTotal);
        at(muiEventPress, c.press);
        reported.clear();
        at(muiEventRelease, kTotal);
        EXPECT_EQ(reported.size(), c.totals == 2 ? 1u : 0u);
        EXPECT_EQ(total->select, 0);
        EXPECT_EQ(total->locate, 1);  // the release over it still highlights it
    }
}

TEST_F(PressRoutingTest, AButtonLeftHeldOverAnotherKindIsLetGoByTheNextPress) {
    // Pressed on Total and released over the text box: Total stays the pressed one.
    at(muiEventPress, kTotal);
    at(muiEventDrag, kBox);
    at(muiEventRelease, kBox);
    EXPECT_EQ(total->select, 1);
    glrec::clearCalls();
    at(muiEventPress, kEmpty);
    EXPECT_EQ(total->select, 0);
    EXPECT_EQ(muiState.dispatch.selectedObject, nullptr);
    EXPECT_FALSE(glrec::log("glRecti").empty());  // redrawn at once, no longer pressed
    at(muiEventRelease, kTotal);
    EXPECT_TRUE(reported.empty());
}

TEST_F(PressRoutingTest, ARadioButtonTurnsOnOnlyForAPressOnIt) {
    click(kRadio);
    EXPECT_EQ(radio->active, 1);
    muiResetRadioGroup(radio);
    reported.clear();
    at(muiEventPress, kEmpty);
    at(muiEventRelease, kRadio);
    EXPECT_EQ(radio->active, 0);
    EXPECT_TRUE(reported.empty());
    click(kRadio);
    EXPECT_EQ(radio->active, 1);
}

TEST_F(PressRoutingTest, ADragLeavesTheWidgetsItCrossesAlone) {
    struct Case {
        const char* name;
        Point press;
    };
    const Case cases[] = {
        {"from Total, released on it again", kTotal},
        {"from empty space", kEmpty},
        {"from a slider", kSliderB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        at(muiEventPress, c.press);
        for (int x = 148; x >= 12; x -= 17) {  // across the text box and the list
            at(muiEventDrag, {x, kBox.y});
            at(muiEventDrag, {x, kList.y});
        }
        at(muiEventDrag, c.press);
        at(muiEventRelease, c.press);
        EXPECT_STREQ(muiGetTextboxString(box), "9780000000019");
        EXPECT_EQ(boxRecord(box)->anchor, 13);
        EXPECT_EQ(boxRecord(box)->caret, 13);
        EXPECT_EQ(muiGetTextListSelection(list), 0);  // the top line, as set
        // The next key goes on after the digits instead of replacing a selection.
        muiHandleEvent(muiEventKey, '5', 0, 0);
        EXPECT_STREQ(muiGetTextboxString(box), "97800000000195");
    }
}

TEST_F(PressRoutingTest, ADraggedThumbMovesOnlyItsOwnSlider) {
    const double bStart = muiGetVSliderValue(sliderB);
    at(muiEventPress, kSliderA);
    at(muiEventDrag, {kEmpty.x, 350});  // empty space: A follows
    const double aOverEmpty = muiGetVSliderValue(sliderA);
    at(muiEventDrag, {kSliderB.x, 250});  // over B: neither moves
    EXPECT_EQ(muiGetVSliderValue(sliderA), aOverEmpty);
    at(muiEventDrag, {kSliderA.x, 240});  // back over A: A follows again
    at(muiEventRelease, {kSliderB.x, 360});
    EXPECT_EQ(muiGetVSliderValue(sliderB), bStart);
    EXPECT_LT(muiGetVSliderValue(sliderA), aOverEmpty);
    for (muiObject* obj : reported) EXPECT_EQ(obj, sliderA);
    EXPECT_EQ(muiState.dispatch.capturedSlider, nullptr);
}

TEST_F(PressRoutingTest, APressOnEmptySpaceDragsNothing) {
    const double a = muiGetVSliderValue(sliderA), b = muiGetVSliderValue(sliderB);
    at(muiEventPress, kEmpty);
    for (Point p : {kSliderA, kSliderB, kTotal, kList, kBox}) at(muiEventDrag, p);
    at(muiEventRelease, kEmpty);
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(muiGetTextListSelection(list), 0);  // the top line, as set
    EXPECT_EQ(boxRecord(box)->caret, 13);
    EXPECT_EQ(muiGetVSliderValue(sliderA), a);
    EXPECT_EQ(muiGetVSliderValue(sliderB), b);
}

}  // namespace

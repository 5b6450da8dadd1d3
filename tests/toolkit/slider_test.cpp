// Sliders of both orientations without a display: creation, values, thumb sizes, press and
// drag sequences through the dispatcher, and the recorded GL calls of their looks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "expected_calls.h"

namespace {

// The operations of one orientation, so that each rule is checked for both.
struct Orientation {
    // Becomes the suffix of the generated test names, so it must be unique and made of letters,
    // digits or underscores, as GoogleTest requires.
    const char* name;
    // Decides the order of coordinates in the fixture's helpers and picks which of the two shared
    // drag states muiSliderDrag() returns.
    bool vertical;
    // The argument order differs: the vertical maker takes x, low, high, the horizontal one low,
    // y, high, and both end with centre and half. Call it through the fixture's make(), which
    // sorts this out.
    muiObject* (*make)(int, int, int, int, int);
    double (*get)(muiObject*);
    void (*set)(muiObject*, float);
    void (*setHalf)(muiObject*, int);
    void (*setStep)(muiObject*, int);
    // Takes the thumb's share of the track, then its place measured from the high end, the reverse
    // of the direction in which set counts.
    void (*setProportion)(muiObject*, double, double);
    // Takes event, key, x and y, and returns the result code that the dispatcher would hand to the
    // callback.
    int (*handler)(muiObject*, int, int, int, int);
};
// Filled in by position. setHalf and setStep have the same type, as do make's two candidates, so a
// swapped pair would still compile and test the wrong function.
const Orientation kVertical = {"vertical",         true,
                               muiNewVSlider,      muiGetVSliderValue,
                               muiSetVSliderValue, muiSetVSliderThumbHalf,
                               muiSetVSliderStep,  muiSetVSliderProportion,
                               vsliderhandler};
const Orientation kHorizontal = {"horizontal",       false,
                                 muiNewHSlider,      muiGetHSliderValue,
                                 muiSetHSliderValue, muiSetHSliderThumbHalf,
                                 muiSetHSliderStep,  muiSetHSliderProportion,
                                 hsliderhandler};

// GoogleTest finds this by argument lookup when it prints a parameter; without it a failure would
// show the struct as raw bytes.
void PrintTo(const Orientation& o, std::ostream* os) { *os << o.name; }

// The cast is unchecked, so s must be a slider of either orientation.
MuiSliderRecord& rec(muiObject* s) { return *static_cast<MuiSliderRecord*>(s->object); }

// Runs each TEST_P once per orientation. Tests speak of places along and across the slider, and
// the helpers turn those into x and y, so one table of numbers serves both orientations.
class SliderTest : public ToolkitTest, public ::testing::WithParamInterface<Orientation> {
protected:
    // Some tests also call this at the top of a loop to give each case a fresh toolkit and an
    // empty list 1.
    void SetUp() override {
        ToolkitTest::SetUp();
        muiNewUIList(1);
    }

    const Orientation& o() const { return GetParam(); }

    // A slider running from low to high along its length, its side at 10 across.
    muiObject* make(int low, int high, int centre, int half) const {
        return o().vertical ? o().make(10, low, high, centre, half)
                            : o().make(low, 10, high, centre, half);
    }

    // An event at a place along and across the slider.
    void event(int ev, int along, int across = 20) const {
        // Goes through the dispatcher, so hit testing, capture and the callback all take part. The
        // default of 20 across lies inside the box, which spans 10 to 29.
        if (o().vertical)
            muiHandleEvent(ev, 0, across, along);
        else
            muiHandleEvent(ev, 0, along, across);
    }
    // Calls the handler itself, past the dispatcher: the callback is not run, and the result code
    // comes back for the test to compare.
    int direct(muiObject* s, int ev, int along, int key = 0) const {
        return o().vertical ? o().handler(s, ev, key, 20, along)
                            : o().handler(s, ev, key, along, 20);
    }
};

// A half other than 0 is raised to at least 13. The lowest centre kept is 33, which is 20 for the
// arrow box plus the half of 13; at 32 the thumb goes to the middle, (0 + 200) / 2 = 100. An odd
// sum loses its fraction: (50 + 251) / 2 gives 150.
TEST_P(SliderTest, CreationClampsTheHalfAndCentresALowThumb) {
    struct Case {
        const char* name;
        int low, high, centre, half;
        int pos, wantHalf, room;
    };
    const Case cases[] = {
        {"the worked example", 0, 200, 100, 13, 100, 13, 1},
        {"a half of 5 becomes 13", 0, 200, 100, 5, 100, 13, 1},
        {"a negative half becomes 13", 0, 200, 100, -4, 100, 13, 1},
        {"a half of 0 stays 0", 0, 200, 100, 0, 100, 0, 1},
        {"a low centre goes to the middle", 0, 200, 0, 13, 100, 13, 1},
        {"a centre just high enough stays", 0, 200, 33, 13, 33, 13, 1},
        {"a centre one lower goes to the middle", 0, 200, 32, 13, 100, 13, 1},
        {"no check against the high end", 0, 200, 500, 13, 500, 13, 1},
        {"the middle is truncated", 50, 251, 0, 13, 150, 13, 1},
        {"length 66 has no thumb room", 0, 65, 0, 13, 32, 13, 0},
        {"length 67 has thumb room", 0, 66, 0, 13, 33, 13, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sliders of earlier cases stay in list 1 at the same place, which does no harm
        // because no event is dispatched here.
        muiObject* s = make(c.low, c.high, c.centre, c.half);
        EXPECT_EQ(rec(s).thumbPos, c.pos);
        EXPECT_EQ(rec(s).thumbHalf, c.wantHalf);
        EXPECT_EQ(rec(s).restPos, c.pos);
        EXPECT_EQ(rec(s).arrowStep, 1);
        EXPECT_EQ(rec(s).hasThumbRoom, c.room);
        EXPECT_EQ(s->enable, 1);
    }
}

TEST_P(SliderTest, BoxIsNineteenPixelsAcross) {
    muiObject* s = make(0, 200, 100, 13);
    if (o().vertical) {
        EXPECT_EQ(s->type, muiVSlider);
        EXPECT_EQ((std::vector<int>{s->xmin, s->ymin, s->xmax, s->ymax}),
                  (std::vector<int>{10, 0, 29, 200}));
    } else {
        EXPECT_EQ(s->type, muiHSlider);
        EXPECT_EQ((std::vector<int>{s->xmin, s->ymin, s->xmax, s->ymax}),
                  (std::vector<int>{0, 10, 200, 29}));
    }
    EXPECT_EQ(s->handler, o().handler);
    EXPECT_EQ(muiGetListCons(1)->obj, s);
}

// With a half of 13 the centre can travel from 34 (20 + 13 + 1) to 166 (200 - 20 - 13 - 1), 132
// pixels. A value of 0.3 gives 34 + 39.6, cut to 73, which reads back as 39 / 132. Values outside
// 0 to 1 go to the nearer end, and not-a-number goes to the low end.
TEST_P(SliderTest, ValuesPlaceTheThumbAndReadBack) {
    struct Case {
        float value;
        int pos;
        double readBack;
    };
    const Case cases[] = {
        {0.5f, 100, 0.5},  {0.0f, 34, 0.0},
        {1.0f, 166, 1.0},  {2.0f, 166, 1.0},
        {-1.0f, 34, 0.0},  {std::numeric_limits<float>::quiet_NaN(), 34, 0.0},
        {0.25f, 67, 0.25}, {0.3f, 73, 39.0 / 132},
    };
    muiObject* s = make(0, 200, 100, 13);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // A place no value can give, so the check below proves that setting a value writes restPos
        // too.
        rec(s).restPos = -1;
        o().set(s, c.value);
        EXPECT_EQ(rec(s).thumbPos, c.pos);
        EXPECT_EQ(rec(s).restPos, c.pos);
        EXPECT_DOUBLE_EQ(o().get(s), c.readBack);
    }
}

// Truncation loses less than one pixel of the 132, so a value reads back at most 1 / 132 too low
// and not higher. The 1e-9 allows for floating-point rounding.
TEST_P(SliderTest, ValueRoundTripsWithinOnePixel) {
    muiObject* s = make(0, 200, 100, 13);
    for (int i = 0; i <= 20; ++i) {
        const float v = i / 20.0f;
        o().set(s, v);
        EXPECT_NEAR(o().get(s), v, 1.0 / 132) << v;
        EXPECT_LE(o().get(s), v + 1e-9) << "the thumb is placed by truncation";
    }
}

// A half of 85 would need a centre of at least 105 to clear the low arrow box and at most 95 to
// clear the high one. The low side wins, so both values end at 105. At 79 the travel is exactly 0
// and the thumb sits at 100; at 70 there are 18 pixels, from 91 to 109.
TEST_P(SliderTest, ThumbLongerThanItsTravelIsKeptInsideTheTrack) {
    struct Case {
        int half;
        float value;
        int pos;
    };
    // Half 85 on a length of 200: the travel is -12, both ends of the thumb at once out.
    const Case cases[] = {{85, 0.0f, 105}, {85, 1.0f, 105}, {79, 1.0f, 100}, {70, 1.0f, 109}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.half);
        muiObject* s = make(0, 200, 100, c.half);
        o().set(s, c.value);
        EXPECT_EQ(rec(s).thumbPos, c.pos);
    }
}

// The travel is 158 less twice the half: 0 for 79 and negative for the others. Reading a value
// must not divide by that, and comparing with 0.0 would also catch an infinity or not-a-number.
TEST_P(SliderTest, ThumbWithNoTravelReadsZero) {
    for (int half : {79, 80, 85, 200}) {
        SCOPED_TRACE(half);
        muiObject* s = make(0, 200, 100, half);  // creation keeps any half of 13 or more
        const double v = o().get(s);
        EXPECT_EQ(v, 0.0);
    }
    muiObject* tiny = make(0, 30, 0, 13);
    EXPECT_EQ(o().get(tiny), 0.0);
}

// The track is 160 long, 200 less two arrow boxes of 20, so a half of 80 fills it and disables the
// slider, and 95 is cut to 80. A half from 13 to 79 leaves enable as it was, while a smaller one
// other than 0 is raised to 13 and switches enable on.
TEST_P(SliderTest, ThumbHalfKeepsClampsOrDisables) {
    struct Case {
        const char* name;
        int enableBefore, half;
        int wantHalf, enableAfter;
    };
    const Case cases[] = {
        {"filling the track exactly disables", 1, 80, 80, 0},
        {"longer than the track is cut to half of it", 1, 95, 80, 0},
        {"shorter than the track keeps enable on", 1, 70, 70, 1},
        {"shorter than the track keeps enable off", 0, 70, 70, 0},
        {"one short of filling", 0, 79, 79, 0},
        {"a small half becomes 13 and enables", 0, 5, 13, 1},
        {"a negative half becomes 13 and enables", 0, -3, 13, 1},
        {"zero disables", 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        muiObject* s = make(0, 200, 100, 13);
        s->enable = static_cast<int16_t>(c.enableBefore);
        o().setHalf(s, c.half);
        EXPECT_EQ(rec(s).thumbHalf, c.wantHalf);
        EXPECT_EQ(s->enable, c.enableAfter);
        EXPECT_EQ(rec(s).thumbPos, 100);  // the thumb does not move
    }
}

// The thumb's size is the fraction of the 160 pixel track, and half of that is stored: 0.5 gives
// 80, then 40. The centre then runs from 139 at the high end down to 61, so a top of 0.25 gives
// 139 - 19.5, cut to 119. A fraction of 0.01 gives 1.6, a size of 1, whose half is 0, and that
// disables the slider.
TEST_P(SliderTest, ProportionSetsLengthAndPlaceFromTheHighEnd) {
    struct Case {
        const char* name;
        double fraction, top;
        int half, enable, pos;
    };
    const Case cases[] = {
        {"a whole track disables", 1.0, 0.0, 80, 0, 100},
        {"more than a whole track", 2.0, 0.5, 80, 0, 100},
        {"half a track at the high end", 0.5, 0.0, 40, 1, 139},
        {"half a track at the low end", 0.5, 1.0, 40, 1, 61},
        {"a quarter of the way down", 0.5, 0.25, 40, 1, 119},
        {"a short thumb becomes 13", 0.1, 0.0, 13, 1, 166},
        {"nothing disables", 0.0, 0.0, 0, 0, 179},
        {"a size of one disables", 0.01, 0.0, 0, 0, 179},
        {"a negative fraction is the shortest thumb", -0.5, 0.0, 13, 1, 166},
        {"a hugely negative fraction too", -1e300, 0.0, 13, 1, 166},
        {"not a number is nothing", std::nan(""), 0.0, 0, 0, 179},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        muiObject* s = make(0, 200, 100, 13);
        s->enable = 0;  // the operation enables first
        o().setProportion(s, c.fraction, c.top);
        EXPECT_EQ(rec(s).thumbHalf, c.half);
        EXPECT_EQ(s->enable, c.enable);
        EXPECT_EQ(rec(s).thumbPos, c.pos);
        EXPECT_EQ(rec(s).restPos, c.pos);
    }
}

// On a track of a pixel or less, or one that runs backwards, a large fraction gives
// a size of its own: the size is fraction times track, held in the int range.
TEST_P(SliderTest, ProportionOnShortTracksTakesTheWholeProduct) {
    // The sign of the product decides, not that of the fraction. On a track of 1, -3 gives -3 and
    // so the shortest thumb; on a track of 0 the product is 0, or not-a-number for infinity, and
    // the slider is disabled. On a track of -10, a fraction of -3 gives 30, more than the track,
    // so the half becomes -10 / 2 = -5.
    struct Case {
        const char* name;
        int high;  // the low end is 0; the track is high - 40
        double fraction;
        int half, enable;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"-3 on a track of 1 is the shortest thumb", 41, -3.0, 13, 1},
        {"-1e300 on a track of 1 too", 41, -1e300, 13, 1},
        {"-5 on a track of 0 is nothing", 40, -5.0, 0, 0},
        {"minus infinity on a track of 0 too", 40, -inf, 0, 0},
        {"0.5 on a track of -10 is the shortest thumb", 30, 0.5, 13, 1},
        {"-3 on a track of -10 fills it", 30, -3.0, -5, 0},
        {"-1e300 on a track of -10 too", 30, -1e300, -5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        muiObject* s = make(0, c.high, 20, 13);
        o().setProportion(s, c.fraction, 0.0);
        EXPECT_EQ(rec(s).thumbHalf, c.half);
        EXPECT_EQ(s->enable, c.enable);
    }
}

TEST_P(SliderTest, PressDragAndReleaseSequences) {
    struct Step {
        int event, along, across;
        int reported;  // 0: the callback is not called
        // The state after the event: the thumb's centre, the resting place that the outline is
        // drawn at during a drag, and the centre's offset from the pointer.
        int pos, rest, grab;
    };
    struct Case {
        const char* name;
        float startValue;  // below 0: leave the thumb at 100
        int step;
        std::vector<Step> steps;
    };
    const int D = muiEventDrag, P = muiEventPress, R = muiEventRelease, L = muiEventLocate,
              C = muiEventClick;
    // The grab offset that an arrow press stores in place of a real one.
    const int held = -10000;
    // Reported codes are 3 for the low arrow, 4 for the high arrow, 5 for thumb or track, and 2
    // for a release. Pressing at 105 with the thumb at 100 stores a grab of -5, so a drag to 125
    // puts the thumb at 120. A track press stores 0 and moves nothing until the first drag. A
    // thumb or track press copies the thumb's place to rest, as a release does, but an arrow press
    // does not: in the huge-step case rest is still 100 after the press at 5.
    const Case cases[] = {
        {"low arrow steps once per drag, over the slider or empty space",
         -1,
         1,
         {{P, 5, 20, 3, 99, 100, held},
          {D, 50, 20, 3, 98, 100, held},
          {D, 300, 300, 3, 97, 100, held},
          {R, 300, 300, 2, 97, 97, held},
          {L, 50, 20, 3, 97, 97, held}}},
        {"after a click on the low arrow each drag steps up",
         -1,
         1,
         {{C, 5, 20, 2, 99, 100, held},
          {D, 50, 20, 2, 100, 100, held},
          {D, 50, 20, 2, 101, 100, held}}},
        {"high arrow with a step of 10 stops at the top",
         -1,
         10,
         {{P, 195, 20, 4, 110, 100, held},
          {D, 195, 20, 4, 120, 100, held},
          {D, 195, 20, 4, 130, 100, held},
          {D, 195, 20, 4, 140, 100, held},
          {D, 195, 20, 4, 150, 100, held},
          {D, 195, 20, 4, 160, 100, held},
          {D, 195, 20, 4, 166, 100, held},
          {R, 195, 20, 2, 166, 166, held}}},
        {"a huge step stops at either end",
         -1,
         std::numeric_limits<int>::max(),
         {{P, 195, 20, 4, 166, 100, held},
          {D, 195, 20, 4, 166, 100, held},
          {P, 5, 20, 3, 34, 100, held},
          {D, 5, 20, 3, 34, 100, held}}},
        {"high arrow with the thumb at its top still reports",
         1.0f,
         1,
         {{P, 190, 20, 4, 166, 166, held}, {D, 100, 20, 4, 166, 166, held}}},
        {"low arrow with the thumb at its bottom",
         0.0f,
         1,
         {{P, 0, 10, 3, 34, 34, held}, {D, 0, 10, 3, 34, 34, held}}},
        {"a thumb grabbed above its centre keeps the offset and clamps",
         -1,
         1,
         {{P, 105, 20, 5, 100, 100, -5},
          {D, 125, 20, 5, 120, 100, -5},
          {D, 300, 20, 5, 166, 100, -5},
          {D, -50, 20, 5, 34, 100, -5},
          {D, 80, 20, 5, 75, 100, -5},
          {R, 80, 20, 2, 75, 75, -5}}},
        {"a track press below the thumb, then the first drag centres it",
         -1,
         1,
         {{P, 50, 20, 5, 100, 100, 0},
          {D, 60, 20, 5, 60, 100, 0},
          {D, 10, 20, 5, 34, 100, 0},
          {D, 190, 29, 5, 166, 100, 0},
          {R, 190, 29, 2, 166, 166, 0},
          {P, 153, 20, 5, 166, 166, 13},
          {D, 100, 20, 5, 113, 166, 13}}},
        {"the edges of the thumb count as the thumb",
         -1,
         1,
         {{P, 87, 20, 5, 100, 100, 13},
          {P, 113, 20, 5, 100, 100, -13},
          {P, 86, 20, 5, 100, 100, 0}}},
        {"the arrow boxes end 20 inside the box",
         -1,
         1,
         {{P, 19, 20, 3, 99, 100, held},
          {P, 20, 20, 5, 99, 99, 0},
          {P, 180, 20, 5, 99, 99, 0},
          {P, 181, 20, 4, 100, 99, held}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh toolkit leaves this case's slider alone in list 1; otherwise sliders of earlier
        // cases would lie under the same pointer positions.
        SetUp();
        muiObject* s = make(0, 200, 100, 13);
        muiSetCallback(s, record);
        // Has to be skipped for a negative start value, because setting it would move the thumb to
        // 34 instead of leaving it at 100.
        if (c.startValue >= 0) o().set(s, c.startValue);
        o().setStep(s, c.step);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& st = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            // Emptied before each event, so that want describes this step alone and a second
            // callback would fail the comparison.
            results.clear();
            event(st.event, st.along, st.across);
            std::vector<std::pair<muiObject*, int>> want;
            if (st.reported) want.emplace_back(s, st.reported);
            EXPECT_EQ(results, want);
            EXPECT_EQ(rec(s).thumbPos, st.pos);
            EXPECT_EQ(rec(s).restPos, st.rest);
            EXPECT_EQ(muiSliderDrag(o().vertical).grab, st.grab);
        }
    }
}

// The release lands far outside the box and still reaches the slider, because the press captured
// it. The same release then ends the capture.
TEST_P(SliderTest, ReleaseClearsSelectAndCaptureEndsWithIt) {
    muiObject* s = make(0, 200, 100, 13);
    event(muiEventPress, 50);
    EXPECT_EQ(muiState.dispatch.capturedSlider, s);
    s->select = 1;
    event(muiEventRelease, 500, 500);
    EXPECT_EQ(s->select, 0);
    EXPECT_EQ(muiState.dispatch.capturedSlider, nullptr);
}

// Capture belongs to the dispatcher and is taken even though the handler refuses the press. The
// handler returns 0, so the callback is not run, and it leaves thumb, select and drag mode
// untouched.
TEST_P(SliderTest, DisabledOrInvisibleSliderAnswersNothingYetIsCaptured) {
    struct Case {
        const char* name;
        void (*hide)(const Orientation&, muiObject*);
    };
    const Case cases[] = {
        {"no thumb", [](const Orientation& o, muiObject* s) { o.setHalf(s, 0); }},
        {"disabled", [](const Orientation&, muiObject* s) { muiSetEnable(s, 0); }},
        {"invisible", [](const Orientation&, muiObject* s) { muiSetVisible(s, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        muiObject* s = make(0, 200, 100, 13);
        muiSetCallback(s, record);
        c.hide(o(), s);
        event(muiEventLocate, 500, 500);  // the dispatcher clears the flags of a new list
        // Set after the locate event, which would have cleared it. It must still be 1 after the
        // release, since a slider that refuses events does not clear it either.
        s->select = 1;
        for (int ev : {muiEventPress, muiEventDrag, muiEventLocate}) {
            event(ev, 5);
            EXPECT_EQ(direct(s, muiEventClick, 195), 0);
        }
        EXPECT_EQ(muiState.dispatch.capturedSlider, s);
        event(muiEventRelease, 5);
        EXPECT_EQ(muiState.dispatch.capturedSlider, nullptr);
        EXPECT_TRUE(results.empty());
        EXPECT_EQ(rec(s).thumbPos, 100);
        EXPECT_EQ(s->select, 1);
        EXPECT_EQ(muiSliderDrag(o().vertical).mode, 0);
    }
}

// The handler returns the mode it ends up with, so result and mode agree in each row. Select is
// cleared in the one row that ends in mode 2. That arrow click leaves rest at 100 although the
// thumb moved to 99, unlike a real release, which brings the two together.
TEST_P(SliderTest, HandlerCornerCases) {
    struct Case {
        const char* name;
        int event, along, key;
        int result, pos, rest, mode, select;
    };
    // Each case starts from thumb 100, rest 100, mode 3 (after a low arrow press), select 1.
    const Case cases[] = {
        {"a click on an arrow steps and reports a release", muiEventClick, 5, 0, 2, 99, 100, 2, 0},
        {"a click on the track is a press", muiEventClick, 50, 0, 5, 100, 100, 5, 1},
        {"a release with a key is a press", muiEventRelease, 195, 1, 4, 101, 100, 4, 1},
        {"locate repeats the mode", muiEventLocate, 195, 0, 3, 100, 100, 3, 1},
        {"a key repeats the mode", muiEventKey, 195, 65, 3, 100, 100, 3, 1},
        {"an unknown code repeats the mode", 42, 195, 0, 3, 100, 100, 3, 1},
        {"a press beyond the box keeps the mode", muiEventPress, -5, 0, 3, 100, 100, 3, 1},
        {"a press beyond the high end is no arrow", muiEventPress, 205, 0, 3, 100, 100, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        muiObject* s = make(0, 200, 100, 13);
        // Puts the drag state in mode 3. The press also steps the thumb to 99, so both places are
        // set back to 100 before the event under test.
        EXPECT_EQ(direct(s, muiEventPress, 5), muiResultSliderStepDown);
        s->select = 1;
        rec(s).thumbPos = 100;
        rec(s).restPos = 100;
        EXPECT_EQ(direct(s, c.event, c.along, c.key), c.result);
        EXPECT_EQ(rec(s).thumbPos, c.pos);
        EXPECT_EQ(rec(s).restPos, c.rest);
        EXPECT_EQ(muiSliderDrag(o().vertical).mode, c.mode);
        EXPECT_EQ(s->select, c.select);
    }
}

// On a length of 30 the low arrow covers 0 to 19 and the high arrow 11 to 30. The press at 15 lies
// in both and steps down; 25 lies in the high arrow alone.
TEST_P(SliderTest, OnAShortSliderTheLowArrowTakesTheOverlap) {
    muiObject* s = make(0, 30, 0, 13);
    EXPECT_EQ(direct(s, muiEventPress, 15), muiResultSliderStepDown);
    EXPECT_EQ(direct(s, muiEventPress, 25), muiResultSliderStepUp);
}

TEST_P(SliderTest, ShortSliderStillMovesItsThumbAndReports) {
    muiObject* s = make(0, 65, 0, 13);  // no room to draw the thumb
    muiSetCallback(s, record);
    // The bounds overlap (34 from below, 31 from above): the high bound wins.
    event(muiEventPress, 40);
    // The press at 40 grabbed the thumb, centred at 32, with an offset of -8. The drag asks for
    // 28, which the low bound raises to 34 and the high bound then cuts to 31.
    event(muiEventDrag, 36);
    EXPECT_EQ(rec(s).thumbPos, 31);
    event(muiEventRelease, 36);
    // Put above the high bound by hand: one step down would give 39, but the arrow press applies
    // the same bounds and ends at 31.
    rec(s).thumbPos = 40;
    event(muiEventPress, 5);
    EXPECT_EQ(rec(s).thumbPos, 31);
    EXPECT_EQ(results.size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(BothOrientations, SliderTest, ::testing::Values(kVertical, kHorizontal),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- shared drag state

class SliderModeTest : public ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        muiNewUIList(1);
    }
};

// Mode and grab are kept once per orientation, not per slider. After a press on v1, a locate over
// v2 therefore reports v1's code, while h stays silent until a horizontal slider has been pressed.
TEST_F(SliderModeTest, LocateReportsTheLastPressOfTheSameOrientationOnly) {
    muiObject* v1 = muiNewVSlider(10, 0, 200, 100, 13);
    muiObject* v2 = muiNewVSlider(50, 0, 200, 100, 13);
    muiObject* h = muiNewHSlider(100, 10, 300, 200, 13);
    for (muiObject* s : {v1, v2, h}) muiSetCallback(s, record);

    muiHandleEvent(muiEventLocate, 0, 60, 100);  // nothing pressed since start
    muiHandleEvent(muiEventLocate, 0, 200, 20);
    EXPECT_TRUE(results.empty());

    muiHandleEvent(muiEventPress, 0, 20, 100);  // the thumb of v1
    muiHandleEvent(muiEventRelease, 0, 20, 100);
    results.clear();
    muiHandleEvent(muiEventLocate, 0, 60, 100);  // over v2
    muiHandleEvent(muiEventLocate, 0, 200, 20);  // over h: its own pair is still 0
    EXPECT_EQ(results, (std::vector<std::pair<muiObject*, int>>{{v2, muiResultSliderThumb}}));
    EXPECT_EQ(muiSliderDrag(true).mode, muiResultSliderThumb);
    EXPECT_EQ(muiSliderDrag(false).mode, 0);

    muiHandleEvent(muiEventPress, 0, 105, 20);  // the left arrow of h
    muiHandleEvent(muiEventRelease, 0, 105, 20);
    results.clear();
    muiHandleEvent(muiEventLocate, 0, 200, 20);
    muiHandleEvent(muiEventLocate, 0, 20, 150);
    // The press on h left the vertical pair alone, so v1 still reports the thumb code from its own
    // earlier press.
    EXPECT_EQ(results, (std::vector<std::pair<muiObject*, int>>{{h, muiResultSliderStepDown},
                                                                {v1, muiResultSliderThumb}}));
    EXPECT_EQ(muiSliderDrag(true).grab, 0);
    EXPECT_EQ(muiSliderDrag(false).grab, -10000);
}

TEST_F(SliderModeTest, HorizontalExampleStepsLeftFromTheLeftArrow) {
    muiObject* h = muiNewHSlider(0, 10, 200, 100, 13);
    muiSetCallback(h, record);
    muiHandleEvent(muiEventPress, 0, 5, 20);
    EXPECT_EQ(rec(h).thumbPos, 99);
    EXPECT_EQ(results, (std::vector<std::pair<muiObject*, int>>{{h, muiResultSliderStepDown}}));
}

// ---------------------------------------------------------------- drawing

using namespace expect;

// Where run occurs as a contiguous stretch of log; -1 when it does not.
long find(const Log& log, const Log& run) {
    // A result of 0 means the log begins with run. Tests compare with 0 when the place matters and
    // accept 0 or more when the run may come anywhere.
    auto it = std::search(log.begin(), log.end(), run.begin(), run.end());
    return it == log.end() ? -1 : it - log.begin();
}

class SliderDrawTest : public SliderModeTest {
protected:
    // Empties the recorder first, so that calls from creation or events do not mix with those of
    // the drawing.
    Log drawn(muiObject* s) {
        glrec::clearCalls();
        muiDrawObject(s);
        return glrec::log();
    }
};

// The vertical example (10, 0, 200, 100, 13) as a whole, at rest and enabled.
TEST_F(SliderDrawTest, VerticalSliderAtRestDrawsTrackThumbAndArrows) {
    // The outline reaches x 30 although the box's xmax is 29. Each bevel lies one pixel further in
    // than the ring before it, and the face fills what is left. The track is drawn between the
    // arrow boxes, from 20 to 180, and the thumb goes over it at 100 with 13 to either side.
    muiObject* s = muiNewVSlider(10, 0, 200, 100, 13);
    Log want{kDarkGray};
    append(want, outline(10, 20, 30, 180));
    append(want, bevel(11, 29, 21, 179, kLightGray, kMediumGray));
    append(want, {kGray, rect(12, 22, 28, 178)});
    // the thumb, 87 to 113
    want.push_back(kDarkGray);
    append(want, outline(10, 87, 30, 113));
    append(want, bevel(11, 29, 88, 112, kWhite, kDarkGray));
    append(want, bevel(12, 28, 89, 111, kLightGray, kMediumGray));
    append(want, bevel(13, 27, 90, 110, kLightGray, kMediumGray));
    append(want, {kGray, rect(14, 91, 26, 109), kBlack});
    // Three grip lines, at the centre and 4 pixels to either side, each with a white line one
    // pixel above it.
    for (int y : {100, 96, 104}) append(want, line(13, y, 27, y));
    want.push_back(kWhite);
    for (int y : {101, 97, 105}) append(want, line(13, y, 27, y));
    // the low arrow, pointing down
    want.push_back(kDarkGray);
    append(want, outline(10, 0, 30, 20));
    append(want, bevel(11, 29, 1, 19, kWhite, kMediumGray));
    append(want, bevel(12, 28, 2, 18, kLightGray, kMediumGray));
    append(want, {kGray, rect(13, 3, 27, 17), kDarkGray});
    append(want, line(15, 14, 24, 14));
    append(want,
           {rect(16, 13, 23, 12), rect(17, 11, 22, 10), rect(18, 8, 21, 9), rect(19, 6, 20, 7)});
    // the high arrow, pointing up
    want.push_back(kDarkGray);
    append(want, outline(10, 180, 30, 200));
    append(want, bevel(11, 29, 181, 199, kWhite, kMediumGray));
    append(want, bevel(12, 28, 182, 198, kLightGray, kMediumGray));
    append(want, {kGray, rect(13, 183, 27, 197), kDarkGray});
    // Mirrors the low arrow about y 100, so row 14 there is row 186 here. Both glyphs are drawn
    // from the top row down, which puts the tip first here and last in the low arrow.
    append(want, {rect(19, 194, 20, 193), rect(18, 192, 21, 191), rect(17, 190, 22, 189),
                  rect(16, 188, 23, 187)});
    append(want, line(15, 186, 24, 186));
    // Compares the whole log, so an extra, missing or reordered call fails too.
    EXPECT_EQ(drawn(s), want);
}

TEST_F(SliderDrawTest, LitThumbHasBrighterRingsAndBands) {
    muiObject* s = muiNewVSlider(10, 0, 200, 100, 13);
    // Part code 2 is the thumb; 1 stands for the high arrow box and -1 for the low one.
    s->locate = 2;
    Log want = bevel(11, 29, 88, 112, kWhite, kDarkGray);
    append(want, bevel(12, 28, 89, 111, kWhite, kGray));
    append(want, bevel(13, 27, 90, 110, kWhite, kGray));
    append(want, {kLightGray, rect(14, 91, 26, 109), kDarkGray});
    for (int y : {100, 96, 104}) append(want, line(13, y, 27, y));
    append(want, {kWhite, rect(13, 101, 27, 102), rect(13, 105, 27, 106), rect(13, 98, 27, 97)});
    append(want, {kDarkGray});  // the arrows follow
    EXPECT_GE(find(drawn(s), want), 0);
}

TEST_F(SliderDrawTest, RestOutlineMarksWhereThePressBeganUntilTheRelease) {
    muiObject* s = muiNewVSlider(10, 0, 200, 100, 13);
    // A press on the track at 60 stores a grab of 0 and leaves the thumb at 100, so the drag
    // centres it on 150 while restPos keeps 100. The outline drawn there spans 87 to 113.
    muiHandleEvent(muiEventPress, 0, 20, 60);
    muiHandleEvent(muiEventDrag, 0, 20, 150);  // thumb to 150, rest stays 100
    // B = 87, T = 113
    Log want{kDarkGray};
    append(want, line(28, 113, 11, 113));
    want.push_back(kMediumGray);
    append(want, line(11, 113, 11, 87));
    want.push_back(kLightGray);
    append(want, line(12, 87, 29, 87));
    want.push_back(kGray);
    append(want, line(29, 87, 29, 113));
    want.push_back(kLightGray);
    append(want, strip({{28, 112}, {28, 88}, {12, 88}}));
    want.push_back(kDarkestGray);
    append(want, strip({{12, 88}, {12, 112}, {27, 112}}));
    want.push_back(kDarkGray);
    append(want, line(13, 111, 27, 111));
    want.push_back(kGray);
    append(want, strip({{27, 111}, {27, 89}, {13, 89}}));
    append(want, {kMediumGray, rect(13, 90, 26, 110)});
    append(want, {kDarkGray});
    append(want, outline(10, 137, 30, 163));  // then the thumb where it is now
    EXPECT_GE(find(drawn(s), want), 0);

    muiHandleEvent(muiEventRelease, 0, 20, 150);
    // The release moved restPos to 150, so an outline drawn now would start at the thumb's new
    // top, 150 + 13 = 163. Its first calls must not occur.
    EXPECT_EQ(find(drawn(s), {kDarkGray, "glBegin(GL_LINE_STRIP)", vertex(28, 163)}), -1);
}

TEST_F(SliderDrawTest, NoThumbWhenDisabledOrWithoutRoom) {
    muiObject* disabled = muiNewVSlider(10, 0, 200, 100, 13);
    disabled->enable = 0;
    // Differs from the thumb's place, which would bring up the outline on an enabled slider during
    // a drag.
    rec(disabled).restPos = 60;  // no rest outline either
    muiObject* shortOne = muiNewVSlider(40, 0, 65, 0, 13);
    for (muiObject* s : {disabled, shortOne}) {
        Log log = drawn(s);
        const int x = s->xmin;
        Log start{kDarkGray};
        append(start, outline(x, 20, x + 20, s->ymax - 20));
        append(start, bevel(x + 1, x + 19, 21, s->ymax - 21, kLightGray, kMediumGray));
        append(start, {kGray, rect(x + 2, 22, x + 18, s->ymax - 22), kDarkGray});
        append(start, outline(x, 0, x + 20, 20));  // straight on to the low arrow
        // The run must start the log and goes from the track straight to the low arrow's outline,
        // which leaves no place for a thumb in between.
        EXPECT_EQ(find(log, start), 0) << x;
    }
}

TEST_F(SliderDrawTest, DisabledArrowsAreFlatWithGreyGlyphs) {
    muiObject* s = muiNewVSlider(10, 0, 200, 100, 13);
    s->enable = 0;
    // Both codes name the low arrow, which would be lit and held on an enabled slider. Disabled,
    // it gets a single bevel and a face that starts one pixel further out, at 12 instead of 13.
    s->locate = -1;
    s->select = -1;
    Log want = outline(10, 0, 30, 20);
    append(want, bevel(11, 29, 1, 19, kLightGray, kMediumGray));
    append(want, {kGray, rect(12, 2, 28, 18), kMediumGray});
    append(want, line(15, 14, 24, 14));
    EXPECT_GE(find(drawn(s), want), 0);
}

TEST_F(SliderDrawTest, ArrowBoxLookFollowsLocateAndSelect) {
    struct Case {
        const char* name;
        int locate, select;
        Log low;  // the low box after its outline, up to the glyph colour
    };
    // Takes the two colours of the outer ring, the two of the inner ring and the face. The
    // geometry is the same for each look of an enabled arrow, so the colours are what the cases
    // vary.
    auto look = [](const std::string& a, const std::string& b, const std::string& c,
                   const std::string& d, const std::string& face) {
        Log out = bevel(11, 29, 1, 19, a, b);
        append(out, bevel(12, 28, 2, 18, c, d));
        append(out, {face, rect(13, 3, 27, 17), kDarkGray});
        return out;
    };
    // Locate lights a part and select holds it down, each by part code and independently. Holding
    // swaps the bevel's dark and light sides. Code 2 leaves the low box unlit, and code 1 in both
    // fields leaves it at its resting look.
    const Case cases[] = {
        {"lit and held", -1, -1, look(kMediumGray, kWhite, kGray, kWhite, kLightGray)},
        {"lit", -1, 0, look(kWhite, kMediumGray, kWhite, kGray, kLightGray)},
        {"held", 2, -1, look(kMediumGray, kLightGray, kMediumGray, kLightGray, kGray)},
        {"the other arrow", 1, 1, look(kWhite, kMediumGray, kLightGray, kMediumGray, kGray)},
    };
    muiObject* s = muiNewVSlider(10, 0, 200, 100, 0);
    s->enable = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s->locate = static_cast<int16_t>(c.locate);
        s->select = static_cast<int16_t>(c.select);
        Log want = outline(10, 0, 30, 20);
        append(want, c.low);
        EXPECT_GE(find(drawn(s), want), 0);
    }
    // The high box answers to part code 1.
    s->locate = 1;
    s->select = 0;
    Log high = outline(10, 180, 30, 200);
    append(high, bevel(11, 29, 181, 199, kWhite, kMediumGray));
    append(high, bevel(12, 28, 182, 198, kWhite, kGray));
    EXPECT_GE(find(drawn(s), high), 0);
}

// One rectangle covers the stretch between the arrow boxes, 20 to 180, in a single colour. The
// arrow boxes themselves are not painted over.
TEST_F(SliderDrawTest, InvisibleSliderOnlyErasesItsTrack) {
    muiObject* v = muiNewVSlider(10, 0, 200, 100, 13);
    muiObject* h = muiNewHSlider(0, 10, 200, 100, 13);
    v->visible = 0;
    h->visible = 0;
    EXPECT_EQ(drawn(v), (Log{kLightGray, rect(10, 20, 30, 180)}));
    EXPECT_EQ(drawn(h), (Log{kLightGray, rect(20, 10, 180, 30)}));
    // The arrow functions are called directly here, so they have to check for an invisible slider
    // themselves.
    glrec::clearCalls();
    muiDrawVSliderArrows(v);
    muiDrawHSliderArrows(h);
    EXPECT_TRUE(glrec::calls().empty());
}

// Checks pieces of the log rather than the whole. Each expected shape is a vertical one with x and
// y exchanged: rect(19, 194, 20, 193) of the high arrow becomes rect(194, 19, 193, 20). The low
// end is the left one.
TEST_F(SliderDrawTest, HorizontalSliderIsTheVerticalOneWithAxesExchanged) {
    muiObject* h = muiNewHSlider(0, 10, 200, 100, 13);
    Log enabled = drawn(h);
    Log track{kDarkGray};
    append(track, outline(20, 10, 180, 30));
    append(track, bevel(21, 179, 11, 29, kLightGray, kMediumGray));
    append(track, {kGray, rect(22, 12, 178, 28)});
    EXPECT_EQ(find(enabled, track), 0);
    Log thumb = outline(87, 10, 113, 30);
    append(thumb, bevel(88, 112, 11, 29, kWhite, kDarkGray));
    EXPECT_GE(find(enabled, thumb), 0);
    Log grip{kBlack};
    for (int x : {100, 96, 104}) append(grip, line(x, 13, x, 27));
    EXPECT_GE(find(enabled, grip), 0);

    // Drawn again disabled, so that the flat arrow boxes and medium grey glyphs are checked for
    // this orientation as well.
    h->enable = 0;
    Log disabled = drawn(h);
    Log high = outline(180, 10, 200, 30);
    append(high, bevel(181, 199, 11, 29, kLightGray, kMediumGray));
    append(high, {kGray, rect(182, 12, 198, 28), kMediumGray});
    append(high, {rect(194, 19, 193, 20), rect(192, 18, 191, 21), rect(190, 17, 189, 22),
                  rect(188, 16, 187, 23)});
    append(high, line(186, 15, 186, 24));
    EXPECT_GE(find(disabled, high), 0);
    Log low = outline(0, 10, 20, 30);
    append(low, bevel(1, 19, 11, 29, kLightGray, kMediumGray));
    append(low, {kGray, rect(2, 12, 18, 28), kMediumGray});
    append(low, line(14, 15, 14, 24));
    append(low, {rect(13, 16, 12, 23)});
    EXPECT_GE(find(disabled, low), 0);
}

}  // namespace

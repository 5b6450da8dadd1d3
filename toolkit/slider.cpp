// Vertical and horizontal sliders. Each routine is written once for a vertical slider and
// given an axis that says which box edges run along the slider and which across it.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "internal.h"

namespace {

constexpr int kArrowHeld = -10000;  // grab sentinel: every drag repeats the arrow step
constexpr int kArrow = 20;          // an arrow box's length along the slider
constexpr int kMinHalf = 13;        // the shortest thumb half there is, 0 aside

// The press under way, one per orientation.
MuiSliderDragState* const drags = muiState.sliderDrags;  // [0] horizontal, [1] vertical

// Which edges of the box run along the slider (low to high) and which across it. The
// drawing is told as for a vertical slider, in (across, along) pairs; point() turns a pair
// into window x and y.
struct Axis {
    int32_t muiObject::*low;
    int32_t muiObject::*high;
    int32_t muiObject::*side;     // where across offsets start
    int32_t muiObject::*sideEnd;  // side + 19
    bool vertical;
    MuiSliderDragState& drag;
};

const Axis vAxis{&muiObject::ymin, &muiObject::ymax, &muiObject::xmin, &muiObject::xmax, true,
                 drags[1]};
const Axis hAxis{&muiObject::xmin, &muiObject::xmax, &muiObject::ymin, &muiObject::ymax, false,
                 drags[0]};

MuiSliderRecord& recordOf(muiObject* slider) {
    return *static_cast<MuiSliderRecord*>(slider->object);
}

int low(const Axis& ax, const muiObject* s) { return s->*ax.low; }
int high(const Axis& ax, const muiObject* s) { return s->*ax.high; }
int side(const Axis& ax, const muiObject* s) { return s->*ax.side; }
int trackLength(const Axis& ax, const muiObject* s) { return high(ax, s) - low(ax, s) - 40; }

// ---------------------------------------------------------------- axis-mapped drawing

struct Point {
    int x, y;
};
Point point(const Axis& ax, int across, int along) {
    return ax.vertical ? Point{across, along} : Point{along, across};
}

void fillRect(const Axis& ax, int a1, int l1, int a2, int l2) {
    Point p = point(ax, a1, l1), q = point(ax, a2, l2);
    muiFillRect(p.x, p.y, q.x, q.y);
}

void rectOutline(const Axis& ax, int a1, int l1, int a2, int l2) {
    Point p = point(ax, a1, l1), q = point(ax, a2, l2);
    muiDrawRectOutline(p.x, p.y, q.x, q.y);
}

void eraseRect(const Axis& ax, int a1, int l1, int a2, int l2) {
    Point p = point(ax, a1, l1), q = point(ax, a2, l2);
    muiEraseRect(p.x, p.y, q.x, q.y);
}

// The first colour keeps the left and top edges in both orientations.
void bevel(const Axis& ax, int a1, int a2, int l1, int l2, muiColorFunc first,
           muiColorFunc second) {
    if (ax.vertical)
        muiDrawBevel(a1, a2, l1, l2, first, second);
    else
        muiDrawBevel(l1, l2, a1, a2, first, second);
}

struct Pair {
    int across, along;
};
void strip(const Axis& ax, std::initializer_list<Pair> pairs) {
    const Pair* it = pairs.begin();
    Point p = point(ax, it->across, it->along);
    muiBeginLineStrip(p.x, p.y);
    for (++it; it != pairs.end(); ++it) {
        p = point(ax, it->across, it->along);
        muiVertex(p.x, p.y);
    }
    muiEnd();
}

void line(const Axis& ax, int a1, int l1, int a2, int l2) { strip(ax, {{a1, l1}, {a2, l2}}); }

// ---------------------------------------------------------------- operations

muiObject* newSlider(const Axis& ax, muiObjectType type, int sideStart, int lowEnd, int highEnd,
                     int thumbCentre, int thumbHalf) {
    muiObject* s = muiNewKindObject(type);
    s->*ax.side = sideStart;
    s->*ax.sideEnd = sideStart + 19;
    s->*ax.low = lowEnd;
    s->*ax.high = highEnd;
    auto* rec = static_cast<MuiSliderRecord*>(std::calloc(1, sizeof(MuiSliderRecord)));
    s->object = rec;
    rec->thumbHalf = thumbHalf == 0 ? 0 : thumbHalf < kMinHalf ? kMinHalf : thumbHalf;
    rec->hasThumbRoom = highEnd - lowEnd + 1 > 66 ? 1 : 0;
    if (thumbCentre - rec->thumbHalf < lowEnd + kArrow)
        rec->thumbPos = lowEnd + kArrow + trackLength(ax, s) / 2;
    else
        rec->thumbPos = thumbCentre;
    rec->restPos = rec->thumbPos;
    rec->arrowStep = 1;
    return s;
}

// The thumb's place as a fraction of its travel; 0 when it has no travel at all.
double getValue(const Axis& ax, muiObject* s) {
    const MuiSliderRecord& r = recordOf(s);
    const double travel = static_cast<double>(high(ax, s) - low(ax, s)) - 2.0 * r.thumbHalf - 42.0;
    if (travel <= 0.0) return 0.0;
    return (static_cast<double>(r.thumbPos - low(ax, s)) - 1.0 - r.thumbHalf - 20.0) / travel;
}

void setValue(const Axis& ax, muiObject* s, float value) {
    MuiSliderRecord& r = recordOf(s);
    if (!(value >= 0.0f)) value = 0.0f;  // negative or not a number
    if (value > 1.0f) value = 1.0f;
    const int lo = low(ax, s), hi = high(ax, s);
    const float t = static_cast<float>(((hi - lo) - 2.0 * r.thumbHalf - 42.0) * value);
    r.thumbPos = static_cast<int>(lo + r.thumbHalf + static_cast<double>(t) + 21);
    // A margin of 20, not the handler's 21: these only act on a thumb longer than its travel.
    if (r.thumbPos + r.thumbHalf > hi - kArrow) r.thumbPos = hi - kArrow - r.thumbHalf;
    if (r.thumbPos - r.thumbHalf < lo + kArrow) r.thumbPos = lo + kArrow + r.thumbHalf;
    r.restPos = r.thumbPos;
}

void setThumbHalf(const Axis& ax, muiObject* s, int half) {
    MuiSliderRecord& r = recordOf(s);
    r.thumbHalf = half;
    if (half == 0) {
        s->enable = 0;
        return;
    }
    if (half < kMinHalf) {
        r.thumbHalf = kMinHalf;
        s->enable = 1;
        return;
    }
    const int length = trackLength(ax, s);
    if (length > 2LL * half) return;
    r.thumbHalf = length / 2;  // the thumb would fill the track
    s->enable = 0;
}

void setProportion(const Axis& ax, muiObject* s, double fraction, double top) {
    const int length = trackLength(ax, s);
    int size = 0;  // for a fraction that is not a number, or infinite on a track of 0
    if (fraction >= 1.0) {
        size = length + 1;
    } else {
        // The product is clamped, not the fraction: a fraction below -1 on a track of
        // a pixel or less still gives its own size, and no size overflows.
        const double product = fraction * length;
        if (!std::isnan(product))
            size = static_cast<int>(std::clamp(product, double{INT_MIN}, double{INT_MAX}));
    }
    s->enable = 1;
    setThumbHalf(ax, s, size / 2);
    setValue(ax, s, static_cast<float>(1.0 - top));
}

// ---------------------------------------------------------------- events

// Positions are worked out wide, so that an application's large step cannot overflow them.
using Wide = long long;

Wide clampLow(const Axis& ax, const muiObject* s, const MuiSliderRecord& r, Wide pos) {
    const Wide bound = low(ax, s) + kArrow + 1;
    return pos - r.thumbHalf < bound ? bound + r.thumbHalf : pos;
}

Wide clampHigh(const Axis& ax, const muiObject* s, const MuiSliderRecord& r, Wide pos) {
    const Wide bound = high(ax, s) - kArrow - 1;
    return pos + r.thumbHalf > bound ? bound - r.thumbHalf : pos;
}

int press(const Axis& ax, muiObject* s, int event, int at) {
    MuiSliderRecord& r = recordOf(s);
    MuiSliderDragState& d = ax.drag;
    const int lo = low(ax, s), hi = high(ax, s);
    const bool inside = lo <= at && at <= hi;
    if (inside && (at < lo + kArrow || at > hi - kArrow)) {
        d.grab = kArrowHeld;
        Wide pos;
        if (at < lo + kArrow) {  // the low arrow wins where the two overlap
            pos = Wide{r.thumbPos} - r.arrowStep;
            d.mode = muiResultSliderStepDown;
        } else {
            pos = Wide{r.thumbPos} + r.arrowStep;
            d.mode = muiResultSliderStepUp;
        }
        if (event == muiEventClick) {
            s->select = 0;
            d.mode = muiResultSliderRelease;
        }
        r.thumbPos = static_cast<int>(clampHigh(ax, s, r, clampLow(ax, s, r, pos)));
        return d.mode;
    }
    if (inside) d.mode = muiResultSliderThumb;
    r.restPos = r.thumbPos;
    const bool onThumb = r.thumbPos - r.thumbHalf <= at && at <= r.thumbPos + r.thumbHalf;
    d.grab = onThumb ? r.thumbPos - at : 0;
    return d.mode;
}

int drag(const Axis& ax, muiObject* s, int at) {
    MuiSliderRecord& r = recordOf(s);
    MuiSliderDragState& d = ax.drag;
    if (d.grab == kArrowHeld) {
        if (d.mode == muiResultSliderStepDown)
            r.thumbPos = static_cast<int>(clampLow(ax, s, r, Wide{r.thumbPos} - r.arrowStep));
        else
            r.thumbPos = static_cast<int>(clampHigh(ax, s, r, Wide{r.thumbPos} + r.arrowStep));
    } else {
        r.thumbPos = static_cast<int>(clampHigh(ax, s, r, clampLow(ax, s, r, Wide{at} + d.grab)));
    }
    return d.mode;
}

int handle(const Axis& ax, muiObject* s, int event, int key, int x, int y) {
    if (!s->enable || !s->visible) return muiResultNone;
    const int at = ax.vertical ? y : x;
    switch (event) {
        case muiEventRelease:
            if (key == 0) {
                recordOf(s).restPos = recordOf(s).thumbPos;
                s->select = 0;
                return muiResultSliderRelease;
            }
            return press(ax, s, event, at);  // only an application's own event has a key
        case muiEventPress:
        case muiEventClick: return press(ax, s, event, at);
        case muiEventDrag: return drag(ax, s, at);
        default: return ax.drag.mode;
    }
}

// ---------------------------------------------------------------- drawing

// The rest outline: a sunken hollow where the thumb stood when the press began. Each
// point is (across offset, along offset from the bottom B or the top T of the hollow).
struct RestPoint {
    int across;
    bool fromTop;
    int along;
};
struct RestStroke {
    muiColorFunc color;
    int count;
    RestPoint points[3];
};
const RestStroke kRestOutline[] = {
    {muiDarkGray, 2, {{18, true, 0}, {1, true, 0}}},
    {muiMediumGray, 2, {{1, true, 0}, {1, false, 0}}},
    {muiLightGray, 2, {{2, false, 0}, {19, false, 0}}},
    {muiGray, 2, {{19, false, 0}, {19, true, 0}}},
    {muiLightGray, 3, {{18, true, -1}, {18, false, 1}, {2, false, 1}}},
    {muiDarkestGray, 3, {{2, false, 1}, {2, true, -1}, {17, true, -1}}},
    {muiDarkGray, 2, {{3, true, -2}, {17, true, -2}}},
    {muiGray, 3, {{17, true, -2}, {17, false, 2}, {3, false, 2}}},
};

void drawRestOutline(const Axis& ax, muiObject* s, int bottom, int top) {
    const int x = side(ax, s);
    for (const RestStroke& stroke : kRestOutline) {
        stroke.color();
        auto at = [&](const RestPoint& p) {
            return point(ax, x + p.across, (p.fromTop ? top : bottom) + p.along);
        };
        Point p = at(stroke.points[0]);
        muiBeginLineStrip(p.x, p.y);
        for (int i = 1; i < stroke.count; ++i) {
            p = at(stroke.points[i]);
            muiVertex(p.x, p.y);
        }
        muiEnd();
    }
    muiMediumGray();
    fillRect(ax, x + 3, bottom + 3, x + 16, top - 3);
}

void drawThumb(const Axis& ax, muiObject* s, int p, int h) {
    const int x = side(ax, s);
    const int bottom = p - h, top = p + h;
    const bool lit = s->locate == 2;
    muiDarkGray();
    rectOutline(ax, x, bottom, x + 20, top);
    bevel(ax, x + 1, x + 19, bottom + 1, top - 1, muiWhite, muiDarkGray);
    const muiColorFunc first = lit ? muiWhite : muiLightGray;
    const muiColorFunc second = lit ? muiGray : muiMediumGray;
    for (int k = 2; k <= 3; ++k) bevel(ax, x + k, x + 20 - k, bottom + k, top - k, first, second);
    (lit ? muiLightGray : muiGray)();
    fillRect(ax, x + 4, bottom + 4, x + 16, top - 4);
    (lit ? muiDarkGray : muiBlack)();
    for (int dy : {0, -4, 4}) line(ax, x + 3, p + dy, x + 17, p + dy);
    muiWhite();
    if (lit) {
        const int bands[][2] = {{1, 2}, {5, 6}, {-2, -3}};
        for (const auto& b : bands) fillRect(ax, x + 3, p + b[0], x + 17, p + b[1]);
    } else {
        for (int dy : {1, -3, 5}) line(ax, x + 3, p + dy, x + 17, p + dy);
    }
}

void drawTrack(const Axis& ax, muiObject* s) {
    const int x = side(ax, s), lo = low(ax, s), hi = high(ax, s);
    if (!s->visible) {
        eraseRect(ax, x, lo + 20, x + 20, hi - 20);
        return;
    }
    muiDarkGray();
    rectOutline(ax, x, lo + 20, x + 20, hi - 20);
    bevel(ax, x + 1, x + 19, lo + 21, hi - 21, muiLightGray, muiMediumGray);
    muiGray();
    fillRect(ax, x + 2, lo + 22, x + 18, hi - 22);
    const MuiSliderRecord& r = recordOf(s);
    if (r.hasThumbRoom == 1) {
        if (r.restPos != r.thumbPos && s->enable)
            drawRestOutline(ax, s, r.restPos - r.thumbHalf, r.restPos + r.thumbHalf);
        if (s->enable) drawThumb(ax, s, r.thumbPos, r.thumbHalf);
    }
}

// An arrow box's look: ring 1, ring 2 (none when its first colour is null), and the face.
struct ArrowLook {
    muiColorFunc ring1First, ring1Second, ring2First, ring2Second, face;
    int faceInset;
};
// clang-format off
const ArrowLook kArrowDisabled = {muiLightGray, muiMediumGray, nullptr, nullptr, muiGray, 2};
const ArrowLook kArrowPressedLit = {muiMediumGray, muiWhite, muiGray, muiWhite, muiLightGray, 3};
const ArrowLook kArrowLit = {muiWhite, muiMediumGray, muiWhite, muiGray, muiLightGray, 3};
const ArrowLook kArrowPressed = {muiMediumGray, muiLightGray, muiMediumGray,
                                 muiLightGray,  muiGray,      3};
const ArrowLook kArrowNormal = {muiWhite, muiMediumGray, muiLightGray, muiMediumGray, muiGray, 3};
// clang-format on

// A glyph stroke: a line from (a1, l1) to (a2, l2), or the rectangle with those corners.
struct GlyphStroke {
    bool isLine;
    int a1, l1, a2, l2;
};
const GlyphStroke kDownGlyph[] = {
    {true, 5, 14, 14, 14}, {false, 6, 13, 13, 12}, {false, 7, 11, 12, 10},
    {false, 8, 8, 11, 9},  {false, 9, 6, 10, 7},
};
const GlyphStroke kUpGlyph[] = {
    {false, 9, 14, 10, 13}, {false, 8, 12, 11, 11}, {false, 7, 10, 12, 9},
    {false, 6, 8, 13, 7},   {true, 5, 6, 14, 6},
};

void drawArrow(const Axis& ax, muiObject* s, int x0, int y0, int part,
               const GlyphStroke (&glyph)[5]) {
    muiDarkGray();
    rectOutline(ax, x0, y0, x0 + 20, y0 + 20);
    const bool lit = s->locate == part, held = s->select == part;
    const ArrowLook& look = !s->enable    ? kArrowDisabled
                            : lit && held ? kArrowPressedLit
                            : lit         ? kArrowLit
                            : held        ? kArrowPressed
                                          : kArrowNormal;
    bevel(ax, x0 + 1, x0 + 19, y0 + 1, y0 + 19, look.ring1First, look.ring1Second);
    if (look.ring2First)
        bevel(ax, x0 + 2, x0 + 18, y0 + 2, y0 + 18, look.ring2First, look.ring2Second);
    look.face();
    const int in = look.faceInset;
    fillRect(ax, x0 + in, y0 + in, x0 + 20 - in, y0 + 20 - in);
    (s->enable ? muiDarkGray : muiMediumGray)();
    for (const GlyphStroke& g : glyph) {
        if (g.isLine)
            line(ax, x0 + g.a1, y0 + g.l1, x0 + g.a2, y0 + g.l2);
        else
            fillRect(ax, x0 + g.a1, y0 + g.l1, x0 + g.a2, y0 + g.l2);
    }
}

void drawArrows(const Axis& ax, muiObject* s) {
    if (!s->visible) return;
    drawArrow(ax, s, side(ax, s), low(ax, s), -1, kDownGlyph);
    drawArrow(ax, s, side(ax, s), high(ax, s) - kArrow, 1, kUpGlyph);
}

void setStep(const Axis&, muiObject* s, int step) { recordOf(s).arrowStep = step; }

void drawSlider(const Axis& ax, muiObject* s) {
    drawTrack(ax, s);
    drawArrows(ax, s);
}

// The axis of an operation of one orientation, once the slider is checked to be of it.
const Axis& vertical(muiObject* s, const char* operation) {
    muiCheckKind(s, muiKindsVSlider, operation);
    return vAxis;
}
const Axis& horizontal(muiObject* s, const char* operation) {
    muiCheckKind(s, muiKindsHSlider, operation);
    return hAxis;
}

}  // namespace

muiObject* muiNewVSlider(int xmin, int ymin, int ymax, int thumbCentre, int thumbHalf) {
    return newSlider(vAxis, muiVSlider, xmin, ymin, ymax, thumbCentre, thumbHalf);
}
muiObject* muiNewHSlider(int xmin, int ymin, int xmax, int thumbCentre, int thumbHalf) {
    return newSlider(hAxis, muiHSlider, ymin, xmin, xmax, thumbCentre, thumbHalf);
}

double muiGetVSliderValue(muiObject* slider) {
    return getValue(vertical(slider, "muiGetVSliderValue"), slider);
}
double muiGetHSliderValue(muiObject* slider) {
    return getValue(horizontal(slider, "muiGetHSliderValue"), slider);
}
void muiSetVSliderValue(muiObject* slider, float value) {
    setValue(vertical(slider, "muiSetVSliderValue"), slider, value);
}
void muiSetHSliderValue(muiObject* slider, float value) {
    setValue(horizontal(slider, "muiSetHSliderValue"), slider, value);
}
void muiSetVSliderThumbHalf(muiObject* slider, int half) {
    setThumbHalf(vertical(slider, "muiSetVSliderThumbHalf"), slider, half);
}
void muiSetHSliderThumbHalf(muiObject* slider, int half) {
    setThumbHalf(horizontal(slider, "muiSetHSliderThumbHalf"), slider, half);
}
void muiSetVSliderStep(muiObject* slider, int step) {
    setStep(vertical(slider, "muiSetVSliderStep"), slider, step);
}
void muiSetHSliderStep(muiObject* slider, int step) {
    setStep(horizontal(slider, "muiSetHSliderStep"), slider, step);
}
void muiSetVSliderProportion(muiObject* slider, double fraction, double top) {
    setProportion(vertical(slider, "muiSetVSliderProportion"), slider, fraction, top);
}
void muiSetHSliderProportion(muiObject* slider, double fraction, double top) {
    setProportion(horizontal(slider, "muiSetHSliderProportion"), slider, fraction, top);
}

int vsliderhandler(muiObject* slider, int event, int key, int x, int y) {
    return handle(vertical(slider, "vsliderhandler"), slider, event, key, x, y);
}
int hsliderhandler(muiObject* slider, int event, int key, int x, int y) {
    return handle(horizontal(slider, "hsliderhandler"), slider, event, key, x, y);
}

void muiDrawVSlider(muiObject* slider) { drawSlider(vertical(slider, "muiDrawVSlider"), slider); }
void muiDrawHSlider(muiObject* slider) { drawSlider(horizontal(slider, "muiDrawHSlider"), slider); }
void muiDrawVSliderArrows(muiObject* slider) {
    drawArrows(vertical(slider, "muiDrawVSliderArrows"), slider);
}
void muiDrawHSliderArrows(muiObject* slider) {
    drawArrows(horizontal(slider, "muiDrawHSliderArrows"), slider);
}

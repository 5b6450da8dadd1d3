// Radio buttons, the diamond (kind 6) and the tiny square (kind 7): their rings, the group
// step that buttonhandler takes, and their drawing from small vertex tables.
#include <cstdint>

#include "internal.h"

namespace {

MuiButtonRecord* recordOf(muiObject* button) {
    return static_cast<MuiButtonRecord*>(button->object);
}

bool isRadio(const muiObject* obj) { return obj && muiIsKind(obj, muiKindsRadio); }

// Turns off every member of the button's ring but the button itself.
void turnOffRestOfRing(muiObject* button) {
    MuiButtonRecord* own = recordOf(button);
    if (!own->ringNext) return;
    for (MuiButtonRecord* r = own->ringNext; r != own; r = r->ringNext) r->owner->active = 0;
}

// ---------------------------------------------------------------- vertex tables

struct Offset {
    int8_t dx, dy;
};

// One polygon or line strip of a look, its vertices as offsets from the box's corner.
// A null colour stands for the face colour, which depends on the highlight.
struct Shape {
    bool polygon;
    muiColorFunc color;
    uint8_t count;
    Offset points[8];
};

void drawShape(const muiObject* obj, const Shape& s, muiColorFunc face) {
    (s.color ? s.color : face)();
    const int x = obj->xmin, y = obj->ymin;
    if (s.polygon)
        muiBeginPolygon(x + s.points[0].dx, y + s.points[0].dy);
    else
        muiBeginLineStrip(x + s.points[0].dx, y + s.points[0].dy);
    for (int i = 1; i < s.count; ++i) muiVertex(x + s.points[i].dx, y + s.points[i].dy);
    muiEnd();
}

template <std::size_t N>
void drawShapes(const muiObject* obj, const Shape (&shapes)[N], muiColorFunc face = nullptr) {
    for (const Shape& s : shapes) drawShape(obj, s, face);
}

constexpr muiColorFunc kFace = nullptr;

// clang-format off
const Shape kRaised[] = {
    {true, muiDarkGray, 8,
     {{0, 10}, {0, 13}, {10, 23}, {13, 23}, {23, 13}, {23, 10}, {13, 0}, {10, 0}}},
    {true, kFace, 8, {{1, 11}, {1, 13}, {10, 22}, {13, 22}, {22, 13}, {22, 11}, {13, 2}, {10, 2}}},
    {false, muiWhite, 4, {{1, 12}, {11, 22}, {12, 22}, {22, 12}}},
};
const Shape kRaisedLit = {false, muiWhite, 4, {{1, 13}, {10, 22}, {13, 22}, {22, 13}}};

const Shape kSunken[] = {
    {false, muiDarkGray, 4, {{0, 13}, {10, 23}, {13, 23}, {23, 13}}},
    {false, muiDarkGray, 4, {{0, 12}, {10, 22}, {13, 22}, {23, 12}}},
    {false, muiGray, 4, {{1, 12}, {11, 22}, {12, 22}, {22, 12}}},
    {false, muiWhite, 4, {{2, 12}, {11, 21}, {12, 21}, {21, 12}}},
    {false, muiWhite, 4, {{3, 12}, {11, 20}, {12, 20}, {20, 12}}},
    {true, kFace, 6, {{4, 12}, {11, 19}, {12, 19}, {19, 12}, {12, 5}, {11, 5}}},
    {false, muiGray, 4, {{3, 11}, {11, 3}, {12, 3}, {20, 11}}},
    {false, muiGray, 4, {{4, 11}, {11, 4}, {12, 4}, {19, 11}}},
    {false, muiBlack, 4, {{2, 11}, {11, 2}, {12, 2}, {21, 11}}},
    {false, muiWhite, 4, {{0, 10}, {10, 0}, {13, 0}, {23, 10}}},
    {false, muiWhite, 4, {{0, 11}, {10, 1}, {13, 1}, {23, 11}}},
    {false, muiWhite, 4, {{1, 11}, {10, 2}, {13, 2}, {22, 11}}},
};

// A triangle pointing right, its base on dx = 12.
const Shape kMark[] = {
    {true, muiLavender, 4, {{12, 18}, {17, 13}, {15, 13}, {12, 16}}},
    {true, muiBlue, 4, {{12, 15}, {14, 13}, {14, 12}, {12, 10}}},
    {true, muiBlack, 5, {{12, 9}, {15, 12}, {17, 12}, {13, 8}, {12, 8}}},
    {false, muiDarkGray, 2, {{13, 7}, {18, 12}}},
};

const Shape kDisabled[] = {
    {true, muiDarkGray, 8,
     {{0, 10}, {0, 13}, {10, 23}, {13, 23}, {23, 13}, {23, 10}, {13, 0}, {10, 0}}},
    {true, muiGray, 8,
     {{1, 10}, {1, 13}, {10, 22}, {13, 22}, {22, 13}, {22, 10}, {13, 1}, {10, 1}}},
};
const Shape kDisabledMark[] = {
    {true, muiLavender, 5, {{12, 18}, {17, 13}, {17, 12}, {13, 8}, {12, 8}}},
    {false, muiBlack, 2, {{13, 7}, {18, 12}}},
};

// The tiny button's setting around the gem: a black upper and a grey lower half.
const Shape kTinySetting[] = {
    {true, muiBlack, 5, {{4, 7}, {4, 8}, {8, 12}, {9, 12}, {13, 8}}},
    {true, muiGray, 4, {{13, 7}, {9, 3}, {8, 3}, {5, 6}}},
};
const Shape kTinyGem = {
    true, kFace, 8, {{5, 7}, {5, 8}, {8, 11}, {9, 11}, {12, 8}, {12, 7}, {9, 4}, {8, 4}}};

// clang-format on

// The tiny button held down under the pointer: three rings on its box.
const MuiRing kTinyPressedRings[] = {
    {muiBlack, muiWhite},
    {muiDarkGray, muiBlack},
    {muiWhite, muiMediumGray},
};

// Gem colours by [enabled and highlighted, enabled, disabled][on].
const muiColorFunc kGemColors[3][2] = {
    {muiTeal, muiYellow},
    {muiSlate, muiYellow},
    {muiMediumGray, muiPaleCyan},
};

}  // namespace

muiObject* muiNewRadioButton(int xmin, int ymin) {
    return muiNewButtonObject(muiRadioButton, xmin, xmin + 23, ymin, ymin + 23);
}

muiObject* muiNewTinyRadioButton(int xmin, int ymin) {
    return muiNewButtonObject(muiTinyRadioButton, xmin, xmin + 15, ymin, ymin + 15);
}

void muiLinkButtons(muiObject* a, muiObject* b) {
    muiCheckObject(a, "muiLinkButtons");
    muiCheckObject(b, "muiLinkButtons");
    if (!isRadio(a) || !isRadio(b) || a->type != b->type)
        muiError("muiLinkButtons: attempt to link non radio buttons");
    MuiButtonRecord* p = recordOf(a);
    MuiButtonRecord* q = recordOf(b);
    if (!p->ringNext && !q->ringNext) {
        p->ringNext = q;  // a ring of two, or of one when a is b
        q->ringNext = p;
    } else if (!p->ringNext) {
        p->ringNext = q->ringNext;  // a joins b's ring right after b
        q->ringNext = p;
    } else if (!q->ringNext) {
        q->ringNext = p->ringNext;  // b joins a's ring right after a
        p->ringNext = q;
    } else {
        // Joins two rings into one, or splits a shared ring between a and b.
        MuiButtonRecord* t = p->ringNext;
        p->ringNext = q->ringNext;
        q->ringNext = t;
    }
}

void muiLeaveRadioRing(muiObject* button) {
    MuiButtonRecord* own = recordOf(button);
    if (!own->ringNext) return;
    MuiButtonRecord* before = own->ringNext;
    while (before->ringNext != own) before = before->ringNext;
    // The rest stays one ring; a member left alone is a ring of one, as after a split.
    if (before != own) before->ringNext = own->ringNext;
    own->ringNext = nullptr;
}

void muiResetRadioGroup(muiObject* button) {
    muiCheckKind(button, muiKindsRadio, "muiResetRadioGroup");
    button->active = 0;
    turnOffRestOfRing(button);
}

void muiRadioGroupStep(muiObject* button) {
    button->active = 1;
    turnOffRestOfRing(button);
}

void muiDrawRadioButton(muiObject* button) {
    muiCheckKind(button, muiKindsDiamondRadio, "muiDrawRadioButton");
    if (!button->visible) return;
    if (!button->enable) {
        drawShapes(button, kDisabled);
        if (button->active) drawShapes(button, kDisabledMark);
    } else {
        const bool lit = button->locate != 0;
        const bool pressed = lit && button->select != 0;
        const bool sunken = (button->active != 0) != pressed;
        const muiColorFunc face = lit ? muiLightGray : muiGray;
        if (sunken) {
            drawShapes(button, kSunken, face);
        } else {
            drawShapes(button, kRaised, face);
            if (lit) drawShape(button, kRaisedLit, face);
        }
        if (button->active) drawShapes(button, kMark);
    }
    muiDrawRadioLabel(button);
}

void muiDrawTinyRadioButton(muiObject* button) {
    muiCheckKind(button, muiKindsTinyRadio, "muiDrawTinyRadioButton");
    if (!button->visible) {
        muiEraseRect(button->xmin, button->ymin, button->xmax, button->ymax);
        return;
    }
    const int x = button->xmin, y = button->ymin;
    const bool enabled = button->enable != 0;
    const bool lit = button->locate != 0;
    if (enabled && lit && button->select) {
        muiDrawRings(kTinyPressedRings, 3, x, x + 15, y, y + 15);
        muiLightGray();
        muiFillRect(x + 3, y + 3, x + 12, y + 12);
    } else {
        (enabled && lit ? muiWhite : muiBackground)();
        muiFillRect(x, y, x + 15, y + 15);
    }
    drawShapes(button, kTinySetting);
    const int row = !enabled ? 2 : lit ? 0 : 1;
    drawShape(button, kTinyGem, kGemColors[row][button->active != 0]);
    muiDrawRadioLabel(button);
}

void muiDrawRadioLabel(muiObject* button) {
    muiCheckKind(button, muiKindsRadio, "muiDrawRadioLabel");
    (button->enable ? muiBlack : muiDarkGray)();
    if (button->type == muiTinyRadioButton)
        muiSetRasterPos(button->xmin + 19, button->ymin + 4);
    else
        muiSetRasterPos(button->xmin + 30, button->ymin + 8);
    muiDrawString(recordOf(button)->label, 2);
}

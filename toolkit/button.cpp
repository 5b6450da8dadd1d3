// Push buttons: the record shared with the radio kinds, the three looks, and
// buttonhandler, which the radio kinds use too.
#include <cstdlib>

#include <GL/freeglut.h>

#include "internal.h"

namespace {

// Ring k is drawn on the box inset by k; the face fills (xmin + faceLow, ymin + faceLow,
// xmax - faceHigh, ymax - faceHigh).
struct Look {
    MuiRing rings[5];
    int ringCount;
    muiColorFunc face;
    int faceLow;
    int faceHigh;
};

const Look kNormal = {{{muiDarkGray, muiDarkestGray},
                       {muiWhite, muiDarkGray},
                       {muiLightGray, muiMediumGray},
                       {muiLightGray, muiMediumGray}},
                      4,
                      muiGray,
                      4,
                      3};
const Look kHighlighted = {{{muiDarkGray, muiDarkestGray},
                            {muiWhite, muiDarkGray},
                            {muiWhite, muiGray},
                            {muiWhite, muiGray}},
                           4,
                           muiLightGray,
                           4,
                           3};
const Look kPressed = {{{muiDarkestGray, muiWhite},
                        {muiDarkGray, muiWhite},
                        {muiGray, muiBlack},
                        {muiWhite, muiGray},
                        {muiWhite, muiLightGray}},
                       5,
                       muiLightGray,
                       5,
                       4};

// A button held down while the pointer is away from it looks normal.
const Look& lookOf(const muiObject* button) {
    if (!button->locate) return kNormal;
    return button->select ? kPressed : kHighlighted;
}

MuiButtonRecord* recordOf(muiObject* button) {
    return static_cast<MuiButtonRecord*>(button->object);
}

}  // namespace

muiObject* muiNewButtonObject(muiObjectType type, int xmin, int xmax, int ymin, int ymax) {
    muiObject* button = muiNewKindObject(type);
    button->xmin = xmin;
    button->xmax = xmax;
    button->ymin = ymin;
    button->ymax = ymax;
    auto* record = static_cast<MuiButtonRecord*>(std::calloc(1, sizeof(MuiButtonRecord)));
    record->owner = button;  // ringNext stays null: in no ring
    button->object = record;
    return button;
}

muiObject* muiNewButton(int xmin, int xmax, int ymin, int ymax) {
    return muiNewButtonObject(muiButton, xmin, xmax, ymin, ymax);
}

void muiSetButtonLabel(muiObject* button, const char* text) {
    muiCheckKind(button, muiKindsButton, "muiSetButtonLabel");
    MuiButtonRecord* record = recordOf(button);
    muiCopyText(record->label, sizeof record->label, text);
}

int muiStringWidth(const char* text) {
    // Measured with the same unsigned character codes that muiDrawString passes.
    int width = 0;
    if (!text) return 0;
    for (const char* p = text; *p; ++p)
        width += glutBitmapWidth(GLUT_BITMAP_HELVETICA_12, static_cast<unsigned char>(*p));
    return width;
}

void muiDrawButton(muiObject* button) {
    muiCheckKind(button, muiKindsPushButton, "muiDrawButton");
    const Look& look = lookOf(button);
    muiDrawRings(look.rings, look.ringCount, button->xmin, button->xmax, button->ymin,
                 button->ymax);
    look.face();
    muiFillRect(button->xmin + look.faceLow, button->ymin + look.faceLow,
                button->xmax - look.faceHigh, button->ymax - look.faceHigh);

    // The text is not clipped: a text wider than the button runs past both edges, centred.
    const char* label = recordOf(button)->label;
    muiBlack();
    muiSetRasterPos(button->xmin + 1 + (button->xmax - button->xmin - muiStringWidth(label)) / 2,
                    button->ymin + 9);
    muiDrawString(label, 2);
}

int buttonhandler(muiObject* button, int event, int, int, int) {
    muiCheckKind(button, muiKindsButton, "buttonhandler");
    MuiDispatchState& d = muiState.dispatch;
    switch (event) {
        case muiEventDrag: return muiResultNone;

        case muiEventLocate:
            if (button != d.locatedObject) {
                if (d.locatedObject) {
                    d.locatedObject->locate = 0;
                    muiDrawObject(d.locatedObject);
                }
                button->locate = 1;
                muiDrawObject(button);
                d.locatedObject = button;
            }
            return muiResultNone;

        case muiEventPress:
            button->select = 1;
            button->locate = 1;
            d.locatedObject = button;
            d.selectedObject = button;
            muiDrawObject(button);
            return muiResultNone;

        case muiEventRelease:
            if (button == d.selectedObject) {
                if (muiIsKind(button, muiKindsRadio)) muiRadioGroupStep(button);
                button->select = 0;
                muiDrawObject(button);
                return muiResultButtonPress;
            }
            // Released over a button other than the one pressed: the pressed one goes back
            // to normal but stays recorded.
            if (d.selectedObject) {
                d.selectedObject->select = 0;
                d.selectedObject->locate = 0;
                muiDrawObject(d.selectedObject);
            }
            button->locate = 1;
            d.locatedObject = button;
            muiDrawObject(button);
            return muiResultNone;

        case muiEventClick:
        case muiEventMiddlePress:
            button->select = 0;
            button->locate = 1;
            d.locatedObject = button;
            muiDrawObject(button);
            return muiResultButtonPress;

        case muiEventKey: return muiResultNone;

        default: muiError("buttonhandler: wacko event");
    }
}

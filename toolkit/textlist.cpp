// The text list: lines of borrowed strings 17 pixels apart, one of them picked
// by row, drawn in a sunken frame with the picked string on a white band.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "internal.h"

namespace {

constexpr int kLineHeight = 17;
constexpr int kFrameHeight = 7;  // frame and margin above and below the lines

MuiTextListRecord* record(muiObject* list) { return static_cast<MuiTextListRecord*>(list->object); }

// The string index under a pointer y. Rows are counted from the bottom and start
// three pixels above ymin, so the top border rows give top - 1; the caller's
// strings decide whether the index means anything.
int pickedIndex(muiObject* list, int y) {
    const MuiTextListRecord* r = record(list);
    int k = (y - list->ymin - 3) / kLineHeight;
    return r->top + r->lines - 1 - k;
}

// The entries before the null one; none for no array.
int countStrings(char* const* strings) {
    int n = 0;
    if (strings)
        while (strings[n]) ++n;
    return n;
}

// Line i counted from the highest one.
int baseline(muiObject* list, int i) {
    return list->ymin + 10 + kLineHeight * (record(list)->lines - 1 - i);
}

const MuiRing kFrame[] = {
    {muiMediumGray, muiWhite},
    {muiDarkGray, muiLightGray},
    {muiDarkestGray, muiDarkGray},
    {muiLightGray, muiMediumGray},
};

}  // namespace

muiObject* muiNewTextList(int xmin, int ymin, int xmax, int lines) {
    muiObject* list = muiNewKindObject(muiTextList);
    list->xmin = xmin;
    list->ymin = ymin;
    list->xmax = xmax;
    auto* r = static_cast<MuiTextListRecord*>(std::calloc(1, sizeof(MuiTextListRecord)));
    r->lines = lines;
    r->selected = -1;
    list->ymax = ymin + kLineHeight * lines + kFrameHeight;
    list->object = r;
    return list;
}

void muiSetTextListStrings(muiObject* list, char** strings) {
    muiCheckKind(list, muiKindsTextList, "muiSetTextListStrings");
    MuiTextListRecord* r = record(list);
    r->strings = strings;
    r->count = countStrings(strings);
    r->top = 0;
    r->selected = 0;
}

void muiUpdateTextListStrings(muiObject* list, char** strings) {
    muiCheckKind(list, muiKindsTextList, "muiUpdateTextListStrings");
    MuiTextListRecord* r = record(list);
    r->strings = strings;
    r->count = countStrings(strings);
    // The drawing reads from top on until the null entry, which stands at count.
    r->top = std::min(r->top, r->count);
}

void muiSetTextListSelection(muiObject* list, int index) {
    muiCheckKind(list, muiKindsTextList, "muiSetTextListSelection");
    MuiTextListRecord* r = record(list);
    r->selected = index >= 0 && index < r->count ? index : -1;
}

int muiGetTextListSelection(muiObject* list) {
    muiCheckKind(list, muiKindsTextList, "muiGetTextListSelection");
    return record(list)->selected;
}

void muiSetTextListTop(muiObject* list, int index) {
    muiCheckKind(list, muiKindsTextList, "muiSetTextListTop");
    MuiTextListRecord* r = record(list);
    if (index >= r->count) index = r->count - 1;
    if (index < 0) index = 0;
    r->top = index;
}

void muiSetTextListTopFraction(muiObject* list, float fraction) {
    muiCheckKind(list, muiKindsTextList, "muiSetTextListTopFraction");
    MuiTextListRecord* r = record(list);
    if (r->count <= r->lines) {
        r->top = 0;
        return;
    }
    // 1 is the first string. A fraction outside 0 to 1 would scroll outside the
    // array, so it is held to the nearer end; one that is not a number shows the start.
    double f = std::isnan(fraction) ? 1.0 : static_cast<double>(fraction);
    if (f < 0.0) f = 0.0;
    if (f > 1.0) f = 1.0;
    double top = (1.0 - f) * (static_cast<double>(r->count) - r->lines + 1);
    // With fewer than two lines, 0 would reach past the terminating entry.
    if (top > r->count) top = r->count;
    r->top = static_cast<int>(top);
}

int muiTextListHandler(muiObject* list, int event, int, int, int y) {
    muiCheckKind(list, muiKindsTextList, "muiTextListHandler");
    MuiTextListRecord* r = record(list);
    switch (event) {
        case muiEventDrag:
        case muiEventPress: r->selected = pickedIndex(list, y); return muiResultNone;
        case muiEventRelease: r->selected = pickedIndex(list, y); return muiResultTextListRelease;
        case muiEventMiddlePress:
            r->selected = pickedIndex(list, y);
            return muiResultTextListConfirm;
        case muiEventLocate:
        case muiEventClick:
        case muiEventKey:
        default: return muiResultNone;
    }
}

void muiDrawTextList(muiObject* list) {
    muiCheckKind(list, muiKindsTextList, "muiDrawTextList");
    if (list->visible == 0) return;
    const MuiTextListRecord* r = record(list);
    const int xmin = list->xmin, xmax = list->xmax, ymin = list->ymin, ymax = list->ymax;

    muiDrawRings(kFrame, 4, xmin, xmax, ymin, ymax);
    muiGray();
    muiFillRect(xmin + 4, ymin + 4, xmax - 4, ymax - 4);

    // The clip cuts long strings short of the frame and keeps the band inside it.
    muiSetClip(xmin + 7, ymin + 3, xmax - xmin - 14, ymax - ymin - 8);
    if (r->strings) {
        // The strings are read afresh at every redraw: the application writes into them.
        for (int i = 0; i < r->lines && r->strings[r->top + i]; ++i) {
            const char* s = r->strings[r->top + i];
            const int y = baseline(list, i);
            if (r->top + i == r->selected) {
                // The band counts 9 pixels a character whatever the glyphs' widths.
                const int n = static_cast<int>(std::strlen(s));
                muiWhite();
                muiFillRect(xmin + 8, y - 5, xmin + 15 + 9 * n, y + 9);
            }
            muiBlack();
            muiSetRasterPos(xmin + 12, y);
            muiDrawString(s, 2);
        }
    }
    muiBlack();
    muiClearClip();
}

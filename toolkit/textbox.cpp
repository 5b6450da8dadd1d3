// The text box: a one-line field in the 9 by 15 font with focus, caret, selection by
// drag or Shift, editing keys, the clipboard, and its bevelled drawing.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "internal.h"

namespace {

constexpr int kHeight = 27;    // events reach the box from ymin to ymin + 27
constexpr int kCellWidth = 9;  // the 9 by 15 font is fixed-pitch

constexpr int kKeySelectAll = 1;  // Ctrl+A
constexpr int kKeyCopy = 3;       // Ctrl+C
constexpr int kKeyBackspace = 8;
constexpr int kKeyLineFeed = 10;
constexpr int kKeyReturn = 13;
constexpr int kKeyClearLine = 21;  // Ctrl+U
constexpr int kKeyPaste = 22;      // Ctrl+V
constexpr int kKeyCut = 24;        // Ctrl+X
constexpr int kKeyDelete = 127;

MuiTextboxRecord* record(muiObject* box) { return static_cast<MuiTextboxRecord*>(box->object); }

int length(const MuiTextboxRecord* r) { return static_cast<int>(std::strlen(r->text)); }

// The character index under a pointer x: never left of the text's start, past
// the shown cells or past the end of the text.
int positionOf(muiObject* box, int x) {
    const MuiTextboxRecord* r = record(box);
    int p = (x - box->xmin) / kCellWidth;
    if (p < 0) p = 0;
    if (p > r->columns) p = r->columns;
    return std::min(p, length(r));
}

// Removes the selection, or with none the character before the insertion point
// (forward: the one after it).
void deleteBack(MuiTextboxRecord* r, bool forward = false) {
    int lo = std::min(r->anchor, r->caret);
    int hi = std::max(r->anchor, r->caret);
    if (lo == hi) {
        if (forward ? hi == length(r) : lo == 0) return;
        if (forward)
            ++hi;
        else
            --lo;
    }
    // Moves the terminator too.
    std::memmove(r->text + lo, r->text + hi, static_cast<std::size_t>(length(r) - hi + 1));
    r->anchor = r->caret = lo;
}

void insert(MuiTextboxRecord* r, char c) {
    if (r->anchor != r->caret) deleteBack(r);
    int n = length(r);
    if (n >= muiTextboxMax) return;
    std::memmove(r->text + r->anchor + 1, r->text + r->anchor,
                 static_cast<std::size_t>(n - r->anchor + 1));
    r->text[r->anchor] = c;
    ++r->anchor;
    ++r->caret;
}

// Escape, Tab and the other control keys would put an unseen byte into the text (a
// zero byte would even end it), so only text goes in, typed or pasted.
bool takes(unsigned char c) { return c >= 32 && c != kKeyDelete; }

// Pasted text replaces the selection; characters a box does not take are left out,
// and what goes beyond the box's 200 characters is cut.
void paste(MuiTextboxRecord* r, const std::string& text) {
    if (r->anchor != r->caret) deleteBack(r);
    for (char c : text)
        if (takes(static_cast<unsigned char>(c))) insert(r, c);
}

void pasteSelection(MuiTextboxRecord* r, MuiSelection which) {
    std::string text;
    if (muiGetSelection(which, &text)) paste(r, text);
}

// Ctrl+C and Ctrl+X: the selected characters become the clipboard; none selected
// leave it as it was.
void copySelection(const MuiTextboxRecord* r) {
    const int lo = std::min(r->anchor, r->caret), hi = std::max(r->anchor, r->caret);
    if (lo < hi) muiSetSelection(muiClipboard, std::string(r->text + lo, r->text + hi));
}

// Left, Right, Home and End. Without Shift a move leaves no selection (Left and Right
// over one go to its start or end); with Shift the caret moves and the anchor stays,
// as a drag moves it.
void moveCaret(MuiTextboxRecord* r, int key) {
    const bool extend = (key & muiKeyShift) != 0;
    const int lo = std::min(r->anchor, r->caret), hi = std::max(r->anchor, r->caret);
    int to = r->caret;
    switch (key & ~muiKeyShift) {
        case muiKeyLeft: to = !extend && lo < hi ? lo : std::max(0, r->caret - 1); break;
        case muiKeyRight: to = !extend && lo < hi ? hi : std::min(length(r), r->caret + 1); break;
        case muiKeyHome: to = 0; break;
        case muiKeyEnd: to = length(r); break;
        default: return;
    }
    r->caret = to;
    if (!extend) r->anchor = to;
}

int handleKey(muiObject* box, int key) {
    MuiTextboxRecord* r = record(box);
    // Keys beyond one byte: the editing keys, and Shift+Tab as the dispatcher passes it.
    if (key < 0 || key > 255) {
        moveCaret(r, key);
        return muiResultNone;
    }
    const unsigned char c = static_cast<unsigned char>(key);
    switch (c) {
        case kKeyLineFeed:
        case kKeyReturn: return muiResultTextboxEnter;
        case kKeyClearLine: muiClearTextbox(box); return muiResultNone;
        case kKeyBackspace: deleteBack(r); return muiResultNone;
        case kKeyDelete: deleteBack(r, true); return muiResultNone;
        case kKeySelectAll:
            r->anchor = 0;
            r->caret = length(r);
            return muiResultNone;
        case kKeyCopy: copySelection(r); return muiResultNone;
        case kKeyCut:
            copySelection(r);
            if (r->anchor != r->caret) deleteBack(r);
            return muiResultNone;
        case kKeyPaste: pasteSelection(r, muiClipboard); return muiResultNone;
        default:
            if (takes(c)) insert(r, static_cast<char>(c));
            return muiResultNone;
    }
}

// What a text box shows for a byte: printable ASCII and the Latin-1 letters and signs
// (160 to 255) as themselves, as lists and labels draw them; the C1 controls "*".
char shownAs(unsigned char c) {
    return (c >= 32 && c <= 126) || c >= 160 ? static_cast<char>(c) : '*';
}

const MuiRing kFrame[] = {
    {muiDarkGray, muiWhite},
    {muiBlack, muiLightGray},
    {muiGray, muiDarkGray},
    {muiRose, muiRose},
};

}  // namespace

muiObject* muiNewTextbox(int xmin, int xmax, int ymin) {
    muiObject* box = muiNewKindObject(muiTextbox);
    box->xmin = xmin;
    box->xmax = xmax;
    box->ymin = ymin;
    box->ymax = ymin + kHeight;
    auto* r = static_cast<MuiTextboxRecord*>(std::calloc(1, sizeof(MuiTextboxRecord)));
    // A box no wider than its frame shows no cells rather than a negative number.
    r->columns = std::max(0, (xmax - xmin - kCellWidth) / kCellWidth);
    box->object = r;
    return box;
}

char* muiGetTextboxString(muiObject* box) {
    muiCheckKind(box, muiKindsTextbox, "muiGetTextboxString");
    return record(box)->text;
}

void muiSetTextboxString(muiObject* box, const char* text) {
    muiCheckKind(box, muiKindsTextbox, "muiSetTextboxString");
    MuiTextboxRecord* r = record(box);
    muiCopyText(r->text, sizeof r->text, text);  // a longer text is cut at 200 characters
    r->anchor = r->caret = length(r);
}

void muiClearTextbox(muiObject* box) {
    muiCheckKind(box, muiKindsTextbox, "muiClearTextbox");
    MuiTextboxRecord* r = record(box);
    r->text[0] = '\0';
    r->anchor = r->caret = 0;
}

namespace {

// One text box has the focus at a time, whatever lists hold it and the others: a box
// may have been added to more lists than the one it was made in.
void activate(muiObject* box, const char* operation) {
    if (!muiListHead(box->uilist, operation)) return;
    box->active = 1;
    // Only other boxes lose the focus: on a radio button `active` means chosen.
    for (const MuiListSlot& s : muiState.lists.slots)
        for (muiCons* c = s.head; c; c = c->next)
            if (c->obj != box && c->obj->type == muiTextbox) c->obj->active = 0;
}

}  // namespace

void muiActivateTextbox(muiObject* box) {
    muiCheckKind(box, muiKindsTextbox, "muiActivateTextbox");
    activate(box, "muiActivateTextbox");
}

void muiSelectTextboxText(muiObject* box) {
    muiCheckKind(box, muiKindsTextbox, "muiSelectTextboxText");
    MuiTextboxRecord* r = record(box);
    activate(box, "muiSelectTextboxText");
    r->anchor = 0;
    r->caret = length(r);
}

void muiMoveTextboxFocus(int step) {
    // The list holds its newest object first, and the keys go in creation order, so the
    // next box is the one met just before the focused one on a walk from the head and
    // the previous box the one met just after it. One walk finds both: Tab stays linear
    // in the length of the list, however many boxes it holds.
    muiObject* newest = nullptr;
    muiObject* oldest = nullptr;
    muiObject* newer = nullptr;  // the box met last on the walk
    muiObject* focused = nullptr;
    muiObject* next = nullptr;
    muiObject* previous = nullptr;
    for (muiCons* c = muiGetListCons(muiGetActiveUIList()); c; c = c->next) {
        muiObject* box = c->obj;
        if (box->type != muiTextbox) continue;
        if (!newest) newest = box;
        if (focused && !previous) previous = box;
        // Where several boxes hold the flag, the newest of them is the focused one.
        if (!focused && box->active) {
            focused = box;
            next = newer;
        }
        newer = oldest = box;
    }
    if (!newest) return;
    // With no box focused, Tab goes to the first box and Shift+Tab to the last; from the
    // last box Tab wraps to the first, and from the first Shift+Tab to the last.
    muiObject* target = step > 0 ? (focused ? next : oldest) : (focused ? previous : newest);
    if (!target) target = step > 0 ? oldest : newest;
    muiSelectTextboxText(target);
}

int muiTextboxHandler(muiObject* box, int event, int key, int x, int) {
    muiCheckKind(box, muiKindsTextbox, "muiTextboxHandler");
    MuiTextboxRecord* r = record(box);
    switch (event) {
        case muiEventDrag: r->caret = positionOf(box, x); return muiResultNone;
        case muiEventPress:
        case muiEventClick:
        case muiEventMiddlePress:
            activate(box, "muiTextboxHandler");
            r->anchor = r->caret = positionOf(box, x);
            // As in every X program, the middle button pastes the primary selection.
            if (event == muiEventMiddlePress) pasteSelection(r, muiPrimary);
            return muiResultNone;
        case muiEventKey: return handleKey(box, key);
        case muiEventLocate:
        case muiEventRelease:
        default: return muiResultNone;
    }
}

void muiDrawTextbox(muiObject* box) {
    muiCheckKind(box, muiKindsTextbox, "muiDrawTextbox");
    const MuiTextboxRecord* r = record(box);
    const int xmin = box->xmin, xmax = box->xmax, ymin = box->ymin;

    // The frame stands one pixel above the box's event area.
    muiDrawRings(kFrame, 4, xmin, xmax, ymin, ymin + kHeight + 1);
    muiRose();
    muiFillRect(xmin + 4, ymin + 4, xmax - 3, ymin + 25);

    // Only the first cells are shown; the text holds at most 200 characters, so
    // the copy fits whatever the box's width.
    char shown[muiTextboxMax + 1];
    const int n = std::min(length(r), r->columns);
    for (int i = 0; i < n; ++i) {
        shown[i] = shownAs(static_cast<unsigned char>(r->text[i]));
    }
    shown[n] = '\0';

    const int u = std::min(r->anchor, r->columns);
    const int v = std::min(r->caret, r->columns);
    if (box->active && u != v) {
        muiLightGray();
        muiFillRect(xmin + 6 + kCellWidth * u, ymin + 7, xmin + 6 + kCellWidth * v, ymin + 22);
    }

    muiBlack();
    muiSetRasterPos(xmin + 6, ymin + 9);
    muiDrawString(shown, 3);

    if (box->active && u == v) {
        muiBlue();
        for (int dx = 4; dx <= 5; ++dx) {
            muiBeginLineStrip(xmin + dx + kCellWidth * u, ymin + 7);
            muiVertex(xmin + dx + kCellWidth * u, ymin + 22);
            muiEnd();
        }
    }
}

// The pulldown menu bar: a raised strip across the top of the window whose entries
// attach their GLUT menus to the left button while the pointer rests over them.
#include <cstdlib>
#include <string>

#include <GL/freeglut.h>

#include "internal.h"

namespace {

constexpr int kHeight = 25;
constexpr int kEntryStep = 50;   // entries stand this far apart while there is room
constexpr int kFirstX = 8;       // text offset of the first entry
constexpr int kHelpRegion = 66;  // the help entry's region, from the right edge
constexpr int kHelpOffset = 58;  // the help entry's text, from the right edge
constexpr int kHelpSlot = 30;    // slot 29 holds only the right end of a full bar

const MuiRing kRings[] = {{muiDarkGray, muiDarkestGray},
                          {muiWhite, muiDarkGray},
                          {muiLightGray, muiMediumGray},
                          {muiLightGray, muiMediumGray}};

MuiPulldownRecord* recordOf(muiObject* bar) { return static_cast<MuiPulldownRecord*>(bar->object); }

// Puts menu on the left button, unless it is there already or GLUT is showing a menu.
void attach(int menu) {
    MuiDispatchState& d = muiState.dispatch;
    if (menu == d.attachedMenu || d.menuInUse) return;
    d.attachedMenu = menu;
    glutSetMenu(d.attachedMenu);
    glutAttachMenu(GLUT_LEFT_BUTTON);
}

// The entry at bar x, none over none. The bar starts at window x 0, so x compares with
// the entries' offsets directly; the boundary pixels between entries belong to none of
// them.
MuiPulldownEntry* entryAt(MuiPulldownRecord* rec, int x) {
    for (int i = 0; i < rec->count; ++i)
        if (rec->entries[i].x - kFirstX < x && x < rec->entries[i + 1].x - kFirstX)
            return &rec->entries[i];
    if (rec->help && x > rec->entries[kHelpSlot].x - kFirstX) return &rec->entries[kHelpSlot];
    return nullptr;
}

// The entry's menu, made now by its maker when it has none yet; 0 for none.
int menuOf(MuiPulldownEntry* entry) {
    if (entry->menu == 0 && entry->makeMenu && !muiState.dispatch.menuInUse)
        entry->menu = entry->makeMenu();
    return entry->menu;
}

// Places the regular entries: slot count, just past the last entry, gets the last
// entry's right end. Once the entries no longer fit 50 apart, they are squeezed evenly
// into the width.
void layOutEntries(muiObject* bar) {
    MuiPulldownRecord* rec = recordOf(bar);
    if (rec->count == 0) return;
    const int width = bar->xmax - bar->xmin - kHelpRegion;
    const int step = rec->count * kEntryStep < width ? kEntryStep : width / rec->count;
    for (int i = 0; i <= rec->count; ++i) rec->entries[i].x = kFirstX + step * i;
}

// A bar that follows the window's top edge: it spans the new width, 25 pixels below
// the top, with its entries laid out again for that width.
void followWindow(muiObject* obj, const void* size) {
    if (obj->type != muiPulldown || !recordOf(obj)->followsTop) return;
    const int* wh = static_cast<const int*>(size);
    obj->xmin = 0;
    obj->xmax = wh[0];
    obj->ymin = wh[1] - kHeight;
    obj->ymax = wh[1];
    MuiPulldownRecord* rec = recordOf(obj);
    if (rec->help) rec->entries[kHelpSlot].x = obj->xmax - kHelpOffset;
    layOutEntries(obj);
}

void drawEntry(const muiObject* bar, const MuiPulldownEntry& entry) {
    muiBlack();
    muiSetRasterPos(bar->xmin + entry.x, bar->ymin + 8);
    muiDrawString(entry.name, 2);
}

}  // namespace

muiObject* muiNewPulldown() {
    muiObject* bar = muiNewKindObject(muiPulldown);
    // Taken once from the window as it is now; later reshapes leave the box alone unless
    // the program asks the bar to follow the top edge.
    bar->xmin = 0;
    bar->xmax = glutGet(GLUT_WINDOW_WIDTH);
    bar->ymin = glutGet(GLUT_WINDOW_HEIGHT) - kHeight;
    bar->ymax = glutGet(GLUT_WINDOW_HEIGHT);
    bar->object = std::calloc(1, sizeof(MuiPulldownRecord));
    return bar;
}

namespace {

// Both ways of adding an entry: a menu made already, or the function that makes it.
void addEntry(muiObject* bar, const char* name, int menu, int (*makeMenu)(), int help,
              const char* operation) {
    muiCheckKind(bar, muiKindsPulldown, operation);
    MuiPulldownRecord* rec = recordOf(bar);

    if (help) {
        MuiPulldownEntry& entry = rec->entries[kHelpSlot];
        muiCopyText(entry.name, sizeof entry.name, name);
        rec->help = 1;
        entry.x = bar->xmax - kHelpOffset;
        entry.menu = menu;
        entry.makeMenu = makeMenu;
        return;
    }

    if (rec->count == muiPulldownMaxEntries)
        muiError((std::string(operation) + ": more than 29 entries").c_str());
    MuiPulldownEntry& entry = rec->entries[rec->count];
    muiCopyText(entry.name, sizeof entry.name, name);
    entry.menu = menu;
    entry.makeMenu = makeMenu;
    ++rec->count;
    layOutEntries(bar);
}

}  // namespace

void muiAddPulldownEntry(muiObject* bar, const char* name, int menu, int help) {
    addEntry(bar, name, menu, nullptr, help, "muiAddPulldownEntry");
}

void muiAddPulldownMenuMaker(muiObject* bar, const char* name, int (*makeMenu)(), int help) {
    addEntry(bar, name, 0, makeMenu, help, "muiAddPulldownMenuMaker");
}

void muiSetPulldownFollowsTop(muiObject* bar, int follow) {
    muiCheckKind(bar, muiKindsPulldown, "muiSetPulldownFollowsTop");
    recordOf(bar)->followsTop = follow != 0 ? 1 : 0;
    // Before the window's first reshape the size is not known yet; that reshape fits it.
    const int size[2] = {muiState.dispatch.windowWidth, muiState.dispatch.windowHeight};
    if (size[0] > 0 && size[1] > 0) followWindow(bar, size);
}

void muiPulldownWindowResized(int width, int height) {
    const int size[2] = {width, height};
    muiForEachObject(followWindow, size);
}

int muiPulldownHandler(muiObject* bar, int event, int, int x, int) {
    muiCheckKind(bar, muiKindsPulldown, "muiPulldownHandler");
    if (event != muiEventLocate) return muiResultNone;
    MuiDispatchState& d = muiState.dispatch;
    MuiPulldownEntry* entry = entryAt(recordOf(bar), x);
    if (const int menu = entry ? menuOf(entry) : 0) {
        attach(menu);
        return muiResultNone;
    }
    // Over no entry. GLUT menu ids are never 0, so this detaches also when nothing is
    // attached, which GLUT accepts.
    if (d.attachedMenu != 0 && !d.menuInUse) {
        glutDetachMenu(GLUT_LEFT_BUTTON);
        d.attachedMenu = -1;
    }
    return muiResultNone;
}

void muiPulldownMenuClosed(int x, int y) {
    MuiDispatchState& d = muiState.dispatch;
    if (d.attachedMenu == -1) return;
    const int active = muiGetActiveUIList();
    muiCons* head = nullptr;  // an unknown active list is reported at the next event
    if (active) muiFindListCons(active, &head);
    muiObject* under = head ? muiLocateInCons(head, x, y) : nullptr;
    const MuiPulldownEntry* entry =
        under && under->type == muiPulldown ? entryAt(recordOf(under), x) : nullptr;
    if (entry && entry->menu == d.attachedMenu) return;
    glutDetachMenu(GLUT_LEFT_BUTTON);
    d.attachedMenu = -1;
}

void muiDrawPulldown(muiObject* bar) {
    muiCheckKind(bar, muiKindsPulldown, "muiDrawPulldown");
    if (!bar->visible) return;
    muiDrawRings(kRings, 4, bar->xmin, bar->xmax, bar->ymin, bar->ymax);
    muiGray();
    muiFillRect(bar->xmin + 4, bar->ymin + 4, bar->xmax - 4, bar->ymax - 4);

    const MuiPulldownRecord* rec = recordOf(bar);
    for (int e = 0; e < rec->count; ++e) drawEntry(bar, rec->entries[e]);
    if (rec->help) drawEntry(bar, rec->entries[kHelpSlot]);
}

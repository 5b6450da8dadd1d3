// Objects, their accessors and hit test, and the UI list table.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include <GL/freeglut.h>

#include "internal.h"

namespace {

constexpr int kSlots = 50;
constexpr int kFree = -1;

struct Slot {
    int id;
    muiCons* head;
};

// The UI list table. Every widget lives in one of these lists for the whole run
// and the window callbacks reach them without any handle, so the table is global.
struct UIListTable {
    Slot slots[kSlots];
    bool initialised;  // set by the first muiNewUIList
    int active;        // activeUIList: 0 until the first muiNewUIList
};
UIListTable table = {};

// What a reset must release besides the cells: the objects muiNewObject made and
// muiFreeObject has not freed (cells still point at freed ones), and the texts of
// freed labels, which muiFreeObject leaves allocated.
struct Allocations {
    std::set<muiObject*> objects;
    std::vector<void*> labelTexts;
};
Allocations& allocations() {
    static Allocations a;
    return a;
}

Slot* findSlot(int id) {
    if (!table.initialised) return nullptr;
    for (Slot& s : table.slots)
        if (s.id == id) return &s;
    return nullptr;
}

}  // namespace

void muiCopyText(char* dst, std::size_t size, const char* src) {
    if (size == 0) return;
    std::size_t n = 0;
    if (src)
        while (n + 1 < size && src[n]) ++n;
    std::memcpy(dst, src ? src : "", n);
    dst[n] = '\0';
}

void muiNewUIList(int id) {
    if (!table.initialised) {
        table.initialised = true;
        for (Slot& s : table.slots) s = {kFree, nullptr};
        table.slots[0] = {id, nullptr};
        table.active = id;
        return;
    }
    for (Slot& s : table.slots) {
        if (s.id == kFree) {
            s = {id, nullptr};
            table.active = id;
            return;
        }
    }
    muiError("muiNewUIList: No more UI lists available");
}

void muiAddToUIList(int id, muiObject* obj) {
    if (id == 0) muiError("muiAddToUIList: no active UI list");
    Slot* s = findSlot(id);
    if (!s) muiError("muiAddToUIList: illegal UI list identifier");
    auto* cell = static_cast<muiCons*>(std::calloc(1, sizeof(muiCons)));
    cell->next = s->head;
    cell->obj = obj;
    s->head = cell;
}

muiCons* muiGetListCons(int id) {
    Slot* s = findSlot(id);
    if (!s) muiError("muiGetListCons: illegal UI list identifier");
    return s->head;
}

void muiSetActiveUIList(int id) { table.active = id; }
int muiGetActiveUIList() { return table.active; }

muiObject* muiLocateInCons(muiCons* cons, int x, int y) {
    for (; cons; cons = cons->next) {
        muiObject* obj = cons->obj;
        if (!muiObjectContains(obj, x, y)) continue;
        switch (obj->type) {
            case muiLabel:
            case muiBoldLabel: return nullptr;  // a label hides what lies beneath it
            case muiButton:
            case muiTextbox:
            case muiVSlider:
            case muiTextList:
            case muiRadioButton:
            case muiTinyRadioButton:
            case muiPulldown:
            case muiHSlider: return obj;
            default: break;
        }
    }
    return nullptr;
}

muiObject* muiLocateObject(int id, int x, int y) {
    muiCons* head = muiGetListCons(id);
    return head ? muiLocateInCons(head, x, y) : nullptr;
}

void muiDrawUIList(int id) {
    muiCons* head = muiGetListCons(id);
    if (!head) return;
    muiClearWindow();
    for (muiCons* c = head; c; c = c->next) muiDrawObject(c->obj);
}

void muiClearWindow() {
    constexpr float grey = 214.0f / 255.0f;
    glColor3f(grey, grey, grey);
    glClearColor(grey, grey, grey, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

muiObject* muiNewObject() {
    // Held until it is in a list: in the testing library a failed add throws.
    std::unique_ptr<muiObject, void (*)(void*)> obj(
        static_cast<muiObject*>(std::calloc(1, sizeof(muiObject))), std::free);
    obj->enable = 1;
    obj->locate = 0;
    obj->visible = 1;
    obj->callback = nullptr;
    obj->uilist = table.active;
    muiAddToUIList(table.active, obj.get());
    obj->id = 0;
    allocations().objects.insert(obj.get());
    return obj.release();
}

void muiFreeObject(muiObject* obj) {
    if (obj->type != muiLabel && obj->type != muiBoldLabel)
        std::free(obj->object);
    else
        allocations().labelTexts.push_back(obj->object);
    allocations().objects.erase(obj);
    std::free(obj);
}

void muiDrawObject(muiObject* obj) {
    switch (obj->type) {
        case muiButton: muiDrawButton(obj); break;
        case muiLabel: muiDrawLabel(obj); break;
        case muiBoldLabel: muiDrawBoldLabel(obj); break;
        case muiTextbox: muiDrawTextbox(obj); break;
        case muiVSlider: muiDrawVSlider(obj); break;
        case muiTextList: muiDrawTextList(obj); break;
        case muiRadioButton: muiDrawRadioButton(obj); break;
        case muiTinyRadioButton: muiDrawTinyRadioButton(obj); break;
        case muiPulldown: muiDrawPulldown(obj); break;
        case muiHSlider: muiDrawHSlider(obj); break;
        default: break;
    }
}

int muiObjectContains(muiObject* obj, int x, int y) {
    return obj->xmin <= x && x <= obj->xmax && obj->ymin <= y && y <= obj->ymax;
}

void muiGetObjectBox(muiObject* obj, int* xmin, int* ymin, int* xmax, int* ymax) {
    *xmin = obj->xmin;
    *ymin = obj->ymin;
    *xmax = obj->xmax;
    *ymax = obj->ymax;
}

void muiSetCallback(muiObject* obj, muiCallback callback) { obj->callback = callback; }

void muiSetId(muiObject* obj, int id) { obj->id = id; }
int muiGetId(muiObject* obj) { return obj->id; }
void muiSetUIList(muiObject* obj, int id) { obj->uilist = id; }
int muiGetUIList(muiObject* obj) { return obj->uilist; }
void muiSetActive(muiObject* obj, int value) { obj->active = static_cast<int16_t>(value); }
int muiGetActive(muiObject* obj) { return obj->active; }
void muiSetEnable(muiObject* obj, int value) { obj->enable = static_cast<int16_t>(value); }
int muiGetEnable(muiObject* obj) { return obj->enable; }
void muiSetSelect(muiObject* obj, int value) { obj->select = static_cast<int16_t>(value); }
int muiGetSelect(muiObject* obj) { return obj->select; }
void muiSetLocate(muiObject* obj, int value) { obj->locate = static_cast<int16_t>(value); }
int muiGetLocate(muiObject* obj) { return obj->locate; }
void muiSetVisible(muiObject* obj, int value) { obj->visible = static_cast<int16_t>(value); }
int muiGetVisible(muiObject* obj) { return obj->visible; }

void muiResetObjects() {
    if (table.initialised) {
        for (Slot& s : table.slots) {
            for (muiCons* c = s.head; c;) {
                muiCons* next = c->next;
                std::free(c);
                c = next;
            }
        }
    }
    // Each live object once, whatever lists hold it; label texts too, since nothing
    // else ever frees them.
    Allocations& a = allocations();
    for (muiObject* obj : a.objects) {
        std::free(obj->object);
        std::free(obj);
    }
    for (void* text : a.labelTexts) std::free(text);
    a = {};
    table = {};
}

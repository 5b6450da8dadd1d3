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

// Every object muiNewObject made and muiFreeObject has not released, which a reset
// frees, and the addresses muiFreeObject released, so that a second free or any other
// use of a freed object is told apart from a live one. An address leaves the freed set
// when a new object is made there.
struct Allocations {
    std::set<const muiObject*> objects;
    std::set<const muiObject*> freed;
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
    muiCheckObject(obj, "muiAddToUIList");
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

bool muiFindListCons(int id, muiCons** head) {
    Slot* s = findSlot(id);
    if (s) *head = s->head;
    return s != nullptr;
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
    allocations().freed.erase(obj.get());  // a new object where a freed one was
    muiAddToUIList(table.active, obj.get());
    obj->id = 0;
    allocations().objects.insert(obj.get());
    return obj.release();
}

void muiForEachObject(void (*fn)(muiObject* obj, const void* data), const void* data) {
    for (const muiObject* obj : allocations().objects) fn(const_cast<muiObject*>(obj), data);
}

bool muiIsFreedObject(const muiObject* obj) {
    const auto& freed = allocations().freed;
    return !freed.empty() && freed.count(obj) != 0;
}

namespace {

// Unlinks and releases every cell that holds obj, in every list: an object may have
// been added to more lists than the one it was made in.
void removeCells(const muiObject* obj) {
    if (!table.initialised) return;
    for (Slot& s : table.slots) {
        for (muiCons** link = &s.head; *link;) {
            muiCons* c = *link;
            if (c->obj == obj) {
                *link = c->next;
                std::free(c);
            } else {
                link = &c->next;
            }
        }
    }
}

// The dispatcher keeps the objects under the pointer, pressed and captured between
// events; none of them may outlive the object.
void forgetInDispatch(const muiObject* obj) {
    MuiDispatchState& d = muiDispatch;
    for (muiObject** kept :
         {&d.locatedObject, &d.selectedObject, &d.capturedSlider, &d.pressedObject})
        if (*kept == obj) *kept = nullptr;
}

}  // namespace

void muiFreeObject(muiObject* obj) {
    muiCheckObject(obj, "muiFreeObject");
    if (obj->type == muiRadioButton || obj->type == muiTinyRadioButton) muiLeaveRadioRing(obj);
    forgetInDispatch(obj);
    removeCells(obj);
    std::free(obj->object);
    Allocations& a = allocations();
    a.objects.erase(obj);
    a.freed.insert(obj);
    std::free(obj);
}

void muiDrawObject(muiObject* obj) {
    muiCheckObject(obj, "muiDrawObject");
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
    muiCheckObject(obj, "muiObjectContains");
    return obj->xmin <= x && x <= obj->xmax && obj->ymin <= y && y <= obj->ymax;
}

void muiGetObjectBox(muiObject* obj, int* xmin, int* ymin, int* xmax, int* ymax) {
    muiCheckObject(obj, "muiGetObjectBox");
    *xmin = obj->xmin;
    *ymin = obj->ymin;
    *xmax = obj->xmax;
    *ymax = obj->ymax;
}

void muiSetCallback(muiObject* obj, muiCallback callback) {
    muiCheckObject(obj, "muiSetCallback");
    obj->callback = callback;
}

// The field accessors: the check, then one plain read or write.
void muiSetId(muiObject* obj, int value) {
    muiCheckObject(obj, "muiSetId");
    obj->id = value;
}
int muiGetId(muiObject* obj) {
    muiCheckObject(obj, "muiGetId");
    return obj->id;
}
void muiSetUIList(muiObject* obj, int value) {
    muiCheckObject(obj, "muiSetUIList");
    obj->uilist = value;
}
int muiGetUIList(muiObject* obj) {
    muiCheckObject(obj, "muiGetUIList");
    return obj->uilist;
}
void muiSetActive(muiObject* obj, int value) {
    muiCheckObject(obj, "muiSetActive");
    obj->active = static_cast<int16_t>(value);
}
int muiGetActive(muiObject* obj) {
    muiCheckObject(obj, "muiGetActive");
    return obj->active;
}
void muiSetEnable(muiObject* obj, int value) {
    muiCheckObject(obj, "muiSetEnable");
    obj->enable = static_cast<int16_t>(value);
}
int muiGetEnable(muiObject* obj) {
    muiCheckObject(obj, "muiGetEnable");
    return obj->enable;
}
void muiSetSelect(muiObject* obj, int value) {
    muiCheckObject(obj, "muiSetSelect");
    obj->select = static_cast<int16_t>(value);
}
int muiGetSelect(muiObject* obj) {
    muiCheckObject(obj, "muiGetSelect");
    return obj->select;
}
void muiSetLocate(muiObject* obj, int value) {
    muiCheckObject(obj, "muiSetLocate");
    obj->locate = static_cast<int16_t>(value);
}
int muiGetLocate(muiObject* obj) {
    muiCheckObject(obj, "muiGetLocate");
    return obj->locate;
}
void muiSetVisible(muiObject* obj, int value) {
    muiCheckObject(obj, "muiSetVisible");
    obj->visible = static_cast<int16_t>(value);
}
int muiGetVisible(muiObject* obj) {
    muiCheckObject(obj, "muiGetVisible");
    return obj->visible;
}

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
    // Each live object once, whatever lists hold it.
    Allocations& a = allocations();
    for (const muiObject* obj : a.objects) {
        std::free(obj->object);
        std::free(const_cast<muiObject*>(obj));
    }
    a = {};
    table = {};
}

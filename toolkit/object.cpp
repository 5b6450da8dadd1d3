// Objects, their accessors and hit test, and the UI list table.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include <GL/freeglut.h>

#include "internal.h"

namespace {

constexpr int kFree = -1;

// Every widget lives in one of these lists for the whole run.
MuiListTable& table = muiState.lists;

// No list has an id of 0 or below: 0 means none, -1 marks a free slot.
MuiListSlot* findSlot(int id) {
    if (!table.initialised || id <= 0) return nullptr;
    for (MuiListSlot& s : table.slots)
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
    if (id <= 0) muiError("muiNewUIList: illegal UI list identifier");
    if (!table.initialised) {
        table.initialised = true;
        for (MuiListSlot& s : table.slots) s = {kFree, nullptr};
        table.slots[0] = {id, nullptr};
        table.active = id;
        return;
    }
    for (MuiListSlot& s : table.slots) {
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
    MuiListSlot* s = findSlot(id);
    if (!s) muiError("muiAddToUIList: illegal UI list identifier");
    muiCheckObject(obj, "muiAddToUIList");
    auto* cell = static_cast<muiCons*>(std::calloc(1, sizeof(muiCons)));
    cell->next = s->head;
    cell->obj = obj;
    s->head = cell;
}

muiCons* muiListHead(int id, const char* operation) {
    MuiListSlot* s = findSlot(id);
    if (!s) muiError((std::string(operation) + ": illegal UI list identifier").c_str());
    return s->head;
}

muiCons* muiGetListCons(int id) { return muiListHead(id, "muiGetListCons"); }

bool muiFindListCons(int id, muiCons** head) {
    MuiListSlot* s = findSlot(id);
    if (s) *head = s->head;
    return s != nullptr;
}

void muiSetActiveUIList(int id) { table.active = id; }
int muiGetActiveUIList() { return table.active; }

muiObject* muiLocateInCons(muiCons* cons, int x, int y) {
    for (; cons; cons = cons->next) {
        muiObject* obj = cons->obj;
        if (!muiObjectContains(obj, x, y)) continue;
        // A kind that takes no events (a label) hides what lies beneath it; an unknown
        // kind code is passed over.
        if (const MuiKind* kind = muiKindOf(obj)) return kind->takesEvents ? obj : nullptr;
    }
    return nullptr;
}

muiObject* muiLocateObject(int id, int x, int y) {
    muiCons* head = muiListHead(id, "muiLocateObject");
    return head ? muiLocateInCons(head, x, y) : nullptr;
}

void muiDrawUIList(int id) {
    muiCons* head = muiListHead(id, "muiDrawUIList");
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
    muiState.allocations.freed.erase(obj.get());  // a new object where a freed one was
    muiAddToUIList(table.active, obj.get());
    obj->id = 0;
    muiState.allocations.objects.insert(obj.get());
    return obj.release();
}

muiObject* muiNewKindObject(muiObjectType type) {
    muiObject* obj = muiNewObject();
    obj->type = type;
    obj->handler = muiKindTable[type].handler;
    return obj;
}

void muiForEachObject(void (*fn)(muiObject* obj, const void* data), const void* data) {
    for (const muiObject* obj : muiState.allocations.objects) fn(const_cast<muiObject*>(obj), data);
}

bool muiIsFreedObject(const muiObject* obj) {
    const auto& freed = muiState.allocations.freed;
    return !freed.empty() && freed.count(obj) != 0;
}

namespace {

// Unlinks and releases every cell that holds obj, in every list: an object may have
// been added to more lists than the one it was made in.
void removeCells(const muiObject* obj) {
    if (!table.initialised) return;
    for (MuiListSlot& s : table.slots) {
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
    MuiDispatchState& d = muiState.dispatch;
    for (muiObject** kept :
         {&d.locatedObject, &d.selectedObject, &d.capturedSlider, &d.pressedObject})
        if (*kept == obj) *kept = nullptr;
}

}  // namespace

void muiFreeObject(muiObject* obj) {
    muiCheckObject(obj, "muiFreeObject");
    if (muiIsKind(obj, muiKindsRadio)) muiLeaveRadioRing(obj);
    forgetInDispatch(obj);
    removeCells(obj);
    std::free(obj->object);
    MuiAllocations& a = muiState.allocations;
    a.objects.erase(obj);
    a.freed.insert(obj);
    std::free(obj);
}

void muiDrawObject(muiObject* obj) {
    muiCheckObject(obj, "muiDrawObject");
    if (muiState.dispatch.drawsCovered) return;
    if (const MuiKind* kind = muiKindOf(obj)) kind->draw(obj);
}

int muiObjectContains(muiObject* obj, int x, int y) {
    muiCheckObject(obj, "muiObjectContains");
    return obj->xmin <= x && x <= obj->xmax && obj->ymin <= y && y <= obj->ymax;
}

void muiGetObjectBox(muiObject* obj, int* xmin, int* ymin, int* xmax, int* ymax) {
    muiCheckObject(obj, "muiGetObjectBox");
    // An edge the caller gives no place for is not wanted.
    for (auto [out, edge] : {std::pair{xmin, obj->xmin}, std::pair{ymin, obj->ymin},
                             std::pair{xmax, obj->xmax}, std::pair{ymax, obj->ymax}})
        if (out) *out = edge;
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

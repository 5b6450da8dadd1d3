// The test kit's helpers: input through the window callbacks that muiInit installed in
// the recording stand-in, and the queries that read its recording.
#include <GL/freeglut.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "glrecord.h"
#include "internal.h"
#include "toolkit_testing.h"

namespace {

// GLUT shows a new window, or a new size, to the reshape callback from its main loop;
// the helpers do that before the next input or frame, once muiInit has installed it.
void deliverReshape() {
    glrec::Window& w = glrec::window();
    if (!w.reshapePending || !glrec::installed().reshape) return;
    w.reshapePending = false;
    glrec::installed().reshape(glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT));
}

[[noreturn]] void fail(const char* helper, const std::string& why) {
    throw std::runtime_error(std::string(helper) + ": " + why);
}

template <typename F>
F need(F callback, const char* helper, const char* which) {
    if (!callback) fail(helper, std::string("no ") + which + " callback; call muiInit first");
    deliverReshape();
    return callback;
}

// GLUT counts y from the top of the window, the toolkit from the bottom.
int glutY(int y) { return glutGet(GLUT_WINDOW_HEIGHT) - y; }

void mouse(const char* helper, int button, int state, int x, int y) {
    auto callback = need(glrec::installed().mouse, helper, "mouse");
    glrec::Window& w = glrec::window();
    w.pointerX = x;
    w.pointerY = glutY(y);
    if (button == GLUT_LEFT_BUTTON) w.leftDown = state == GLUT_DOWN;
    callback(button, state, w.pointerX, w.pointerY);
}

int component(double v) { return static_cast<int>(std::lround(v * 255.0)); }

struct Entry {
    int x;
    int y;
};

// Where the pointer rests over a bar entry: inside the span that the bar's handler
// takes for it, at the bar's middle height.
bool findEntry(const char* name, Entry* at) {
    const int list = muiGetActiveUIList();
    if (list == 0) return false;
    for (muiCons* c = muiListHead(list, "muiTestChooseMenuEntry"); c; c = c->next) {
        muiObject* bar = c->obj;
        if (bar->type != muiPulldown) continue;
        const auto* rec = static_cast<const MuiPulldownRecord*>(bar->object);
        const int y = (bar->ymin + bar->ymax) / 2;
        for (int i = 0; i < rec->count; ++i) {
            const int lo = rec->entries[i].x - 8, hi = rec->entries[i + 1].x - 8;
            if (name == std::string(rec->entries[i].name) && hi - lo > 1) {
                *at = {(lo + hi) / 2, y};
                return true;
            }
        }
        const MuiPulldownEntry& help = rec->entries[30];
        if (rec->help && name == std::string(help.name)) {
            *at = {help.x, y};
            return true;
        }
    }
    return false;
}

}  // namespace

void muiTestSetWindowSize(int width, int height) {
    glrec::setGet(GLUT_WINDOW_WIDTH, width);
    glrec::setGet(GLUT_WINDOW_HEIGHT, height);
    glrec::window().reshapePending = true;
    deliverReshape();
}

void muiTestDisplay() {
    auto display = need(glrec::installed().display, "muiTestDisplay", "display");
    glrec::clearCalls();
    display();
}

void muiTestMove(int x, int y) {
    glrec::Window& w = glrec::window();
    auto callback = w.leftDown ? need(glrec::installed().motion, "muiTestMove", "motion")
                               : need(glrec::installed().passive, "muiTestMove", "passive motion");
    w.pointerX = x;
    w.pointerY = glutY(y);
    callback(w.pointerX, w.pointerY);
}

void muiTestPress(int x, int y) { mouse("muiTestPress", GLUT_LEFT_BUTTON, GLUT_DOWN, x, y); }

void muiTestRelease(int x, int y) { mouse("muiTestRelease", GLUT_LEFT_BUTTON, GLUT_UP, x, y); }

void muiTestClick(int x, int y) {
    muiTestMove(x, y);
    muiTestPress(x, y);
    muiTestRelease(x, y);
}

void muiTestDrag(int fromX, int fromY, int toX, int toY) {
    muiTestMove(fromX, fromY);
    muiTestPress(fromX, fromY);
    muiTestMove(toX, toY);
    muiTestRelease(toX, toY);
}

void muiTestMiddlePress(int x, int y) {
    mouse("muiTestMiddlePress", GLUT_MIDDLE_BUTTON, GLUT_DOWN, x, y);
    mouse("muiTestMiddlePress", GLUT_MIDDLE_BUTTON, GLUT_UP, x, y);
}

void muiTestType(const char* text) {
    auto keyboard = need(glrec::installed().keyboard, "muiTestType", "keyboard");
    const glrec::Window& w = glrec::window();
    for (const char* c = text ? text : ""; *c; ++c)
        keyboard(static_cast<unsigned char>(*c), w.pointerX, w.pointerY);
}

namespace {

// glutGetModifiers() answers the modifiers while the key's callback runs, as in GLUT.
template <typename F>
void withModifiers(int modifiers, F press) {
    glrec::Window& w = glrec::window();
    const int before = w.modifiers;
    w.modifiers = modifiers;
    try {
        press();
    } catch (...) {
        w.modifiers = before;
        throw;
    }
    w.modifiers = before;
}

}  // namespace

void muiTestPressKey(int key, int modifiers) {
    auto keyboard = need(glrec::installed().keyboard, "muiTestPressKey", "keyboard");
    if (key < 0 || key > 255) fail("muiTestPressKey", "no character code " + std::to_string(key));
    // What X makes of a letter: Shift gives its capital, Ctrl its control code.
    const bool letter = (key >= 'a' && key <= 'z') || (key >= 'A' && key <= 'Z');
    if (letter && (modifiers & GLUT_ACTIVE_CTRL) != 0)
        key &= 0x1F;
    else if (key >= 'a' && key <= 'z' && (modifiers & GLUT_ACTIVE_SHIFT) != 0)
        key -= 'a' - 'A';
    const glrec::Window& w = glrec::window();
    withModifiers(modifiers,
                  [&] { keyboard(static_cast<unsigned char>(key), w.pointerX, w.pointerY); });
}

void muiTestPressSpecialKey(int key, int modifiers) {
    auto special = need(glrec::installed().special, "muiTestPressSpecialKey", "special-key");
    const glrec::Window& w = glrec::window();
    withModifiers(modifiers, [&] { special(key, w.pointerX, w.pointerY); });
}

void muiTestSetClipboardText(const char* text) {
    MuiSelections& s = muiState.selections;
    s.text[muiClipboard] = muiUtf8ToLatin1(text ? text : "");
    s.offered[muiClipboard] = false;
    s.elsewhere[muiClipboard] = text != nullptr;
}

void muiTestSetPrimaryText(const char* text) {
    MuiSelections& s = muiState.selections;
    s.text[muiPrimary] = muiUtf8ToLatin1(text ? text : "");
    s.offered[muiPrimary] = false;
    s.elsewhere[muiPrimary] = text != nullptr;
}

std::string muiTestClipboardText() {
    std::string latin1;
    return muiGetSelection(muiClipboard, &latin1) ? muiLatin1ToUtf8(latin1) : std::string();
}

void muiTestChooseMenuEntry(const char* barEntry, const char* menuEntry) {
    constexpr const char* kHelper = "muiTestChooseMenuEntry";
    if (!barEntry) barEntry = "";  // none: the empty name, which no entry has
    if (!menuEntry) menuEntry = "";
    deliverReshape();
    Entry at{};
    if (!findEntry(barEntry, &at))
        fail(kHelper, std::string("no pulldown bar entry \"") + barEntry + "\"");
    muiTestMove(at.x, at.y);

    const int menu = glrec::attachedMenu(GLUT_LEFT_BUTTON);
    auto found = glrec::menus().find(menu);
    if (menu == 0 || found == glrec::menus().end())
        fail(kHelper, std::string("\"") + barEntry + "\" attached no menu to the left button");
    const glrec::Menu& m = found->second;
    const int* value = nullptr;
    for (const auto& [label, v] : m.entries)
        if (label == menuEntry) value = &v;
    if (!value)
        fail(kHelper,
             std::string("the menu of \"") + barEntry + "\" has no entry \"" + menuEntry + "\"");

    // GLUT shows the menu, closes it as the button goes up, then calls the menu's
    // callback with that menu current.
    // The pointer stays on the bar entry throughout, so the menu stays attached.
    auto menuStatus = glrec::installed().menuStatus;
    const glrec::Window& w = glrec::window();
    if (menuStatus) menuStatus(GLUT_MENU_IN_USE, w.pointerX, w.pointerY);
    if (menuStatus) menuStatus(GLUT_MENU_NOT_IN_USE, w.pointerX, w.pointerY);
    glrec::setCurrentMenu(menu);
    if (m.callback) m.callback(*value);
}

std::vector<MuiTestString> muiTestStringsIn(int xmin, int ymin, int xmax, int ymax) {
    // GL latches the current colour into the raster position when it is set, so each
    // string has the colour that was current at its glRasterPos2i.
    std::vector<MuiTestString> all;
    int colour[3] = {0, 0, 0};
    bool open = false;
    MuiTestString run{};
    for (const glrec::Call& call : glrec::calls()) {
        if (call.fn == "glColor3f") {
            for (int i = 0; i < 3; ++i) colour[i] = component(call.args[i]);
        } else if (call.fn == "glRasterPos2i") {
            if (open && !run.text.empty()) all.push_back(run);
            run = {"",
                   static_cast<int>(call.args[0]),
                   static_cast<int>(call.args[1]),
                   colour[0],
                   colour[1],
                   colour[2],
                   ""};
            open = true;
        } else if (call.fn == "glutBitmapCharacter" && open) {
            const void* font = reinterpret_cast<void*>(static_cast<intptr_t>(call.args[0]));
            run.font = font == GLUT_BITMAP_9_BY_15 ? "9by15" : "helvetica12";
            run.text += static_cast<char>(static_cast<int>(call.args[1]));
        }
    }
    if (open && !run.text.empty()) all.push_back(run);

    std::vector<MuiTestString> inside;
    for (const MuiTestString& s : all)
        if (xmin <= s.x && s.x <= xmax && ymin <= s.y && s.y <= ymax) inside.push_back(s);
    return inside;
}

std::vector<MuiTestString> muiTestStringsIn(muiObject* obj) {
    muiCheckObject(obj, "muiTestStringsIn");
    int xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    muiGetObjectBox(obj, &xmin, &ymin, &xmax, &ymax);
    return muiTestStringsIn(xmin, ymin, xmax, ymax);
}

std::vector<std::string> muiTestCalls(const char* prefix) {
    return glrec::log(prefix ? prefix : "");
}

int muiTestRedisplays() { return static_cast<int>(glrec::log("glutPostRedisplay").size()); }

void muiTestForgetCalls() { glrec::clearCalls(); }

int muiTestAdvanceTime(int milliseconds) {
    deliverReshape();
    return glrec::advanceTime(milliseconds);
}

int muiTestPendingTimers() { return static_cast<int>(glrec::timers().size()); }

bool muiTestRunIdle() {
    void (*idle)() = glrec::installed().idle;
    if (!idle) return false;
    deliverReshape();
    idle();
    return true;
}

std::string muiTestWindowTitle() { return glrec::title(); }

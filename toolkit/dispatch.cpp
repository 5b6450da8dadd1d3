// Toolkit events: the GLUT window callbacks, muiHandleEvent and its state.
#include <GL/freeglut.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "internal.h"

void muiSetReshapeCallback(void (*callback)(int width, int height)) {
    muiState.reshape.callback = callback;
}

void muiSetBackgroundPressCallback(void (*callback)(int x, int y)) {
    muiState.dispatch.backgroundPress = callback;
}

void muiSetSpecialKeyCallback(void (*callback)(int key, int x, int y)) {
    muiState.dispatch.specialKey = callback;
}

muiObject* muiGetActiveTextbox() {
    int active = muiGetActiveUIList();
    if (active == 0) return nullptr;
    for (muiCons* c = muiListHead(active, "muiGetActiveTextbox"); c; c = c->next)
        if (c->obj->type == muiTextbox && c->obj->active) return c->obj;
    return nullptr;
}

namespace {

// Callbacks fire from here only: the handler answers, a non-zero answer goes on.
void dispatchTo(muiObject* obj, int event, int key, int x, int y) {
    int result = obj->handler(obj, event, key, x, y);
    if (result != muiResultNone && obj->callback) {
        ++muiState.callbacksRun;
        obj->callback(obj, result);
    }
}

// A left press that lands on no push or radio button: the button pressed before is no
// longer the one this press went down on, so a release over it must not report it.
void forgetSelectedObject(MuiDispatchState& d) {
    muiObject* was = d.selectedObject;
    if (!was) return;
    d.selectedObject = nullptr;
    if (was->select) {  // still held: the last release fell on an object of another kind
        was->select = 0;
        muiDrawObject(was);
    }
}

}  // namespace

void muiHandleEvent(int event, int key, int x, int y) {
    MuiDispatchState& d = muiState.dispatch;
    int active = muiGetActiveUIList();
    if (active == 0) muiError("muiHandleEvent: no active UI list");

    if (active != d.lastUIList) {
        d.lastUIList = active;
        muiCons* head = muiListHead(active, "muiHandleEvent");
        if (head) {
            d.locatedObject = nullptr;
            d.selectedObject = nullptr;
            for (muiCons* c = head; c; c = c->next) {
                c->obj->select = 0;
                c->obj->locate = 0;
            }
        }
    }

    if (event == muiEventKey) {
        if (key == muiKeyTab || key == muiKeyBackTab) {
            muiMoveTextboxFocus(key == muiKeyTab ? 1 : -1);
            return;
        }
        if (muiObject* box = muiGetActiveTextbox()) dispatchTo(box, event, key, x, y);
        return;
    }

    if (event == muiEventRelease) {
        d.pressUnderWay = 0;
        d.pressedObject = nullptr;
    }

    if (event == muiEventRelease && d.capturedSlider) {
        muiObject* slider = d.capturedSlider;
        dispatchTo(slider, event, key, x, y);
        d.capturedSlider = nullptr;
        return;
    }

    muiCons* head = muiListHead(active, "muiHandleEvent");
    muiObject* obj = head ? muiLocateInCons(head, x, y) : nullptr;

    if (event == muiEventPress) {
        d.pressUnderWay = 1;
        d.pressedObject = obj;
        if (!obj || !muiIsKind(obj, muiKindsButton)) forgetSelectedObject(d);
    }

    // While a press is under way, a drag over an object belongs to that object only; over
    // empty space it goes on to the captured slider or the clean-up below. Drags that an
    // application dispatches with no press go to the object under the pointer.
    if (event == muiEventDrag && d.pressUnderWay && obj && obj != d.pressedObject) return;

    if (event == muiEventPress && !obj) {
        if (d.backgroundPress) d.backgroundPress(x, y);
        return;
    }

    if (event == muiEventLocate && d.menuInUse == 0 && d.attachedMenu != -1 &&
        (!obj || obj->type != muiPulldown)) {
        d.attachedMenu = -1;
        glutDetachMenu(GLUT_LEFT_BUTTON);
    }

    if (event == muiEventPress && obj && muiIsKind(obj, muiKindsSlider)) d.capturedSlider = obj;

    if (obj) {
        dispatchTo(obj, event, key, x, y);
        return;
    }

    if (d.capturedSlider) {
        dispatchTo(d.capturedSlider, event, key, x, y);
        return;
    }

    if (d.locatedObject) {
        d.locatedObject->locate = 0;
        muiDrawObject(d.locatedObject);
        d.locatedObject = nullptr;
    }
    if (event == muiEventRelease && d.selectedObject) {
        d.selectedObject->select = 0;
        d.selectedObject->locate = 0;
        muiDrawObject(d.selectedObject);
        d.selectedObject = nullptr;
        d.locatedObject = nullptr;
    }
}

// GLUT counts y from the top of the window, the toolkit from the bottom.
static int flipY(int y) { return muiState.dispatch.windowHeight - y; }

namespace {

MuiFrameInputs& inputs = muiState.frame;

// Where the display's inputs go as they are read: a frame records them, a pointer move
// compares them with the record as it reads, and stops at the first byte that differs,
// without a copy of its own.
class Recording {
public:
    explicit Recording(std::vector<unsigned char>& out) : out_(out) { out_.clear(); }
    void put(const void* bytes, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(bytes);
        out_.insert(out_.end(), p, p + size);
    }
    static bool differs() { return false; }

private:
    std::vector<unsigned char>& out_;
};

class Comparison {
public:
    explicit Comparison(const std::vector<unsigned char>& recorded) : recorded_(recorded) {}
    void put(const void* bytes, std::size_t size) {
        if (differs_) return;
        if (size > recorded_.size() - at_ || std::memcmp(recorded_.data() + at_, bytes, size) != 0)
            differs_ = true;
        at_ += size;
    }
    bool differs() const { return differs_; }
    // Equal: every byte read matched, and the record holds no more.
    bool equal() const { return !differs_ && at_ == recorded_.size(); }

private:
    const std::vector<unsigned char>& recorded_;
    std::size_t at_ = 0;
    bool differs_ = false;
};

template <typename Sink, typename T>
void putValue(Sink& out, const T& value) {
    out.put(&value, sizeof value);
}

// A pointer's own value: which object, record or string it is, not what it points at.
template <typename Sink>
void putAddress(Sink& out, const void* p) {
    putValue(out, reinterpret_cast<std::uintptr_t>(p));
}

// The bytes of the kind record that the kind's drawing reads: the whole record, or a
// label's text. An unknown kind draws nothing.
std::size_t kindRecordSize(const muiObject* obj) {
    const MuiKind* kind = muiKindOf(obj);
    return kind ? kind->recordSize : 0;
}

// A text list draws borrowed strings: the entries it reads, in the order it reads them
// (up to its line count or the first null entry), and each shown string with its end.
template <typename Sink>
void putShownStrings(Sink& out, const muiObject* list) {
    const auto* r = static_cast<const MuiTextListRecord*>(list->object);
    if (list->visible == 0 || !r->strings) return;
    for (int i = 0; i < r->lines && !out.differs(); ++i) {
        const char* s = r->strings[r->top + i];
        putAddress(out, s);
        if (!s) return;
        out.put(s, std::strlen(s) + 1);
    }
}

// A widget's kind, box and flags lead its struct with no padding between them, so that
// they are read as one run of bytes.
constexpr std::size_t kDrawnFieldsSize = offsetof(muiObject, visible) + sizeof(int16_t);
static_assert(offsetof(muiObject, type) == 0 && kDrawnFieldsSize == sizeof(muiObjectType) +
                                                                        4 * sizeof(int32_t) +
                                                                        5 * sizeof(int16_t),
              "the drawn fields of muiObject are not one run of bytes");

// Reads what the display callback reads into out; false when list 1 is missing or
// empty, where the display would not clear the window and so its picture is not only
// the toolkit's to know.
template <typename Sink>
bool readDisplayInputs(Sink& out) {
    muiCons* head = nullptr;
    if (!muiFindListCons(1, &head) || !head) return false;
    putValue(out, muiState.dispatch.windowWidth);
    putValue(out, muiState.dispatch.windowHeight);
    for (muiCons* c = head; c && !out.differs(); c = c->next) {
        const muiObject* obj = c->obj;
        putAddress(out, obj);
        out.put(obj, kDrawnFieldsSize);
        putAddress(out, obj->object);
        if (obj->object) out.put(obj->object, kindRecordSize(obj));
        if (obj->type == muiTextList && obj->object) putShownStrings(out, obj);
    }
    return true;
}

// The redisplay rule for pointer moves (passive motion and drags). A move asks GLUT for
// a redisplay only when the dispatch could have changed what the display callback
// draws: an application callback ran (it may change anything, GL state included), or
// something the display reads differs from what it read for the last frame drawn. The
// display reads the window size, UI list 1 and, for each of its objects in order, the
// object's address, kind, box, flags and kind record, and the strings a text list
// borrows; all of it is compared byte for byte, never through a hash. Since the picture
// is made from these bytes alone, a move that leaves them all equal would draw the same
// pixels again, and a move that changes any of them, or a change made outside the
// toolkit (a timer, a menu), is seen at the next move and drawn. Handlers that draw at
// once draw into the back buffer, which every frame clears before it draws. When there
// is nothing to compare with (no frame yet, or list 1 missing or empty), the move asks
// for a redisplay as every event does. Whoever makes the display read anything else
// must add it to readDisplayInputs.
void redisplayAfterMove(unsigned long callbacksBefore) {
    if (muiState.callbacksRun != callbacksBefore || !inputs.drawnValid) {
        glutPostRedisplay();
        return;
    }
    Comparison now(inputs.drawn);
    if (!readDisplayInputs(now) || !now.equal()) glutPostRedisplay();
}

// A handler that changes how an object looks draws it at once, into the back buffer,
// for programs that dispatch events themselves. An event that comes from the window
// ends in a frame of its own or none, and every frame of the toolkit's display clears
// the back buffer and draws list 1 whole before it is shown, so that drawing could
// never be seen: it is left out while the event is dispatched, once the display has
// drawn a frame and while list 1 is not empty (an empty list 1 is not cleared). It was
// a tenth of the CPU of a frame that a move over a button draws.
class CoveredDraws {
public:
    CoveredDraws() {
        muiCons* head = nullptr;
        muiState.dispatch.drawsCovered = inputs.drawnValid && muiFindListCons(1, &head) && head;
    }
    ~CoveredDraws() { muiState.dispatch.drawsCovered = false; }
    CoveredDraws(const CoveredDraws&) = delete;
    CoveredDraws& operator=(const CoveredDraws&) = delete;
};

void dispatchFromWindow(int event, int key, int x, int y) {
    const CoveredDraws covered;
    muiHandleEvent(event, key, x, y);
}

}  // namespace

void muiKeyboardCallback(unsigned char key, int x, int y) {
    // GLUT reports Shift+Tab as Tab with the Shift modifier, where the keyboard sends it.
    const bool backTab = key == muiKeyTab && (glutGetModifiers() & GLUT_ACTIVE_SHIFT) != 0;
    dispatchFromWindow(muiEventKey, backTab ? int{muiKeyBackTab} : int{key}, x, flipY(y));
    glutPostRedisplay();
}

namespace {

// The text box's key code for a GLUT special key, 0 for one that no text box takes.
int editingKey(int special) {
    int key = 0;
    switch (special) {
        case GLUT_KEY_LEFT: key = muiKeyLeft; break;
        case GLUT_KEY_RIGHT: key = muiKeyRight; break;
        case GLUT_KEY_HOME: key = muiKeyHome; break;
        case GLUT_KEY_END: key = muiKeyEnd; break;
        case GLUT_KEY_DELETE: return 127;  // the keypad's; the main Delete key types 127
        default: return 0;
    }
    return (glutGetModifiers() & GLUT_ACTIVE_SHIFT) != 0 ? key | muiKeyShift : key;
}

}  // namespace

void muiSpecialCallback(int key, int x, int y) {
    const int edit = editingKey(key);
    if (edit != 0 && muiGetActiveUIList() != 0 && muiGetActiveTextbox()) {
        dispatchFromWindow(muiEventKey, edit, x, flipY(y));
    } else if (muiState.dispatch.specialKey) {
        muiState.dispatch.specialKey(key, x, flipY(y));
    } else {
        return;
    }
    glutPostRedisplay();
}

void muiMouseCallback(int button, int state, int x, int y) {
    if (button == GLUT_LEFT_BUTTON) muiState.dispatch.leftButtonDown = (state == GLUT_DOWN) ? 1 : 0;
    if (button == GLUT_MIDDLE_BUTTON && state == GLUT_DOWN) {
        dispatchFromWindow(muiEventMiddlePress, 0, x, flipY(y));
        glutPostRedisplay();
    }
    if (button != GLUT_LEFT_BUTTON) return;
    dispatchFromWindow(state == GLUT_DOWN ? muiEventPress : muiEventRelease, 0, x, flipY(y));
    glutPostRedisplay();
}

void muiMotionCallback(int x, int y) {
    if (muiState.dispatch.leftButtonDown != 1) return;
    const unsigned long before = muiState.callbacksRun;
    dispatchFromWindow(muiEventDrag, 0, x, flipY(y));
    redisplayAfterMove(before);
}

void muiPassiveMotionCallback(int x, int y) {
    const unsigned long before = muiState.callbacksRun;
    dispatchFromWindow(muiEventLocate, 0, x, flipY(y));
    redisplayAfterMove(before);
}

void muiMenuStatusCallback(int status, int x, int y) {
    muiState.dispatch.menuInUse = status == GLUT_MENU_IN_USE ? 1 : 0;
    // A menu closed by a click elsewhere leaves the pointer off its entry with no move
    // to come, so the menu must let go of the button now, or the next click there would
    // open it again instead of pressing what lies under it.
    if (status == GLUT_MENU_NOT_IN_USE) muiPulldownMenuClosed(x, flipY(y));
}

void muiReshapeCallback(int width, int height) {
    muiState.reshape.heard = true;
    muiState.dispatch.windowWidth = width;
    muiState.dispatch.windowHeight = height;
    glViewport(0, 0, width, height);
    muiPulldownWindowResized(width, height);
    if (muiState.reshape.callback) muiState.reshape.callback(width, height);
    glutPostRedisplay();
}

void muiDisplayCallback() {
    // GLUT shows a window to its reshape callback before its first frame. A frame with
    // none seen means that the program set a reshape callback of its own after
    // muiInit(): the toolkit would draw into a window of size 0, a blank grey window.
    // It says so once and reads the size itself from then on, which costs a round trip
    // to the X server a frame, where the reshape callback costs nothing.
    MuiReshapeState& reshape = muiState.reshape;
    if (reshape.installed && !reshape.heard && !reshape.replaced) {
        reshape.replaced = true;
        std::fprintf(stderr,
                     "muiInit: the window's reshape callback was replaced after muiInit(); "
                     "set the program's own with muiSetReshapeCallback() instead of "
                     "glutReshapeFunc()\n");
    }
    if (reshape.replaced) {
        muiState.dispatch.windowWidth = glutGet(GLUT_WINDOW_WIDTH);
        muiState.dispatch.windowHeight = glutGet(GLUT_WINDOW_HEIGHT);
    }
    glViewport(0, 0, muiState.dispatch.windowWidth, muiState.dispatch.windowHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0, muiState.dispatch.windowWidth, 0, muiState.dispatch.windowHeight);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    muiBeginBatch();
    muiDrawUIList(1);
    muiEndBatch();
    Recording drawn(inputs.drawn);
    inputs.drawnValid = readDisplayInputs(drawn);
    glutSwapBuffers();
    muiCloseSwapRoundTrip();
}

void muiForgetDrawnFrame() { inputs.drawnValid = false; }

void muiInit() {
    glutKeyboardFunc(muiKeyboardCallback);
    glutSpecialFunc(muiSpecialCallback);
    glutMouseFunc(muiMouseCallback);
    glutReshapeFunc(muiReshapeCallback);
    glutMotionFunc(muiMotionCallback);
    glutPassiveMotionFunc(muiPassiveMotionCallback);
    glutDisplayFunc(muiDisplayCallback);
    glutMenuStatusFunc(muiMenuStatusCallback);
    muiState.reshape.installed = true;
    muiState.reshape.heard = false;
    muiTakeShiftTab();
    muiDropMultiPointerEvents();
}

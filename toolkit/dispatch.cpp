// Toolkit events: the GLUT window callbacks, muiHandleEvent and its state.
#include <GL/freeglut.h>

#include "internal.h"

MuiDispatchState muiDispatch = {0, nullptr, nullptr, nullptr, -1, 0, 0, 0, 0, nullptr, 0, nullptr};

void muiResetDispatch() {
    muiDispatch = {0, nullptr, nullptr, nullptr, -1, 0, 0, 0, 0, nullptr, 0, nullptr};
}

void muiSetBackgroundPressCallback(void (*callback)(int x, int y)) {
    muiDispatch.backgroundPress = callback;
}

muiObject* muiGetActiveTextbox() {
    int active = muiGetActiveUIList();
    if (active == 0) return nullptr;
    for (muiCons* c = muiGetListCons(active); c; c = c->next)
        if (c->obj->type == muiTextbox && c->obj->active) return c->obj;
    return nullptr;
}

namespace {

// Callbacks fire from here only: the handler answers, a non-zero answer goes on.
void dispatchTo(muiObject* obj, int event, int key, int x, int y) {
    int result = obj->handler(obj, event, key, x, y);
    if (result != muiResultNone && obj->callback) obj->callback(obj, result);
}

bool isSlider(const muiObject* obj) { return obj->type == muiVSlider || obj->type == muiHSlider; }

bool isButtonKind(const muiObject* obj) {
    return obj->type == muiButton || obj->type == muiRadioButton || obj->type == muiTinyRadioButton;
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
    MuiDispatchState& d = muiDispatch;
    int active = muiGetActiveUIList();
    if (active == 0) muiError("muiHandleEvent: no active UI list");

    if (active != d.lastUIList) {
        d.lastUIList = active;
        muiCons* head = muiGetListCons(active);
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

    muiCons* head = muiGetListCons(active);
    muiObject* obj = head ? muiLocateInCons(head, x, y) : nullptr;

    if (event == muiEventPress) {
        d.pressUnderWay = 1;
        d.pressedObject = obj;
        if (!obj || !isButtonKind(obj)) forgetSelectedObject(d);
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

    if (event == muiEventPress && isSlider(obj)) d.capturedSlider = obj;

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
static int flipY(int y) { return muiDispatch.windowHeight - y; }

void muiKeyboardCallback(unsigned char key, int x, int y) {
    muiHandleEvent(muiEventKey, key, x, flipY(y));
    glutPostRedisplay();
}

void muiMouseCallback(int button, int state, int x, int y) {
    if (button == GLUT_LEFT_BUTTON) muiDispatch.leftButtonDown = (state == GLUT_DOWN) ? 1 : 0;
    if (button == GLUT_MIDDLE_BUTTON && state == GLUT_DOWN) {
        muiHandleEvent(muiEventMiddlePress, 0, x, flipY(y));
        glutPostRedisplay();
    }
    if (button != GLUT_LEFT_BUTTON) return;
    muiHandleEvent(state == GLUT_DOWN ? muiEventPress : muiEventRelease, 0, x, flipY(y));
    glutPostRedisplay();
}

void muiMotionCallback(int x, int y) {
    if (muiDispatch.leftButtonDown != 1) return;
    muiHandleEvent(muiEventDrag, 0, x, flipY(y));
    glutPostRedisplay();
}

void muiPassiveMotionCallback(int x, int y) {
    muiHandleEvent(muiEventLocate, 0, x, flipY(y));
    glutPostRedisplay();
}

void muiMenuStateCallback(int status) { muiDispatch.menuInUse = status; }

void muiReshapeCallback(int width, int height) {
    muiDispatch.windowWidth = width;
    muiDispatch.windowHeight = height;
    glViewport(0, 0, width, height);
    glutPostRedisplay();
}

void muiDisplayCallback() {
    glViewport(0, 0, muiDispatch.windowWidth, muiDispatch.windowHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0, muiDispatch.windowWidth, 0, muiDispatch.windowHeight);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    muiDrawUIList(1);
    glutSwapBuffers();
}

void muiInit() {
    glutKeyboardFunc(muiKeyboardCallback);
    glutMouseFunc(muiMouseCallback);
    glutReshapeFunc(muiReshapeCallback);
    glutMotionFunc(muiMotionCallback);
    glutPassiveMotionFunc(muiPassiveMotionCallback);
    glutDisplayFunc(muiDisplayCallback);
    glutMenuStateFunc(muiMenuStateCallback);
}

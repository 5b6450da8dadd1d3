// What the toolkit's own files share beyond the public header: the dispatcher's
// state, the bounded text copy, the window callbacks and the reset used by tests.
#pragma once

#include <cstddef>

#include "toolkit.h"

// The dispatcher's memory between events. GLUT delivers every event to one
// process-wide set of callbacks, so this state is process-wide too.
struct MuiDispatchState {
    int lastUIList;
    muiObject* locatedObject;   // highlighted as under the pointer
    muiObject* selectedObject;  // the left button went down on it
    muiObject* capturedSlider;  // gets the release wherever it happens
    int attachedMenu;           // GLUT menu on the left button, -1 for none
    int menuInUse;              // 1 while GLUT shows a menu
    int leftButtonDown;
    int windowWidth;
    int windowHeight;
    void (*backgroundPress)(int x, int y);
};
extern MuiDispatchState muiDispatch;

// The head cell of UI list id in *head; false, and no message, when no list has that id.
bool muiFindListCons(int id, muiCons** head);

// Forgets the last frame drawn, so that the next pointer move asks for a redisplay.
void muiForgetDrawnFrame();

// Copies at most size - 1 bytes of src and always terminates dst; src may be null.
void muiCopyText(char* dst, std::size_t size, const char* src);

// One ring of a bevelled frame: muiDrawBevel's two colours.
struct MuiRing {
    muiColorFunc first;   // left and top edges
    muiColorFunc second;  // right and bottom edges
};
// Draws count rings, ring k on the box inset by k on all four sides.
void muiDrawRings(const MuiRing* rings, int count, int xmin, int xmax, int ymin, int ymax);

// A new object of a button kind (push or radio) with its box, a zeroed button record
// that names it as owner, and buttonhandler.
muiObject* muiNewButtonObject(muiObjectType type, int xmin, int xmax, int ymin, int ymax);

// The radio kinds' group step, taken by buttonhandler on a completed left click:
// the button turns on and every other member of its ring turns off.
void muiRadioGroupStep(muiObject* button);

// The window callbacks that muiInit installs.
void muiKeyboardCallback(unsigned char key, int x, int y);
void muiMouseCallback(int button, int state, int x, int y);
void muiMotionCallback(int x, int y);
void muiPassiveMotionCallback(int x, int y);
void muiMenuStateCallback(int status);
void muiReshapeCallback(int width, int height);
void muiDisplayCallback();

// Each module puts its process-wide state back to its start values.
void muiResetObjects();  // frees every object and cell, empties the UI list table
void muiResetDispatch();
void muiResetSliders();  // the grab and mode of both orientations

// The whole toolkit back to its start, for tests.
void muiResetToolkit();

// Slider drag state of one orientation, read by tests.
struct MuiSliderDragState {
    int grab;
    int mode;
};
MuiSliderDragState muiSliderDrag(bool vertical);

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
    int pressUnderWay;         // 1 from a left press until the left release
    muiObject* pressedObject;  // what that press landed on, none for empty space
};
extern MuiDispatchState muiDispatch;

// The kinds an operation works on, as a bit set over the kind codes, and the words
// its misuse message uses for them: "OPERATION: not a NAME".
struct MuiKinds {
    unsigned mask;
    const char* name;
};
constexpr unsigned muiKindBit(muiObjectType type) { return 1u << static_cast<unsigned>(type); }
inline constexpr MuiKinds muiKindsButton = {
    muiKindBit(muiButton) | muiKindBit(muiRadioButton) | muiKindBit(muiTinyRadioButton), "button"};
inline constexpr MuiKinds muiKindsPushButton = {muiKindBit(muiButton), "push button"};
inline constexpr MuiKinds muiKindsLabel = {muiKindBit(muiLabel) | muiKindBit(muiBoldLabel),
                                           "label"};
inline constexpr MuiKinds muiKindsPlainLabel = {muiKindBit(muiLabel), "plain label"};
inline constexpr MuiKinds muiKindsBoldLabel = {muiKindBit(muiBoldLabel), "bold label"};
inline constexpr MuiKinds muiKindsTextbox = {muiKindBit(muiTextbox), "text box"};
inline constexpr MuiKinds muiKindsTextList = {muiKindBit(muiTextList), "text list"};
inline constexpr MuiKinds muiKindsPulldown = {muiKindBit(muiPulldown), "pulldown bar"};
inline constexpr MuiKinds muiKindsRadio = {
    muiKindBit(muiRadioButton) | muiKindBit(muiTinyRadioButton), "radio button"};
inline constexpr MuiKinds muiKindsDiamondRadio = {muiKindBit(muiRadioButton),
                                                  "diamond radio button"};
inline constexpr MuiKinds muiKindsTinyRadio = {muiKindBit(muiTinyRadioButton), "tiny radio button"};
inline constexpr MuiKinds muiKindsVSlider = {muiKindBit(muiVSlider), "vertical slider"};
inline constexpr MuiKinds muiKindsHSlider = {muiKindBit(muiHSlider), "horizontal slider"};

// The first step of every operation that takes an object: muiError with "operation: no
// object" for none and "operation: freed object" for one that muiFreeObject released
// and no new object has taken the place of since.
void muiCheckObject(const muiObject* obj, const char* operation);

// The first step of every kind-specific operation: muiCheckObject, then, unless obj is
// one of the kinds, muiError with "operation: not a NAME".
void muiCheckKind(const muiObject* obj, const MuiKinds& kinds, const char* operation);

// True for an object that muiFreeObject released, until a new object takes its address.
// It reads the pointer's value alone, never the memory behind it.
bool muiIsFreedObject(const muiObject* obj);

// Takes a radio button out of its ring, so that no member points at it any longer.
void muiLeaveRadioRing(muiObject* button);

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

// The frame's batch. Between muiBeginBatch and muiEndBatch the drawing primitives and
// the atlas's text gather into client-side vertex arrays, drawn in the painter's order
// with as few draw calls as the picture allows; muiFlushBatch draws what has gathered,
// before anything goes to GL at once. Outside a batch, with TAVORA_DRAW_PATH=immediate
// (a test-only switch) and on a GL without vertex arrays, every primitive goes to GL at
// once. muiEndBatch draws what is left. Within a batch nothing but the toolkit's own
// calls (and the raster position) may change GL's state: the gathered shapes are drawn
// later, under the state of their flush.
void muiBeginBatch();
void muiEndBatch();
void muiFlushBatch();
bool muiBatchActive();

// A glyph atlas as a run of the batch draws it: its texture, and the texture
// coordinates of an opaque texel for solid shapes in the same run.
struct MuiBatchTexture {
    unsigned name;
    float solidU, solidV;
};
// One glyph into the batch: the window pixels from (left, bottom), width by height,
// textured from uv = {u0, v0, u1, v1} in colour (RGBA).
void muiBatchGlyph(const MuiBatchTexture& texture, int left, int bottom, int width, int height,
                   const float* uv, const float* color);

// A new object of a button kind (push or radio) with its box, a zeroed button record
// that names it as owner, and buttonhandler.
muiObject* muiNewButtonObject(muiObjectType type, int xmin, int xmax, int ymin, int ymax);

// The radio kinds' group step, taken by buttonhandler on a completed left click:
// the button turns on and every other member of its ring turns off.
void muiRadioGroupStep(muiObject* button);

// The window callbacks that muiInit installs.
void muiKeyboardCallback(unsigned char key, int x, int y);
void muiSpecialCallback(int key, int x, int y);
void muiMouseCallback(int button, int state, int x, int y);
void muiMotionCallback(int x, int y);
void muiPassiveMotionCallback(int x, int y);
void muiMenuStatusCallback(int status, int x, int y);
void muiReshapeCallback(int width, int height);
void muiDisplayCallback();

// Tab and Shift+Tab: the focus moves step boxes on (1 or -1) among the text boxes of
// the active list in creation order, wrapping, and the box it lands on has its whole
// text selected.
void muiMoveTextboxFocus(int step);

// A GLUT menu closed with the pointer at (x, y), toolkit coordinates: the menu on the
// left button stays attached only while the pointer is over that menu's bar entry.
void muiPulldownMenuClosed(int x, int y);

// Each module puts its process-wide state back to its start values.
void muiResetObjects();  // frees every object and cell, empties the UI list table
void muiResetDispatch();
void muiResetSliders();  // the grab and mode of both orientations

// What a reset puts back outside the toolkit's own state: nothing in the library that
// programs link, the recording stand-in in the testing library.
void muiResetHost();
// Lets Shift+Tab reach the keyboard callback as Tab with Shift held (see host.cpp).
void muiTakeShiftTab();

// Slider drag state of one orientation, read by tests.
struct MuiSliderDragState {
    int grab;
    int mode;
};
MuiSliderDragState muiSliderDrag(bool vertical);

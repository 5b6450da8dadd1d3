// What the toolkit's own files share beyond the public header: the table of kinds, the
// process state, the bounded text copy, the window callbacks and the batch.
#pragma once

#include <cstddef>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "toolkit.h"

// ---------------------------------------------------------------- the kinds

// What the toolkit knows of one kind: every place that used to switch on the kind code
// reads it here, so a new kind is one more row.
struct MuiKind {
    const char* name;              // its word in misuse messages: "OPERATION: not a NAME"
    void (*draw)(muiObject* obj);  // what muiDrawObject calls
    muiHandler handler;            // what its constructor sets
    std::size_t recordSize;        // the bytes of its kind record that its drawing reads
    bool takesEvents;              // false: never found under the pointer, and it hides
                                   // whatever lies beneath it there (the labels)
};

// Indexed by kind code.
inline constexpr MuiKind muiKindTable[] = {
    {"push button", muiDrawButton, buttonhandler, sizeof(MuiButtonRecord), true},
    {"plain label", muiDrawLabel, muiLabelHandler, muiLabelMax + 1, false},
    {"bold label", muiDrawBoldLabel, muiLabelHandler, muiLabelMax + 1, false},
    {"text box", muiDrawTextbox, muiTextboxHandler, sizeof(MuiTextboxRecord), true},
    {"vertical slider", muiDrawVSlider, vsliderhandler, sizeof(MuiSliderRecord), true},
    {"text list", muiDrawTextList, muiTextListHandler, sizeof(MuiTextListRecord), true},
    {"diamond radio button", muiDrawRadioButton, buttonhandler, sizeof(MuiButtonRecord), true},
    {"tiny radio button", muiDrawTinyRadioButton, buttonhandler, sizeof(MuiButtonRecord), true},
    {"pulldown bar", muiDrawPulldown, muiPulldownHandler, sizeof(MuiPulldownRecord), true},
    {"horizontal slider", muiDrawHSlider, hsliderhandler, sizeof(MuiSliderRecord), true},
};
inline constexpr int muiKindCount = static_cast<int>(std::size(muiKindTable));

// The row of a kind code; none for a code outside the kinds (a program may write any
// value into `type`).
inline const MuiKind* muiKindOf(const muiObject* obj) {
    const int type = obj->type;
    return type >= 0 && type < muiKindCount ? &muiKindTable[type] : nullptr;
}

// The first step of every kind's constructor: muiNewObject, then the kind's code and
// handler.
muiObject* muiNewKindObject(muiObjectType type);

// ---------------------------------------------------------------- the process state

// The dispatcher's memory between events.
struct MuiDispatchState {
    int lastUIList = 0;
    muiObject* locatedObject = nullptr;   // highlighted as under the pointer
    muiObject* selectedObject = nullptr;  // the left button went down on it
    muiObject* capturedSlider = nullptr;  // gets the release wherever it happens
    int attachedMenu = -1;                // GLUT menu on the left button, -1 for none
    int menuInUse = 0;                    // 1 while GLUT shows a menu
    int leftButtonDown = 0;
    int windowWidth = 0;
    int windowHeight = 0;
    void (*backgroundPress)(int x, int y) = nullptr;
    int pressUnderWay = 0;               // 1 from a left press until the left release
    muiObject* pressedObject = nullptr;  // what that press landed on, none for empty space
    void (*specialKey)(int key, int x, int y) = nullptr;  // the program's special keys
    bool drawsCovered = false;  // an event from the window: the next frame covers any drawing
};

// The program's own reshape callback, and whether the toolkit's still hears the resizes:
// a glutReshapeFunc() after muiInit() replaces it, which only the first frame can tell.
struct MuiReshapeState {
    void (*callback)(int width, int height) = nullptr;  // muiSetReshapeCallback()
    bool installed = false;                             // muiInit() has run
    bool heard = false;     // the toolkit's reshape callback has run since
    bool replaced = false;  // a frame came with none: the size is read from GLUT each frame
};

// One slot of the UI list table; a free slot holds the id -1.
struct MuiListSlot {
    int id;
    muiCons* head;
};
constexpr int muiListSlots = 50;
struct MuiListTable {
    MuiListSlot slots[muiListSlots] = {};
    bool initialised = false;  // set by the first muiNewUIList
    int active = 0;            // activeUIList: 0 until the first muiNewUIList
};

// Every object muiNewObject made and muiFreeObject has not released, which a reset
// frees, and the addresses muiFreeObject released, so that a second free or any other
// use of a freed object is told apart from a live one. An address leaves the freed set
// when a new object is made there.
struct MuiAllocations {
    std::set<const muiObject*> objects;
    std::set<const muiObject*> freed;
};

// The press under way on the sliders of one orientation. Only one press can be under
// way at a time, so all sliders of an orientation share it.
struct MuiSliderDragState {
    int grab;
    int mode;
};

// Everything the display callback read for the last frame it drew, byte for byte; a
// pointer move reads the same again and compares as it reads. The record lives for the
// whole run, so that neither a frame nor a move allocates once it has grown; GLUT
// drives one window's callbacks, so one record serves.
struct MuiFrameInputs {
    std::vector<unsigned char> drawn;
    bool drawnValid = false;  // false until a frame that drew a non-empty list 1
};

// One vertex of the batch: window position, texture coordinates, RGBA colour.
struct MuiBatchVertex {
    float x, y;
    float u, v;
    float color[4];
};
// The frame being gathered (see muiBeginBatch). A run is drawn with one texture, a glyph
// atlas, or none; solid shapes join a textured run through its opaque texel (an alpha
// texture leaves the colour as it is under GL_MODULATE), so a run ends only where the
// font changes, the clip changes, or something has to go to GL at once.
struct MuiBatch {
    bool active = false;
    unsigned texture = 0;  // 0: an untextured run
    float solidU = 0, solidV = 0;
    std::vector<MuiBatchVertex> vertices;
    bool colorKnown = false;  // false: GL's current colour was set elsewhere, read it
    float color[4] = {0, 0, 0, 1};
    // The line strip, loop or polygon between muiBegin... and muiEnd.
    bool shapeOpen = false;
    unsigned shapeMode = 0;  // GL_LINE_STRIP, GL_LINE_LOOP or GL_POLYGON
    std::vector<std::pair<int, int>> points;
};

// The two X selections that text boxes use: Ctrl+C, Ctrl+X and Ctrl+V the clipboard,
// the middle button the primary selection.
enum MuiSelection { muiClipboard = 0, muiPrimary = 1 };

// What this process offers as each selection, in Latin-1 as text boxes hold it. In the
// test kit, text given as another program's stands here too.
struct MuiSelections {
    std::string text[2];
    bool offered[2] = {};    // this process holds the selection and serves it
    bool elsewhere[2] = {};  // the test kit: another program holds it, with this text
};

// The toolkit's whole process state. GLUT delivers every event to one process-wide set
// of callbacks and the widgets are reached without any handle, so the state is
// process-wide too; it lives here in one record, and muiResetToolkit puts all of it
// back to these start values at once.
struct MuiState {
    MuiListTable lists;
    MuiAllocations allocations;
    MuiDispatchState dispatch;
    MuiReshapeState reshape;
    unsigned long callbacksRun = 0;  // application callbacks run so far
    MuiFrameInputs frame;
    MuiSliderDragState sliderDrags[2] = {};  // [0] horizontal, [1] vertical
    MuiBatch batch;
    MuiSelections selections;
};
extern MuiState muiState;

// Slider drag state of one orientation, read by tests.
inline MuiSliderDragState muiSliderDrag(bool vertical) {
    return muiState.sliderDrags[vertical ? 1 : 0];
}

// The kinds an operation works on, as a bit set over the kind codes, and the words
// its misuse message uses for them: "OPERATION: not a NAME".
struct MuiKinds {
    unsigned mask;
    const char* name;
};
constexpr unsigned muiKindBit(muiObjectType type) { return 1u << static_cast<unsigned>(type); }
// One kind alone, named as the table names it.
constexpr MuiKinds muiOneKind(muiObjectType type) {
    return {muiKindBit(type), muiKindTable[type].name};
}
inline constexpr MuiKinds muiKindsButton = {
    muiKindBit(muiButton) | muiKindBit(muiRadioButton) | muiKindBit(muiTinyRadioButton), "button"};
inline constexpr MuiKinds muiKindsPushButton = muiOneKind(muiButton);
inline constexpr MuiKinds muiKindsLabel = {muiKindBit(muiLabel) | muiKindBit(muiBoldLabel),
                                           "label"};
inline constexpr MuiKinds muiKindsPlainLabel = muiOneKind(muiLabel);
inline constexpr MuiKinds muiKindsBoldLabel = muiOneKind(muiBoldLabel);
inline constexpr MuiKinds muiKindsTextbox = muiOneKind(muiTextbox);
inline constexpr MuiKinds muiKindsTextList = muiOneKind(muiTextList);
inline constexpr MuiKinds muiKindsPulldown = muiOneKind(muiPulldown);
inline constexpr MuiKinds muiKindsRadio = {
    muiKindBit(muiRadioButton) | muiKindBit(muiTinyRadioButton), "radio button"};
inline constexpr MuiKinds muiKindsDiamondRadio = muiOneKind(muiRadioButton);
inline constexpr MuiKinds muiKindsTinyRadio = muiOneKind(muiTinyRadioButton);
inline constexpr MuiKinds muiKindsVSlider = muiOneKind(muiVSlider);
inline constexpr MuiKinds muiKindsHSlider = muiOneKind(muiHSlider);
inline constexpr MuiKinds muiKindsSlider = {muiKindBit(muiVSlider) | muiKindBit(muiHSlider),
                                            "slider"};

// True when obj is of one of the kinds.
inline bool muiIsKind(const muiObject* obj, const MuiKinds& kinds) {
    const auto type = static_cast<unsigned>(obj->type);
    return type < 32u && (kinds.mask & (1u << type)) != 0;
}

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

// The head cell of UI list id; muiError with "operation: illegal UI list identifier"
// when no list has that id.
muiCons* muiListHead(int id, const char* operation);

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

// The window has a new size: every pulldown bar set to follow the top edge takes it.
void muiPulldownWindowResized(int width, int height);

// Calls fn with every object that muiNewObject made and muiFreeObject has not released,
// in no particular order.
void muiForEachObject(void (*fn)(muiObject* obj, const void* data), const void* data);

// A GLUT menu closed with the pointer at (x, y), toolkit coordinates: the menu on the
// left button stays attached only while the pointer is over that menu's bar entry.
void muiPulldownMenuClosed(int x, int y);

// The selections (clipboard.cpp). muiSetSelection offers Latin-1 text as the selection,
// to other X programs as UTF-8 or Latin-1, whichever they ask for; muiGetSelection reads
// the selection of whichever program holds it (this one included) as Latin-1, leaving
// out what Latin-1 cannot hold, and is false when nobody offers one. Without X (the
// recording stand-in, another window system) the selections stay within the process;
// the test kit sets another program's text with muiTestSetClipboardText.
void muiSetSelection(MuiSelection which, const std::string& latin1);
bool muiGetSelection(MuiSelection which, std::string* latin1);
std::string muiLatin1ToUtf8(const std::string& latin1);
std::string muiUtf8ToLatin1(const std::string& utf8);  // ill-formed bytes left out too

// The special-key callback that muiInit installs.
void muiSpecialCallback(int key, int x, int y);

// Lets Shift+Tab reach the keyboard callback as Tab with Shift held (see host.cpp).
void muiTakeShiftTab();

// Stops the current window's pointer events from coming twice (see host.cpp).
void muiDropMultiPointerEvents();

// Called after each swap: lets the events that follow a frame be read in one look at
// the X connection rather than two (see host.cpp).
void muiCloseSwapRoundTrip();

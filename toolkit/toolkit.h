// The widget toolkit: objects kept in numbered UI lists, GLUT events turned into
// toolkit events, and the widget kinds, all drawn in immediate-mode OpenGL.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------- kinds, codes

enum muiObjectType : int32_t {
    muiButton = 0,
    muiLabel = 1,
    muiBoldLabel = 2,
    muiTextbox = 3,
    muiVSlider = 4,
    muiTextList = 5,
    muiRadioButton = 6,
    muiTinyRadioButton = 7,
    muiPulldown = 8,
    muiHSlider = 9,
};

enum muiDeviceEvent {
    muiEventDrag = 1,         // pointer moved with the left button held
    muiEventLocate = 2,       // pointer moved with no button held
    muiEventPress = 3,        // left button down
    muiEventRelease = 4,      // left button up
    muiEventClick = 5,        // raised only by applications that dispatch themselves
    muiEventMiddlePress = 6,  // middle button down
    muiEventKey = 7,          // a typed character, 0 to 255, in the key argument
};

enum muiResult {
    muiResultNone = 0,
    muiResultSliderRelease = 2,
    muiResultSliderStepDown = 3,
    muiResultSliderStepUp = 4,
    muiResultSliderThumb = 5,
    muiResultButtonPress = 6,
    muiResultTextboxEnter = 7,
    muiResultTextListRelease = 8,
    muiResultTextListConfirm = 9,
};

// ---------------------------------------------------------------- records

struct muiObject;
typedef int (*muiHandler)(muiObject* obj, int event, int key, int x, int y);
typedef void (*muiCallback)(muiObject* obj, int result);
typedef void (*muiColorFunc)();

// Every widget. The 16-bit flags read back sign-extended and store the low 16 bits.
struct muiObject {
    muiObjectType type;
    int32_t xmin, xmax, ymin, ymax;
    int16_t active, enable, select, locate, visible;
    muiHandler handler;
    int32_t id;
    int32_t uilist;
    void* object;  // the kind record
    muiCallback callback;
};

// One cell of a UI list; chains run from the newest object to the oldest.
struct muiCons {
    muiCons* next;
    muiObject* obj;
};

// Push buttons and both radio kinds.
struct MuiButtonRecord {
    char label[64];
    MuiButtonRecord* ringNext;  // the radio ring; none for a push button
    muiObject* owner;
};

constexpr int muiTextboxMax = 200;
struct MuiTextboxRecord {
    char text[muiTextboxMax + 1];
    int32_t anchor;   // where the left button went down; the insertion point
    int32_t caret;    // follows the pointer while dragging
    int32_t columns;  // character cells shown: (xmax - xmin - 9) / 9
};

struct MuiTextListRecord {
    int32_t lines;
    char** strings;  // borrowed, ends with a null entry
    int32_t top;
    int32_t count;
    int32_t selected;  // -1 for none
};

constexpr int muiLabelMax = 150;  // characters a label holds; its record is 201 bytes

constexpr int muiPulldownMaxEntries = 29;
struct MuiPulldownEntry {
    char name[40];
    int32_t menu;
    int32_t x;  // text offset from the bar's left edge
};
struct MuiPulldownRecord {
    int32_t count;
    int32_t help;
    MuiPulldownEntry entries[31];  // 0..28 regular, 29 right end only, 30 help
};

struct MuiSliderRecord {
    int32_t thumbPos;   // centre of the thumb along the slider
    int32_t thumbHalf;  // 0, or at least 13
    int32_t restPos;    // thumbPos when the current press began
    int32_t arrowStep;
    int32_t hasThumbRoom;
};

// ---------------------------------------------------------------- UI lists and objects

void muiNewUIList(int id);                                // new empty list, made active
void muiAddToUIList(int id, muiObject* obj);              // at the head of the chain
muiCons* muiGetListCons(int id);                          // head cell, none when empty
void muiSetActiveUIList(int id);                          // no check that it exists
int muiGetActiveUIList();                                 // 0 for none
muiObject* muiLocateObject(int id, int x, int y);         // object of list id under a point
muiObject* muiLocateInCons(muiCons* cons, int x, int y);  // labels stop the walk
void muiDrawUIList(int id);                               // clear, then draw newest first
void muiClearWindow();                                    // background grey

muiObject* muiNewObject();                            // common part of every constructor
void muiFreeObject(muiObject* obj);                   // kind record (not labels'), then object
void muiDrawObject(muiObject* obj);                   // the kind's drawing routine
int muiObjectContains(muiObject* obj, int x, int y);  // edges included
void muiGetObjectBox(muiObject* obj, int* xmin, int* ymin, int* xmax, int* ymax);
void muiSetCallback(muiObject* obj, muiCallback callback);
[[noreturn]] void muiError(const char* message);  // message to stderr, exit 1
void muiResetToolkit();

void muiSetId(muiObject* obj, int id);
int muiGetId(muiObject* obj);
void muiSetUIList(muiObject* obj, int id);
int muiGetUIList(muiObject* obj);
void muiSetActive(muiObject* obj, int value);
int muiGetActive(muiObject* obj);
void muiSetEnable(muiObject* obj, int value);
int muiGetEnable(muiObject* obj);
void muiSetSelect(muiObject* obj, int value);
int muiGetSelect(muiObject* obj);
void muiSetLocate(muiObject* obj, int value);
int muiGetLocate(muiObject* obj);
void muiSetVisible(muiObject* obj, int value);
int muiGetVisible(muiObject* obj);

// ---------------------------------------------------------------- dispatch

void muiInit();                                         // installs the window callbacks
void muiHandleEvent(int event, int key, int x, int y);  // toolkit coordinates
void muiSetBackgroundPressCallback(void (*callback)(int x, int y));
muiObject* muiGetActiveTextbox();  // newest active box of the active list

// ---------------------------------------------------------------- palette and primitives

void muiBlack();
void muiWhite();
void muiLightGray();
void muiGray();
void muiMediumGray();
void muiDarkGray();
void muiDarkestGray();
void muiBlue();
void muiLavender();
void muiRose();
void muiYellow();
void muiSlate();
void muiTeal();
void muiPaleCyan();
void muiBackground();

void muiDrawBevel(int xmin, int xmax, int ymin, int ymax, muiColorFunc topLeft,
                  muiColorFunc bottomRight);
void muiFillRect(int x1, int y1, int x2, int y2);
void muiDrawRectOutline(int x1, int y1, int x2, int y2);
void muiEraseRect(int x1, int y1, int x2, int y2);
void muiDrawWindowFrame();
void muiBeginLineStrip(int x, int y);
void muiBeginPolygon(int x, int y);
void muiVertex(int x, int y);
void muiEnd();
void muiSetRasterPos(int x, int y);
void muiDrawString(const char* text, int style);  // 1, 2: Helvetica 12; 3: 9 by 15
void muiSetClip(int x, int y, int width, int height);
void muiClearClip();

// ---------------------------------------------------------------- push buttons

muiObject* muiNewButton(int xmin, int xmax, int ymin, int ymax);
void muiSetButtonLabel(muiObject* button, const char* text);  // cut at 63 characters
int muiStringWidth(const char* text);                         // pixels in Helvetica 12
void muiDrawButton(muiObject* button);
int buttonhandler(muiObject* button, int event, int key, int x, int y);

// ---------------------------------------------------------------- labels

muiObject* muiNewLabel(int x, int y, const char* text);
muiObject* muiNewBoldLabel(int x, int y, const char* text);
void muiChangeLabel(muiObject* label, const char* text);
void muiDrawLabel(muiObject* label);
void muiDrawBoldLabel(muiObject* label);

// ---------------------------------------------------------------- text box

muiObject* muiNewTextbox(int xmin, int xmax, int ymin);
char* muiGetTextboxString(muiObject* box);  // the box's own buffer
void muiSetTextboxString(muiObject* box, const char* text);
void muiClearTextbox(muiObject* box);
void muiActivateTextbox(muiObject* box);
int muiTextboxHandler(muiObject* box, int event, int key, int x, int y);
void muiDrawTextbox(muiObject* box);

// ---------------------------------------------------------------- text list

muiObject* muiNewTextList(int xmin, int ymin, int xmax, int lines);
void muiSetTextListStrings(muiObject* list, char** strings);
int muiGetTextListSelection(muiObject* list);
void muiSetTextListTop(muiObject* list, int index);
void muiSetTextListTopFraction(muiObject* list, float fraction);
int muiTextListHandler(muiObject* list, int event, int key, int x, int y);
void muiDrawTextList(muiObject* list);

// ---------------------------------------------------------------- pulldown bar

muiObject* muiNewPulldown();  // across the top of the current window
void muiAddPulldownEntry(muiObject* bar, const char* name, int menu, int help);
int muiPulldownHandler(muiObject* bar, int event, int key, int x, int y);
void muiDrawPulldown(muiObject* bar);

// ---------------------------------------------------------------- radio buttons

muiObject* muiNewRadioButton(int xmin, int ymin);
muiObject* muiNewTinyRadioButton(int xmin, int ymin);
void muiLinkButtons(muiObject* a, muiObject* b);
void muiResetRadioGroup(muiObject* button);
void muiDrawRadioButton(muiObject* button);
void muiDrawTinyRadioButton(muiObject* button);
void muiDrawRadioLabel(muiObject* button);

// ---------------------------------------------------------------- sliders

muiObject* muiNewVSlider(int xmin, int ymin, int ymax, int thumbCentre, int thumbHalf);
muiObject* muiNewHSlider(int xmin, int ymin, int xmax, int thumbCentre, int thumbHalf);
double muiGetVSliderValue(muiObject* slider);
double muiGetHSliderValue(muiObject* slider);
void muiSetVSliderValue(muiObject* slider, float value);
void muiSetHSliderValue(muiObject* slider, float value);
void muiSetVSliderThumbHalf(muiObject* slider, int half);
void muiSetHSliderThumbHalf(muiObject* slider, int half);
void muiSetVSliderStep(muiObject* slider, int step);
void muiSetHSliderStep(muiObject* slider, int step);
void muiSetVSliderProportion(muiObject* slider, double fraction, double top);
void muiSetHSliderProportion(muiObject* slider, double fraction, double top);
int vsliderhandler(muiObject* slider, int event, int key, int x, int y);
int hsliderhandler(muiObject* slider, int event, int key, int x, int y);
void muiDrawVSlider(muiObject* slider);
void muiDrawHSlider(muiObject* slider);
void muiDrawVSliderArrows(muiObject* slider);
void muiDrawHSliderArrows(muiObject* slider);

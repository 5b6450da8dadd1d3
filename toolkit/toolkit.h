// The widget toolkit: objects kept in numbered UI lists, GLUT events turned into
// toolkit events, and the widget kinds, all drawn in immediate-mode OpenGL.
#ifndef TAVORA_TOOLKIT_H
#define TAVORA_TOOLKIT_H

#include <cstdint>

/// @mainpage Tavora toolkit
///
/// A small widget toolkit drawn in immediate-mode OpenGL on GLUT. Include
/// `<tavora/toolkit.h>` and link `Tavora::toolkit` (CMake, `find_package(TavoraToolkit)`)
/// or `tavora-toolkit` (pkg-config). Windowless tests of one's own screens link the test
/// kit instead: see @ref testing.
///
/// **A program**: create the GLUT window (glutInit(), glutInitWindowSize(),
/// glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB), glutCreateWindow()), create its GLUT
/// menus (or let the bar make each when first needed: muiAddPulldownMenuMaker()), call
/// muiNewUIList(1), create the widgets into it, set their callbacks with
/// muiSetCallback(), create the pulldown bar last, call muiInit() and enter
/// glutMainLoop().
///
/// **Coordinates**: every position and size is in window pixels, with the origin at the
/// bottom-left corner of the window and y growing upwards (GLUT counts y from the top;
/// the toolkit turns its y into windowHeight - y). A box is given by its edges `xmin`,
/// `xmax`, `ymin`, `ymax`, edges included: a point is in the box when
/// xmin <= x <= xmax and ymin <= y <= ymax. When the window is resized the layout stays
/// anchored at the bottom-left corner: nothing moves but the top edge of the window. A
/// program that lays its widgets out again hears each new size through
/// muiSetReshapeCallback() (not glutReshapeFunc(): the toolkit's own reshape callback
/// must keep hearing them), and muiSetPulldownFollowsTop() keeps the bar at the top.
///
/// **UI lists**: every object is created into the active UI list (@ref uilists). Events
/// go to the objects of the active list; the display callback always draws UI list 1,
/// whichever list is active, so a program must create list 1 before the window is first
/// shown. The table holds 50 lists and none is ever removed (muiResetToolkit() aside).
///
/// **Results**: an object's kind handler answers every event with a result code
/// (#muiResult); every non-zero result goes at once to the callback set with
/// muiSetCallback(). Each kind's group lists the results it sends and when. The
/// handlers are named muiKINDHandler (muiTextboxHandler(), muiLabelHandler()), but for
/// the three that programs written for this toolkit already call by their first names:
/// buttonhandler(), vsliderhandler() and hsliderhandler().
///
/// **Ownership**: labels and buttons copy the texts they are given; a text box owns its
/// text and hands out its own buffer; a text list borrows the caller's array of strings,
/// which must stay valid while the list can be drawn. Objects live until the program
/// ends or until muiFreeObject() releases one, which also takes it out of every UI list
/// and radio ring that holds it; the pointer is then dead, and the toolkit refuses it
/// where it can tell (see Misuse).
///
/// **Changes made outside an event**: the toolkit asks GLUT for a redisplay after each
/// key and mouse button event it dispatches, and after each pointer move that ran an
/// application callback or changed what the window shows, so whatever a widget's
/// callback changes is shown at once. A change made anywhere else (in a timer, an idle callback or
/// a GLUT menu's callback) is drawn only at the next redisplay: call glutPostRedisplay() after it.
/// No operation of the toolkit redraws the window by itself.
///
/// **enable and visible**: only some kinds honour them. `enable`: sliders (0: no events,
/// no thumb) and radio buttons (0: a disabled look, events still taken). `visible`: text
/// lists, the pulldown bar and radio buttons draw nothing while it is 0 (a tiny radio
/// button erases its box), sliders erase their track and ignore events; push buttons,
/// labels and text boxes are drawn whatever it holds.
///
/// **None and bad arguments**: one rule for every operation. A text given as none (a null
/// pointer) is the empty text; an out-pointer given as none is an answer not wanted, the
/// others are still given; a callback given as none is no callback, a colour given as
/// none keeps the current colour; an object given as
/// none is refused ("OPERATION: no object", below); a list id of 0 or below is no list's.
/// Each operation's documentation says which of these it takes.
///
/// **Misuse** is not returned to the caller: the toolkit writes one line, which begins
/// with the name of the operation, to the standard error stream and ends the process with
/// exit status 1 (see muiError()). In the test kit the same message is thrown instead.
/// The messages:
/// - "muiNewUIList: No more UI lists available": a 51st UI list;
/// - "muiAddToUIList: no active UI list": an object created, or added, while no list is
///   active;
/// - "OPERATION: illegal UI list identifier": a list id that no list has (0 and below
///   included), given to muiNewUIList() (0 and below only), muiAddToUIList(),
///   muiGetListCons(), muiLocateObject() or muiDrawUIList() (the display callback's is
///   "muiDrawUIList: ..."), met as the active list after muiSetActiveUIList() by
///   muiHandleEvent() and muiGetActiveTextbox(), or as a text box's own list by
///   muiActivateTextbox(), muiSelectTextboxText() and muiTextboxHandler();
/// - "muiHandleEvent: no active UI list": an event while no list is active;
/// - "muiAddPulldownEntry: more than 29 entries": a 30th regular pulldown entry;
/// - "muiChangeLabel: not a label": muiChangeLabel() given another kind;
/// - "muiLinkButtons: attempt to link non radio buttons": muiLinkButtons() given an
///   object that is not a radio button, or one of each radio kind;
/// - "buttonhandler: wacko event": buttonhandler() given an event code it does not know;
/// - "OPERATION: no object": any operation that takes an object given none (a null
///   pointer), whatever its kind checks;
/// - "OPERATION: freed object": any operation that takes an object given one that
///   muiFreeObject() released, while the toolkit still knows the address as freed (until
///   a new object is made at the same address); a second muiFreeObject() of an object is
///   "muiFreeObject: freed object";
/// - "OPERATION: not a KIND": every other kind-specific operation given an object of a
///   kind it does not work on: KIND is "button" (push and both radio kinds),
///   "push button", "label" (plain and bold), "plain label", "bold label", "text box",
///   "text list", "pulldown bar", "radio button" (both radio kinds), "diamond radio
///   button", "tiny radio button", "vertical slider" or "horizontal slider", as each
///   operation's documentation says. Operations on any object (the flag, id and UI list
///   accessors, muiObjectContains(), muiGetObjectBox(), muiSetCallback(),
///   muiDrawObject(), muiFreeObject(), muiAddToUIList()) take every kind.
///
/// The toolkit runs in the one thread of the GLUT main loop; its state is process-wide.

// ---------------------------------------------------------------- kinds, codes

/// @defgroup codes Kinds, events and results
/// @brief The kind codes of objects, the event codes of muiHandleEvent() and the result
/// codes that handlers return.
/// @{

/// The kind of an object, in muiObject::type.
enum muiObjectType : int32_t {
    muiButton = 0,           ///< push button, muiNewButton()
    muiLabel = 1,            ///< plain label, muiNewLabel()
    muiBoldLabel = 2,        ///< bold label, muiNewBoldLabel()
    muiTextbox = 3,          ///< one-line text box, muiNewTextbox()
    muiVSlider = 4,          ///< vertical slider, muiNewVSlider()
    muiTextList = 5,         ///< text list, muiNewTextList()
    muiRadioButton = 6,      ///< diamond radio button, 23 by 23 pixels, muiNewRadioButton()
    muiTinyRadioButton = 7,  ///< tiny radio button, 15 by 15 pixels, muiNewTinyRadioButton()
    muiPulldown = 8,         ///< pulldown menu bar, muiNewPulldown()
    muiHSlider = 9,          ///< horizontal slider, muiNewHSlider()
};

/// The events that muiHandleEvent() passes to the handlers. The key argument is 0 for
/// every event but #muiEventKey. The right button and the middle button's release raise
/// no event; of the keys without a character code only the editing keys (#muiEditKey)
/// do, while a text box has the focus.
enum muiDeviceEvent {
    muiEventDrag = 1,         ///< pointer moved with the left button held
    muiEventLocate = 2,       ///< pointer moved with no button held
    muiEventPress = 3,        ///< left button down
    muiEventRelease = 4,      ///< left button up
    muiEventClick = 5,        ///< raised only by applications that dispatch themselves
    muiEventMiddlePress = 6,  ///< middle button down
    muiEventKey = 7,          ///< a typed character, 0 to 255, #muiKeyBackTab or a #muiEditKey
};

/// Keys that move the focus rather than edit: muiHandleEvent() takes them for the whole
/// list (see muiSelectTextboxText()). The keyboard callback passes Tab typed with Shift
/// held as #muiKeyBackTab. On X, where Shift+Tab is a "left tab" key that stands for no
/// character, muiInit() binds that key to Tab for this program alone, so that GLUT
/// reports it as Tab with Shift held; while Caps Lock or Num Lock is on, X still sends
/// no key for it.
enum muiFocusKey {
    muiKeyTab = 9,        ///< Tab: the next text box of the active list, wrapping
    muiKeyBackTab = 256,  ///< Shift+Tab: the previous text box, wrapping
};

/// The editing keys that have no character code, as #muiEventKey codes: the
/// special-key callback that muiInit() installs passes GLUT's arrow, Home and End keys
/// so, with #muiKeyShift added while Shift is held, to the text box that has the focus
/// (see @ref textbox). The Delete key types character 127 (so does the keypad's).
enum muiEditKey {
    muiKeyLeft = 257,    ///< the caret one character left
    muiKeyRight = 258,   ///< the caret one character right
    muiKeyHome = 259,    ///< the caret to the start of the text
    muiKeyEnd = 260,     ///< the caret to its end
    muiKeyShift = 1024,  ///< added to one of the four: the move extends the selection
};

/// The results that handlers return; every non-zero one goes to the object's callback.
/// Code 1 is never returned.
enum muiResult {
    muiResultNone = 0,             ///< nothing to report; labels and the bar always
    muiResultSliderRelease = 2,    ///< a slider: the left button went up, or a click hit an arrow
    muiResultSliderStepDown = 3,   ///< a slider pressed on its low (bottom or left) arrow
    muiResultSliderStepUp = 4,     ///< a slider pressed on its high (top or right) arrow
    muiResultSliderThumb = 5,      ///< a slider pressed between its arrows
    muiResultButtonPress = 6,      ///< a push or radio button was clicked or middle-pressed
    muiResultTextboxEnter = 7,     ///< a text box: Enter (13) or line feed (10) typed
    muiResultTextListRelease = 8,  ///< a text list: the left button went up over a line
    muiResultTextListConfirm = 9,  ///< a text list: the middle button went down over a line
};

/// @}

// ---------------------------------------------------------------- records

/// @defgroup records Records
/// @brief The object record, the UI list cell and the kinds' records.
///
/// The kinds' records are shown so that a program can read them while debugging; the
/// kinds' operations are the way to change them.
/// @{

struct muiObject;
/// A kind's event handler: handler(object, event, key, x, y) returns a #muiResult.
typedef int (*muiHandler)(muiObject* obj, int event, int key, int x, int y);
/// An application's callback: called with the object and every non-zero result.
typedef void (*muiCallback)(muiObject* obj, int result);
/// A palette colour: sets the current OpenGL colour.
typedef void (*muiColorFunc)();

/// Every widget. The 16-bit flags read back sign-extended and store the low 16 bits.
struct muiObject {
    muiObjectType type;    ///< the kind
    int32_t xmin;          ///< left edge of the box
    int32_t xmax;          ///< right edge of the box (labels: 0)
    int32_t ymin;          ///< bottom edge of the box
    int32_t ymax;          ///< top edge of the box (labels: 0)
    int16_t active;        ///< a radio button is on, or a text box takes the keys; 0 at creation
    int16_t enable;        ///< 1 at creation; honoured by sliders and radio buttons only
    int16_t select;        ///< non-zero while the left button, pressed on the object, is held
    int16_t locate;        ///< non-zero while the object is highlighted as under the pointer
    int16_t visible;       ///< 1 at creation; 0 hides text lists, the bar, radio buttons, sliders
    muiHandler handler;    ///< the kind's event handler
    int32_t id;            ///< the application's own number, 0 at creation
    int32_t uilist;        ///< the UI list that was active when the object was created
    void* object;          ///< the kind record, owned by the object
    muiCallback callback;  ///< the application's callback, none at creation
};

/// One cell of a UI list; chains run from the newest object to the oldest.
struct muiCons {
    muiCons* next;   ///< the older object's cell, none at the tail
    muiObject* obj;  ///< the object
};

/// The record of push buttons and of both radio kinds.
struct MuiButtonRecord {
    char label[64];             ///< the text, at most 63 characters
    MuiButtonRecord* ringNext;  ///< the next member of a radio ring; none for a push button
    muiObject* owner;           ///< the object that owns the record
};

/// Characters a text box holds.
constexpr int muiTextboxMax = 200;
/// The record of a text box.
struct MuiTextboxRecord {
    char text[muiTextboxMax + 1];  ///< the text, at most 200 characters
    int32_t anchor;                ///< where the left button went down; the insertion point
    int32_t caret;                 ///< follows the pointer while dragging
    int32_t columns;               ///< character cells shown: (xmax - xmin - 9) / 9
};

/// The record of a text list.
struct MuiTextListRecord {
    int32_t lines;     ///< lines shown
    char** strings;    ///< borrowed, ends with a null entry
    int32_t top;       ///< index of the string on the highest line
    int32_t count;     ///< strings counted by muiSetTextListStrings()
    int32_t selected;  ///< the picked string's index, -1 for none
};

/// Characters a label holds; its record is 201 bytes.
constexpr int muiLabelMax = 150;

/// Regular entries a pulldown bar holds.
constexpr int muiPulldownMaxEntries = 29;
/// One entry of a pulldown bar.
struct MuiPulldownEntry {
    char name[40];      ///< the text, at most 39 characters
    int32_t menu;       ///< the GLUT menu attached while the pointer is over the entry
    int32_t x;          ///< text offset from the bar's left edge
    int (*makeMenu)();  ///< makes the menu when first needed, muiAddPulldownMenuMaker()
};
/// The record of a pulldown bar.
struct MuiPulldownRecord {
    int32_t count;                 ///< regular entries, 0 to 29
    int32_t help;                  ///< 1 once a help entry was set
    MuiPulldownEntry entries[31];  ///< 0..28 regular, 29 right end only, 30 help
    int32_t followsTop;            ///< 1: kept to the window's top edge, muiSetPulldownFollowsTop()
};

/// The record of both slider kinds; positions run along the slider (y for a vertical
/// slider, x for a horizontal one).
struct MuiSliderRecord {
    int32_t thumbPos;      ///< the thumb's centre, in window pixels
    int32_t thumbHalf;     ///< half the thumb's length: 0, or at least 13
    int32_t restPos;       ///< thumbPos when the current press began
    int32_t arrowStep;     ///< pixels one arrow step moves the thumb
    int32_t hasThumbRoom;  ///< 1 when the slider is longer than 66 pixels: the thumb is drawn
};

/// @}

// ---------------------------------------------------------------- UI lists and objects

/// @defgroup uilists UI lists and objects
/// @brief The list table, the object record's operations and the whole-toolkit reset.
///
/// A UI list is a numbered chain of objects, newest first. The table has 50 slots; list
/// ids are the application's choice, but 0 means no list and -1 marks a free slot. Every
/// walk starts at the newest object: searches prefer newer objects, drawing draws them
/// first, so older objects end up on top where boxes overlap.
/// @{

/// Takes a slot for a new, empty list with this id and makes it the active list. No
/// check is made that the id is in use already; lookups find the lowest slot holding it.
/// A 51st list ends the process with "muiNewUIList: No more UI lists available", an id
/// of 0 or below (0 means no list, -1 marks a free slot) with "muiNewUIList: illegal UI
/// list identifier".
void muiNewUIList(int id);
/// Puts a new cell for the object at the head of list @p id. Ends the process with
/// "muiAddToUIList: no active UI list" for id 0 and "muiAddToUIList: illegal UI list
/// identifier" for an id no list has, then checks the object ("muiAddToUIList: no
/// object", "muiAddToUIList: freed object").
void muiAddToUIList(int id, muiObject* obj);
/// The list's head cell (its newest object), none when the list is empty; "muiGetListCons:
/// illegal UI list identifier" for an id no list has.
muiCons* muiGetListCons(int id);
/// Makes @p id the active list: new objects go there and events reach its objects. No
/// check that such a list exists; the next event or lookup makes it.
void muiSetActiveUIList(int id);
/// The active list's id, 0 before the first muiNewUIList().
int muiGetActiveUIList();
/// The newest object of list @p id whose box holds the point, or none; a label holding
/// the point hides everything beneath it (a label's box holds a point only when the
/// label stands at x and y of 0 or less).
muiObject* muiLocateObject(int id, int x, int y);
/// The same search along the chain that starts at @p cons (none: an empty chain).
muiObject* muiLocateInCons(muiCons* cons, int x, int y);
/// Clears the window and draws every object of the list, newest first; an empty list
/// draws nothing at all, not even the background.
void muiDrawUIList(int id);
/// Clears the whole window to the background grey (214, 214, 214), leaving that grey as
/// the current colour.
void muiClearWindow();

/// The common part of every kind's constructor: a zero-filled object with `enable` and
/// `visible` 1, added to the active list (which must exist: see muiAddToUIList()).
muiObject* muiNewObject();
/// Takes the object out of every UI list that holds it (releasing its cells) and out of
/// its radio ring (the rest of the ring stays one ring), makes the dispatcher forget it
/// as highlighted, pressed or captured, then releases its kind record (a label's text
/// too) and the object. Drawing, searching and sending events to its lists afterwards
/// never reach it. The pointer is dead afterwards: a second free, or any other operation
/// given it, is the misuse "OPERATION: freed object" while the toolkit still knows the
/// address (until a new object is made there). Misuse: "muiFreeObject: no object".
/// The three programs never free an object.
void muiFreeObject(muiObject* obj);
/// Calls the drawing routine of the object's kind; an unknown kind code draws nothing.
/// While the toolkit's own window callbacks dispatch an event, and once the display
/// callback has drawn a non-empty UI list 1, it draws nothing: that event ends in a frame
/// that clears the window and draws the list whole, or in none, so drawing into the back
/// buffer then could never be seen. Handlers draw what they change through it, which a
/// program that calls muiHandleEvent() itself still gets at once.
void muiDrawObject(muiObject* obj);
/// 1 when the point lies in the object's box, edges included, else 0.
int muiObjectContains(muiObject* obj, int x, int y);
/// Copies the four edges of the object's box out; note the order of the arguments. An
/// edge given no place (none) is not wanted; the others are still given.
void muiGetObjectBox(muiObject* obj, int* xmin, int* ymin, int* xmax, int* ymax);
/// Sets the callback that receives every non-zero result of the object's handler; none
/// for no callback.
void muiSetCallback(muiObject* obj, muiCallback callback);
/// Reports misuse: writes the message and a newline to the standard error stream and
/// ends the process with exit status 1 through the normal exit path. In the test kit it
/// throws a `std::runtime_error` with the message instead. Never returns. No message
/// (none) is reported as "muiError: no message".
[[noreturn]] void muiError(const char* message);
/// Puts the whole toolkit back to its state at start: releases every object, kind record
/// and list cell, empties the list table (no list is active), and forgets the dispatcher's
/// state (highlighted, pressed and captured objects, attached menu, window size, background
/// press and special-key callbacks), the sliders' drag state and the text this process
/// offers as the clipboard. Objects handed out before are then gone.
/// Meant for tests, so that each case starts clean; the test kit also forgets its
/// recording.
void muiResetToolkit();

/// Sets the application's number. @see muiGetId
void muiSetId(muiObject* obj, int id);
/// The application's number, 0 at creation.
int muiGetId(muiObject* obj);
/// Sets the id of the object's UI list, which muiActivateTextbox() looks at.
void muiSetUIList(muiObject* obj, int id);
/// The id of the list that was active when the object was created.
int muiGetUIList(muiObject* obj);
/// Sets `active`: turns one radio button on or off without touching its ring, or gives
/// a text box the keys without taking them from the others (see muiActivateTextbox()).
void muiSetActive(muiObject* obj, int value);
/// `active`: a radio button is on, or a text box takes the keys.
int muiGetActive(muiObject* obj);
/// Sets `enable`. Only sliders (0: no events, no thumb) and radio buttons (0: a disabled
/// look, events still taken) honour it.
void muiSetEnable(muiObject* obj, int value);
/// `enable`, 1 at creation.
int muiGetEnable(muiObject* obj);
/// Sets `select`, which buttons and sliders keep themselves.
void muiSetSelect(muiObject* obj, int value);
/// `select`: non-zero while the left button pressed on the object is held.
int muiGetSelect(muiObject* obj);
/// Sets `locate`, which buttons keep themselves; a slider draws its part codes from it.
void muiSetLocate(muiObject* obj, int value);
/// `locate`: non-zero while the object is highlighted as under the pointer.
int muiGetLocate(muiObject* obj);
/// Sets `visible`. 0 hides text lists, the pulldown bar and diamond radio buttons
/// (nothing drawn), tiny radio buttons (box erased) and sliders (track erased, events
/// ignored); push buttons, labels and text boxes are drawn whatever it holds.
void muiSetVisible(muiObject* obj, int value);
/// `visible`, 1 at creation.
int muiGetVisible(muiObject* obj);

/// @}

// ---------------------------------------------------------------- dispatch

/// @defgroup dispatch Events and window callbacks
/// @brief The window callbacks and the routing of events to objects.
///
/// Every keystroke, mouse button change and pointer move becomes one event, dispatched
/// to one object of the active list. A keystroke or a button change then asks GLUT for
/// a redisplay; a pointer move (with no button held, or dragging) asks for one only when
/// it could change the picture: when an application callback ran, or when anything the
/// display draws from (the window size, UI list 1 and its objects' boxes, flags and
/// records, the strings its text lists show) differs from what the last frame drew. A
/// move that changes nothing, such as one across a text list or a label, draws no frame;
/// before the first frame, and while list 1 is missing or empty, every move asks for one.
/// The display callback clears the window and draws UI list 1, whichever list is active.
/// @{

/// Installs the keyboard, special-key, mouse, reshape, motion, passive motion, display and
/// menu status callbacks of the current window, and on X binds Shift+Tab's "left tab" key to Tab
/// for this program alone (see #muiKeyBackTab). On X it also stops the window's XInput 2
/// pointer events, which freeglut asks for beside the core ones for its multi-pointer
/// callbacks (glutMultiMotionFunc() and its kin then hear nothing from this window): the
/// toolkit reads the core events, and every move would otherwise come twice. Call it once,
/// after the window and its objects exist and before glutMainLoop().
void muiInit();
/// Dispatches one event in toolkit coordinates (y upwards). Tab (#muiKeyTab) and
/// Shift+Tab (#muiKeyBackTab) move the focus to the next or previous text box of the
/// active list in creation order, wrapping (the first or last when none has it), with
/// that box's whole text selected; other keys go to the active text box of the active
/// list (dropped when there is none); a release goes to the slider the
/// left button went down on, wherever it happens; otherwise the event goes to the newest
/// object of the active list under the point (none under a label), or, over empty space,
/// to a captured slider. A left press over empty space calls the background press
/// callback. A change of active list resets `select` and `locate` on its objects at its
/// first event. Ends the process with "muiHandleEvent: no active UI list" while no list is
/// active.
void muiHandleEvent(int event, int key, int x, int y);
/// Sets the function that hears every new size of the window (GLUT's reshape), called
/// after the toolkit has taken the size and set the viewport, so that it may move and
/// resize widgets, which the next frame shows; none at start, and muiResetToolkit()
/// clears it. muiInit() installs GLUT's reshape callback for the toolkit, which needs
/// each size to turn GLUT's y into its own and to draw: a program that calls
/// glutReshapeFunc() after muiInit() takes that from the toolkit. The toolkit then
/// writes "muiInit: the window's reshape callback was replaced after muiInit(); set the
/// program's own with muiSetReshapeCallback() instead of glutReshapeFunc()" to the
/// standard error stream at the first frame, once, and from then on reads the size from
/// GLUT at every frame, so that the window is still drawn (a replacement made after the
/// first frame goes unnoticed, and the toolkit keeps the size it last heard).
void muiSetReshapeCallback(void (*callback)(int width, int height));
/// Sets the function called with the point of a left press where no object is; none for
/// no function.
void muiSetBackgroundPressCallback(void (*callback)(int x, int y));
/// Sets the function that receives each special key (GLUT's GLUT_KEY_ codes: F1 to F12,
/// arrows, Home, End, Delete...) that no text box takes for editing, with the pointer
/// in toolkit coordinates (y upwards); none at start. muiInit() installs GLUT's
/// special-key callback that feeds it. A redisplay is asked for after the callback, as
/// after every event. freeglut reports Shift, Ctrl, Alt and Super themselves as special
/// keys too (GLUT_KEY_SHIFT_L to GLUT_KEY_SUPER_R).
void muiSetSpecialKeyCallback(void (*callback)(int key, int x, int y));
/// The newest text box of the active list whose `active` is set, or none.
muiObject* muiGetActiveTextbox();

/// @}

// ---------------------------------------------------------------- palette and primitives

/// @defgroup drawing Palette and drawing primitives
/// @brief Colours and the primitives every kind draws with, in window pixels.
///
/// Each colour function sets the current colour with glColor3f, each component n/255.
/// @{

void muiBlack();        ///< 0, 0, 0: text and dark outlines
void muiWhite();        ///< 255, 255, 255: bevel highlights
void muiLightGray();    ///< 214, 214, 214: inner highlights, the background
void muiGray();         ///< 170, 170, 170: widget faces
void muiMediumGray();   ///< 132, 132, 132: inner shadows
void muiDarkGray();     ///< 85, 85, 85: outer shadows, disabled text
void muiDarkestGray();  ///< 40, 40, 40: the deepest shadows
void muiBlue();         ///< 0, 0, 255: the text box caret, the radio mark
void muiLavender();     ///< 113, 113, 198: the radio mark
void muiRose();         ///< 198, 113, 113: the text box face
void muiYellow();       ///< 255, 255, 0: a tiny radio button that is on
void muiSlate();        ///< 71, 114, 114: a tiny radio button that is off
void muiTeal();         ///< 56, 199, 199: a highlighted tiny radio button that is off
void muiPaleCyan();     ///< 128, 255, 255: a disabled tiny radio button that is on
void muiBackground();   ///< the background grey, as muiLightGray(); used for erasing

/// Outlines a box in two colours: the left and top edges in @p topLeft, then the right
/// and bottom edges in @p bottomRight, which stays the current colour; a colour given as
/// none keeps the current one. Note the order: both x values, then both y values.
void muiDrawBevel(int xmin, int xmax, int ymin, int ymax, muiColorFunc topLeft,
                  muiColorFunc bottomRight);
/// Fills the rectangle between two corners in the current colour.
void muiFillRect(int x1, int y1, int x2, int y2);
/// Outlines the rectangle between two corners in the current colour.
void muiDrawRectOutline(int x1, int y1, int x2, int y2);
/// Fills the rectangle in the background grey, which stays the current colour.
void muiEraseRect(int x1, int y1, int x2, int y2);
/// Draws a bevelled frame around the whole window.
void muiDrawWindowFrame();
/// Begins a line strip at (x, y); add points with muiVertex() and end with muiEnd().
void muiBeginLineStrip(int x, int y);
/// Begins a filled polygon at (x, y); add points with muiVertex() and end with muiEnd().
void muiBeginPolygon(int x, int y);
/// Adds a point to the open line strip or polygon.
void muiVertex(int x, int y);
/// Ends the open line strip or polygon.
void muiEnd();
/// Sets where the next string starts: the left end of its baseline. Its colour is the
/// colour current at this call.
void muiSetRasterPos(int x, int y);
/// Draws the text at the raster position: style 1 or 2 in Helvetica 12 (labels, buttons,
/// lists, the bar), style 3 in the fixed 9 by 15 font (text boxes); another style, or no
/// text, draws nothing.
void muiDrawString(const char* text, int style);
/// Clips drawing to a rectangle given by its lower-left corner and size.
void muiSetClip(int x, int y, int width, int height);
/// Ends the clipping of muiSetClip().
void muiClearClip();

/// @}

// ---------------------------------------------------------------- push buttons

/// @defgroup buttons Push buttons
/// @brief A bevelled box with a centred line of text that reports a click.
///
/// Draws itself inside the box it is given, with its text centred and not clipped; it
/// lights up while the pointer is over it and looks pressed while the left button is held
/// on it. Sends #muiResultButtonPress when the left button goes up over the button it went
/// down on, and at once for a middle press (or a click event). A press on one button and
/// a release over another report nothing. Ignores `enable` and `visible`.
/// @{

/// A new push button with that box and an empty text. Note the order: both x edges first.
muiObject* muiNewButton(int xmin, int xmax, int ymin, int ymax);
/// Copies the text (cut at 63 characters; none empties it) into a push or radio button;
/// shown at the next redraw. Misuse: "muiSetButtonLabel: not a button".
void muiSetButtonLabel(muiObject* button, const char* text);
/// The width of the text in pixels in Helvetica 12; 0 for none.
int muiStringWidth(const char* text);
/// Draws a push button in its look; misuse: "muiDrawButton: not a push button".
void muiDrawButton(muiObject* button);
/// The handler of push and radio buttons; misuse: "buttonhandler: not a button", and
/// "buttonhandler: wacko event" for an event code outside 1 to 7.
int buttonhandler(muiObject* button, int event, int key, int x, int y);

/// @}

// ---------------------------------------------------------------- labels

/// @defgroup labels Labels
/// @brief Static text at a point, plain or bold.
///
/// A label draws its text in black with the left end of its baseline at the point given;
/// no background, no clip. Its box is empty (xmax and ymax are 0), so it takes no events,
/// sends no result and never hides a widget beneath it. It keeps its own copy of at most
/// 150 characters. Ignores `enable` and `visible`.
/// @{

/// A new plain label; the caller's text may change or go away afterwards (none: an empty
/// label).
muiObject* muiNewLabel(int x, int y, const char* text);
/// A new bold label: the text struck twice, one pixel apart (none: an empty label).
muiObject* muiNewBoldLabel(int x, int y, const char* text);
/// Replaces the text of a label of either kind (cut at 150 characters; none empties it);
/// shown at the next redraw. Misuse: "muiChangeLabel: not a label".
void muiChangeLabel(muiObject* label, const char* text);
/// Draws a plain label; misuse: "muiDrawLabel: not a plain label".
void muiDrawLabel(muiObject* label);
/// Draws a bold label; misuse: "muiDrawBoldLabel: not a bold label".
void muiDrawBoldLabel(muiObject* label);
/// The handler of both label kinds: takes no event and answers #muiResultNone. Misuse:
/// "muiLabelHandler: not a label".
int muiLabelHandler(muiObject* label, int event, int key, int x, int y);

/// @}

// ---------------------------------------------------------------- text box

/// @defgroup textbox Text box
/// @brief A one-line editable field in the fixed 9 by 15 font.
///
/// Its box is 27 pixels high (ymin to ymin + 27; the frame reaches ymin + 28) and shows
/// (xmax - xmin - 9) / 9 characters, with no scrolling: text beyond them is kept but not
/// shown. A press gives it the keys (and takes them from the other boxes of its list) and
/// places the caret; a drag selects. Typed characters, codes 32 to 126 and 128 to 255,
/// are inserted (up to 200), replacing the selection; codes 160 to 255 are drawn as their
/// Latin-1 glyphs, 128 to 159 as "*". Backspace (8) deletes the selection or the
/// character before the caret, Delete (127) the selection or the character after it,
/// Ctrl+U (21) empties, Ctrl+A (1) selects the whole text; every other control code
/// (below 32) is dropped, so Escape or a stray Tab never lands in the text. Sends
/// #muiResultTextboxEnter when Enter (13) or line feed (10) is typed, nothing else.
///
/// The editing keys (#muiEditKey): Left and Right move the caret one character (over a
/// selection, to its start or end), Home and End to the start or end of the text; with
/// Shift they move the caret and keep the anchor, extending the selection as a drag
/// does.
///
/// The clipboard: Ctrl+C (3) copies the selection to the X clipboard, Ctrl+X (24) copies
/// it and removes it (with nothing selected both leave the clipboard as it was), Ctrl+V
/// (22) pastes the clipboard, replacing the selection; a middle press places the caret
/// and pastes the primary selection there, as X programs do. Other programs are offered
/// the text as UTF-8 or Latin-1, and their text is taken in either; a paste keeps only
/// the characters typing would insert (none of Latin-1's reach, no control codes) and
/// stops at 200 characters. The toolkit reaches X only from the first copy or paste on;
/// without X (another window system) the clipboard stays within the program. A paste
/// waits a second at most for the program that holds the clipboard; while this program
/// holds one, a GLUT timer answers the others' requests every 20 ms.
/// Ignores `enable` and `visible`.
/// @{

/// A new, empty text box that does not yet take the keys.
muiObject* muiNewTextbox(int xmin, int xmax, int ymin);
/// The box's own text buffer, not a copy: at most 200 characters, valid while the box
/// exists, changing as the user edits; do not free it. Misuse: "muiGetTextboxString: not
/// a text box".
char* muiGetTextboxString(muiObject* box);
/// Replaces the text (none empties it; cut at 200 characters) and puts the caret at its
/// end. Misuse: "muiSetTextboxString: not a text box".
void muiSetTextboxString(muiObject* box, const char* text);
/// Empties the text; misuse: "muiClearTextbox: not a text box".
void muiClearTextbox(muiObject* box);
/// Gives the box the keys and takes them from every other text box, whatever lists hold
/// it and them: one box has the focus at a time. Misuse: "muiActivateTextbox: not a text
/// box", and "muiActivateTextbox: illegal UI list identifier" when no list has the box's
/// `uilist`; nothing changes while that list is empty.
void muiActivateTextbox(muiObject* box);
/// Gives the box the keys, as muiActivateTextbox() does, and selects its whole text, so
/// that the next character typed replaces it and Backspace or Ctrl+U removes it. Tab and
/// Shift+Tab land on a box this way. Misuse: "muiSelectTextboxText: not a text box".
void muiSelectTextboxText(muiObject* box);
/// The text box's handler; misuse: "muiTextboxHandler: not a text box".
int muiTextboxHandler(muiObject* box, int event, int key, int x, int y);
/// Draws a text box; misuse: "muiDrawTextbox: not a text box".
void muiDrawTextbox(muiObject* box);

/// @}

// ---------------------------------------------------------------- text list

/// @defgroup textlist Text list
/// @brief Lines of borrowed strings, one of them picked.
///
/// Shows @p lines lines 17 pixels apart in a sunken frame: its box is ymin to
/// ymin + 17 * lines + 7. Line i from the top shows string top + i; the picked string
/// stands on a white band; strings are clipped short of the frame. A left press, drag or
/// release or a middle press picks the line under the pointer; sends
/// #muiResultTextListRelease on the left release and #muiResultTextListConfirm on the
/// middle press; read the index with muiGetTextListSelection() and check it against your
/// strings (a pick below the last string, or on the top border, gives an index outside
/// them). Honours `visible` (0: nothing drawn, events still taken), ignores `enable`.
///
/// The list borrows the caller's array: the array, which ends with a null entry, and
/// every string it points to must stay valid while the list can be drawn. The list reads
/// them at every redraw, so writing into the strings changes what is shown.
/// @{

/// A new text list with no strings. Note the order: x, y, the right edge, the lines.
muiObject* muiNewTextList(int xmin, int ymin, int xmax, int lines);
/// Points the list at the application's array (borrowed, not copied), counts its strings
/// and scrolls to the first, which becomes the picked one; none leaves the list with no
/// strings. Misuse: "muiSetTextListStrings: not a text list".
void muiSetTextListStrings(muiObject* list, char** strings);
/// Points the list at the array again after lines were added to it, or after it moved
/// (the growing array of a log, say): counts its strings as muiSetTextListStrings() does
/// but keeps the top and the picked string, so that the user's pick and scroll survive
/// the new lines. A top past the new end is held to it; none leaves the list with no
/// strings. Misuse:
/// "muiUpdateTextListStrings: not a text list".
void muiUpdateTextListStrings(muiObject* list, char** strings);
/// The picked string's index, -1 before any strings were set. Misuse:
/// "muiGetTextListSelection: not a text list".
int muiGetTextListSelection(muiObject* list);
/// Picks the string at @p index, drawn on the white band; an index outside the strings
/// (-1, say) clears the pick, so that no line is marked and muiGetTextListSelection()
/// gives -1. The top does not move. Misuse: "muiSetTextListSelection: not a text list".
void muiSetTextListSelection(muiObject* list, int index);
/// Scrolls to a string index, held to 0 to count - 1. Misuse: "muiSetTextListTop: not a
/// text list".
void muiSetTextListTop(muiObject* list, int index);
/// Scrolls to a fraction of the list: 1 shows the first string, 0 the end. Misuse:
/// "muiSetTextListTopFraction: not a text list".
void muiSetTextListTopFraction(muiObject* list, float fraction);
/// The text list's handler; misuse: "muiTextListHandler: not a text list".
int muiTextListHandler(muiObject* list, int event, int key, int x, int y);
/// Draws a text list; misuse: "muiDrawTextList: not a text list".
void muiDrawTextList(muiObject* list);

/// @}

// ---------------------------------------------------------------- pulldown bar

/// @defgroup pulldown Pulldown menu bar
/// @brief A strip across the top of the window whose entries open GLUT menus.
///
/// The bar opens no menu itself: while the pointer rests over an entry it attaches that
/// entry's GLUT menu to the left button, so a left press there makes GLUT show the menu
/// and reaches no widget; GLUT then calls the menu's own callback with the chosen value.
/// Moving off the entry detaches the menu, and so does a menu closing while the pointer
/// is anywhere but over its entry (a click elsewhere closes it with no move to follow),
/// so the next click acts where it lands. Regular entries stand 50 pixels apart from
/// x = 8 and are squeezed evenly once they no longer fit; the help entry stands at the
/// right end. Sends no result. Honours `visible`, ignores `enable`. Create the bar last
/// and keep other widgets out of its strip: events go to the newest object under the
/// pointer, so the bar, made last, takes the pointer before any older widget it
/// overlaps; but drawing goes newest first too, so such a widget is drawn over the bar.
/// @{

/// A new bar across the top of the current window: box 0 to the window's width, from 25
/// pixels below its top to its top, taken from glutGet() now and kept when the window is
/// resized (unless muiSetPulldownFollowsTop() says otherwise). Needs a window: create it
/// after glutCreateWindow() (in the test kit, after muiTestSetWindowSize()).
muiObject* muiNewPulldown();
/// With @p follow non-zero the bar follows the window's top edge and width: at each
/// resize its box becomes 0 to the new width, from 25 pixels below the new top to it,
/// the help entry moves to 58 pixels from the new right end and the regular entries are
/// laid out again for the new width, as muiAddPulldownEntry() lays them out. Set now, it
/// fits the window's last known size at once (before the first reshape, at that
/// reshape). With 0 (as at creation) the bar keeps its box where it stands. Misuse:
/// "muiSetPulldownFollowsTop: not a pulldown bar".
void muiSetPulldownFollowsTop(muiObject* bar, int follow);
/// Adds an entry showing @p name (at most 39 characters; none: no text) that opens the GLUT menu
/// @p menu (from glutCreateMenu()). With @p help 0 it is a regular entry, placed after
/// the others; with @p help non-zero it becomes the help entry at the right end of the
/// bar (58 pixels from it), replacing an earlier help entry and not counting toward the
/// 29 regular entries. Misuse: "muiAddPulldownEntry: not a pulldown bar", and
/// "muiAddPulldownEntry: more than 29 entries" for a 30th regular entry.
void muiAddPulldownEntry(muiObject* bar, const char* name, int menu, int help);
/// Adds an entry as muiAddPulldownEntry() does (a null @p name: no text), whose GLUT
/// menu @p makeMenu makes (with
/// glutCreateMenu() and glutAddMenuEntry(), returning the menu's id) the first time the
/// pointer rests over the entry, just before the bar attaches it; the menu then opens
/// and behaves as one made at start. freeglut makes a window and a GL context of its own
/// for its menus along with the first one, which costs a program start-up time and
/// memory for menus that may never be opened. The entry holds no menu (0) until then;
/// the function is never called while a GLUT menu is shown (GLUT allows no new menu
/// then), and is called again the next time when it returns 0; with none the entry
/// opens no menu. Misuse:
/// "muiAddPulldownMenuMaker: not a pulldown bar", and "muiAddPulldownMenuMaker: more than
/// 29 entries".
void muiAddPulldownMenuMaker(muiObject* bar, const char* name, int (*makeMenu)(), int help);
/// The bar's handler; misuse: "muiPulldownHandler: not a pulldown bar".
int muiPulldownHandler(muiObject* bar, int event, int key, int x, int y);
/// Draws the bar; misuse: "muiDrawPulldown: not a pulldown bar".
void muiDrawPulldown(muiObject* bar);

/// @}

// ---------------------------------------------------------------- radio buttons

/// @defgroup radio Radio buttons
/// @brief Buttons that stay on, grouped into rings where one at a time is on.
///
/// A diamond radio button (kind 6) has the box (xmin, ymin) to (xmin + 23, ymin + 23), a
/// tiny one (kind 7) (xmin, ymin) to (xmin + 15, ymin + 15); the text set with
/// muiSetButtonLabel() is drawn to the right of the box and takes no events. A left press
/// and release on a button turns it on and every other member of its ring off, then sends
/// #muiResultButtonPress; a middle press (or click event) sends it without changing
/// anything. `enable` 0 gives a disabled look, but the button still takes events;
/// `visible` 0 draws nothing (kind 6) or erases the box (kind 7). muiFreeObject() takes a
/// button out of its ring; the others stay linked.
/// @{

/// A new diamond radio button, off and in no ring.
muiObject* muiNewRadioButton(int xmin, int ymin);
/// A new tiny radio button, off and in no ring.
muiObject* muiNewTinyRadioButton(int xmin, int ymin);
/// Puts a and b into one ring: joins their rings, or splits the ring they already share.
/// Both must be radio buttons of one kind, else "muiLinkButtons: attempt to link non radio
/// buttons". Linking a button with itself is allowed and harmless: a button in no ring
/// becomes a ring of one (which behaves as a button in no ring: turning it on turns no
/// other off), a button already in a ring stays where it is.
void muiLinkButtons(muiObject* a, muiObject* b);
/// Turns the button and every other member of its ring off, without redrawing. Misuse:
/// "muiResetRadioGroup: not a radio button".
void muiResetRadioGroup(muiObject* button);
/// Draws a diamond radio button; misuse: "muiDrawRadioButton: not a diamond radio button".
void muiDrawRadioButton(muiObject* button);
/// Draws a tiny radio button; misuse: "muiDrawTinyRadioButton: not a tiny radio button".
void muiDrawTinyRadioButton(muiObject* button);
/// Draws a radio button's text; misuse: "muiDrawRadioLabel: not a radio button".
void muiDrawRadioLabel(muiObject* button);

/// @}

// ---------------------------------------------------------------- sliders

/// @defgroup sliders Sliders
/// @brief A track between two arrow boxes with a thumb; its value runs from 0 to 1.
///
/// A vertical slider is 19 pixels wide (xmax = xmin + 19), its low end at the bottom; a
/// horizontal one 19 pixels high (ymax = ymin + 19), its low end at the left. The arrow
/// boxes are the 20 pixels at each end; the track lies between them. The thumb's centre
/// and half-length are window pixels along the slider; the thumb stays between
/// low + 21 + half (value 0) and high - 21 - half (value 1), and the value is
/// (centre - low - 21 - half) / (high - low - 2 * half - 42). The thumb is drawn only on
/// sliders longer than 66 pixels.
///
/// Results: a press on the low arrow steps the thumb down and sends
/// #muiResultSliderStepDown, one on the high arrow #muiResultSliderStepUp, a press between
/// them #muiResultSliderThumb (the thumb then follows the drags); each later drag that
/// reaches the slider sends that code again, and the release, wherever it happens,
/// sends #muiResultSliderRelease. Pointer moves over a slider with no button held send the
/// last press's code again. `enable` 0 (set by the thumb-size operations when there is
/// nothing to scroll) and `visible` 0 make it ignore every event. The operations do not
/// redraw; the next redisplay shows the change. The V operations take vertical sliders,
/// the H operations horizontal ones.
///
/// While a press is under way and the thumb has moved from where it stood when the press
/// began (a drag, or a press on an arrow), a sunken outline of the thumb's length stays
/// at that first place, so that the user sees where the thumb came from; the release
/// removes it. It is part of the slider's look and takes no events.
///
/// The value's types: the sets take a float and the gets give a double, the types that
/// programs written for this toolkit already pass. The difference loses nothing that
/// shows: the thumb stands on whole pixels, a set puts it on the pixel at or below
/// value * travel from the low end, and a float places that to the pixel on any slider
/// shorter than a million pixels. A value read with a get and set again may therefore
/// move the thumb down by one pixel, never more.
/// @{

/// A new vertical slider from ymin to ymax. A thumb half below 13 becomes 13 (0 stays 0,
/// no thumb); a centre too low puts the thumb in the middle of the track.
muiObject* muiNewVSlider(int xmin, int ymin, int ymax, int thumbCentre, int thumbHalf);
/// A new horizontal slider from xmin to xmax; note the order: x, y, then the right end.
muiObject* muiNewHSlider(int xmin, int ymin, int xmax, int thumbCentre, int thumbHalf);
/// The value, 0 at the bottom to 1 at the top; 0 when the thumb has no travel. Misuse:
/// "muiGetVSliderValue: not a vertical slider".
double muiGetVSliderValue(muiObject* slider);
/// The value, 0 at the left to 1 at the right; 0 when the thumb has no travel. Misuse:
/// "muiGetHSliderValue: not a horizontal slider".
double muiGetHSliderValue(muiObject* slider);
/// Places the thumb for a value (held to 0 to 1; not a number gives 0) and makes that
/// its rest place. Misuse: "muiSetVSliderValue: not a vertical slider".
void muiSetVSliderValue(muiObject* slider, float value);
/// The same for a horizontal slider; misuse: "muiSetHSliderValue: not a horizontal
/// slider".
void muiSetHSliderValue(muiObject* slider, float value);
/// Sets the thumb's half-length in pixels: 0 disables the slider, below 13 gives 13 and
/// enables it, one that would fill the track is cut to half of it and disables it.
/// Misuse: "muiSetVSliderThumbHalf: not a vertical slider".
void muiSetVSliderThumbHalf(muiObject* slider, int half);
/// The same for a horizontal slider; misuse: "muiSetHSliderThumbHalf: not a horizontal
/// slider".
void muiSetHSliderThumbHalf(muiObject* slider, int half);
/// Sets the pixels one arrow step moves the thumb (1 at creation). Misuse:
/// "muiSetVSliderStep: not a vertical slider".
void muiSetVSliderStep(muiObject* slider, int step);
/// The same for a horizontal slider; misuse: "muiSetHSliderStep: not a horizontal
/// slider".
void muiSetHSliderStep(muiObject* slider, int step);
/// Sets the thumb's length as a fraction of the track (1 or more disables the slider) and
/// its place measured from the high end (0: at the top). Misuse: "muiSetVSliderProportion:
/// not a vertical slider".
void muiSetVSliderProportion(muiObject* slider, double fraction, double top);
/// The same for a horizontal slider (top 0: at the right end); misuse:
/// "muiSetHSliderProportion: not a horizontal slider".
void muiSetHSliderProportion(muiObject* slider, double fraction, double top);
/// The vertical slider's handler; misuse: "vsliderhandler: not a vertical slider".
int vsliderhandler(muiObject* slider, int event, int key, int x, int y);
/// The horizontal slider's handler; misuse: "hsliderhandler: not a horizontal slider".
int hsliderhandler(muiObject* slider, int event, int key, int x, int y);
/// Draws a vertical slider; misuse: "muiDrawVSlider: not a vertical slider".
void muiDrawVSlider(muiObject* slider);
/// Draws a horizontal slider; misuse: "muiDrawHSlider: not a horizontal slider".
void muiDrawHSlider(muiObject* slider);
/// Draws a vertical slider's arrow boxes; misuse: "muiDrawVSliderArrows: not a vertical
/// slider".
void muiDrawVSliderArrows(muiObject* slider);
/// Draws a horizontal slider's arrow boxes; misuse: "muiDrawHSliderArrows: not a
/// horizontal slider".
void muiDrawHSliderArrows(muiObject* slider);

/// @}

#endif

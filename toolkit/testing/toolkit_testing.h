// The toolkit's windowless test kit: input helpers that drive a screen through the
// toolkit's own window callbacks, and queries of what was drawn.
#ifndef TAVORA_TOOLKIT_TESTING_H
#define TAVORA_TOOLKIT_TESTING_H

#include <tavora/toolkit.h>

#include <string>
#include <vector>

/// @defgroup testing Test kit
/// @brief Testing one's own screens without a window: link `tavora-toolkit-testing`.
///
/// The testing library (CMake target `Tavora::toolkit_testing`, pkg-config module
/// `tavora-toolkit-testing`) is the whole toolkit built against a recording stand-in for
/// GL, GLU and GLUT instead of the real libraries, so a test needs no X server. A test
/// program links it alone, without GL, GLU or GLUT, and includes this header, which
/// includes `<tavora/toolkit.h>`.
///
/// Two things differ from the library that programs link:
/// - misuse throws a `std::runtime_error` whose `what()` is exactly the message the
///   real library writes before it ends the process (for example
///   "muiSetTextboxString: not a text box"), so a test can expect it;
/// - muiResetToolkit() also forgets everything the stand-in recorded: the calls, the
///   GLUT menus, the window size, the installed callbacks and the pointer.
///
/// A test case starts with muiResetToolkit() and muiTestSetWindowSize(), builds its
/// screen as the program does (GLUT menus, muiNewUIList(1), the widgets, the pulldown
/// bar, muiInit()), then drives it with the helpers below and checks the results its
/// callbacks stored, the objects' state, or what was drawn. Each case then runs any
/// number of times in one process (`--gtest_repeat=20`).
///
/// The input helpers take toolkit coordinates: window pixels, origin at the bottom-left
/// corner, y upwards. They turn them into GLUT's coordinates (y from the top) and call
/// the callbacks that muiInit() installed, as GLUT does for a person at the window: each
/// input therefore also asks for a redisplay, as the real window callbacks do. Helpers
/// that need a callback muiInit() has not installed throw a `std::runtime_error`.
///
/// What a frame drew is read after muiTestDisplay(), which forgets the recording and
/// then draws one frame through the display callback, as GLUT does when a redisplay is
/// due: the display draws UI list 1, whatever list is active.
///
/// @include example_test.cpp
/// @{

/// Sets the window's size, as GLUT reports it to glutGet() (muiNewPulldown() reads it)
/// and as the next helper delivers it to the reshape callback, as GLUT does when a window
/// first shows or is resized. Call it before the screen is built; the size is 0 by 0
/// until then.
void muiTestSetWindowSize(int width, int height);

/// Forgets the recorded calls, then draws one frame through the display callback.
void muiTestDisplay();

/// Moves the pointer to (x, y): a drag event while the left button is held (see
/// muiTestPress()), a locate event otherwise.
void muiTestMove(int x, int y);

/// Presses the left button at (x, y), where the pointer then is; no locate comes first.
void muiTestPress(int x, int y);

/// Releases the left button at (x, y).
void muiTestRelease(int x, int y);

/// A person's click: moves the pointer to (x, y), presses and releases the left button
/// there.
void muiTestClick(int x, int y);

/// Moves the pointer to the start, presses the left button, moves to the end in one
/// motion and releases the button there.
void muiTestDrag(int fromX, int fromY, int toX, int toY);

/// Presses and releases the middle button at (x, y); only the press is an event.
void muiTestMiddlePress(int x, int y);

/// Types the text, one key at a time, at the pointer's place; "\r" (or "\n") is the
/// Enter key, "\b" Backspace, "\x15" Ctrl+U and "\t" Tab, which moves the focus to the
/// next text box. Keys go to the active text box.
void muiTestType(const char* text);

/// Chooses an entry of a pulldown menu, as a person does: moves the pointer onto the
/// entry named @p barEntry of the active list's pulldown bar, so that the bar attaches
/// that entry's GLUT menu to the left button, then presses there: GLUT shows the menu
/// (the menu status callback hears 1, then 0 as it closes, the pointer still on the
/// entry) and calls the menu's callback with the value of its entry named @p menuEntry.
/// No press reaches the toolkit. Throws a `std::runtime_error` when there is no such bar
/// entry, when no menu got attached, or when the menu has no such entry. A callback that
/// ends the process (File, Exit) ends the test process too: expect it with a death test.
void muiTestChooseMenuEntry(const char* barEntry, const char* menuEntry);

/// One string drawn with the toolkit's bitmap fonts.
struct MuiTestString {
    std::string text;  ///< the characters, as muiDrawString() was given them
    int x;             ///< where it starts: the left end of its baseline
    int y;             ///< the baseline
    int red;           ///< its colour, each component 0 to 255 (the palette is n/255)
    int green;         ///< green component, 0 to 255
    int blue;          ///< blue component, 0 to 255
    std::string font;  ///< "helvetica12" (styles 1 and 2) or "9by15" (style 3)
};

/// The strings recorded since the last muiTestDisplay() (or reset, or
/// muiTestForgetCalls()) whose start lies in the box, edges included, in the order
/// drawn. A handler's immediate redraw counts too, so read them right after
/// muiTestDisplay() to see one frame.
std::vector<MuiTestString> muiTestStringsIn(int xmin, int ymin, int xmax, int ymax);

/// The strings drawn inside an object's box (muiGetObjectBox()). A label's box holds no
/// point: give a label's region with the four-number form.
std::vector<MuiTestString> muiTestStringsIn(muiObject* obj);

/// The recorded GL, GLU and GLUT calls whose names start with @p prefix (all of them for
/// ""), each written as "glVertex2i(10,30)"; colour components that are exact palette
/// values are written as n of 255, as in "glColor3f(214,214,214)".
std::vector<std::string> muiTestCalls(const char* prefix = "");

/// How many redisplays were asked for (glutPostRedisplay()) since the recording was
/// last forgotten.
int muiTestRedisplays();

/// Forgets the recorded calls; menus, window size and callbacks stay.
void muiTestForgetCalls();

/// @}

#endif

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
/// **What the stand-in provides.** Screen code is compiled as for the window, against
/// the system's own `<GL/gl.h>`, `<GL/glu.h>` and `<GL/glut.h>` (or `<GL/freeglut.h>`)
/// headers; only the test program's link differs: it links the testing library and no GL,
/// GLU or GLUT library. The stand-in defines these calls, and a screen that makes any
/// other fails to link, with an undefined reference that names the call:
/// - GLUT windows and the loop: glutInit(), glutInitWindowPosition(),
///   glutInitWindowSize(), glutInitDisplayMode(), glutCreateWindow() (window 1),
///   glutGetWindow(), glutSetWindowTitle(), glutSetIconTitle(), glutReshapeWindow() (the
///   new size goes to the reshape callback before the next input, as a resize does),
///   glutSetCursor(), glutPostRedisplay(), glutSwapBuffers(), glutMainLoop() (returns at
///   once: a test drives the loop itself), glutGetModifiers() (0: no Shift, Ctrl or Alt,
///   but while muiTestPressKey() or muiTestPressSpecialKey() presses a key with them);
/// - glutGet(): GLUT_WINDOW_WIDTH and GLUT_WINDOW_HEIGHT (muiTestSetWindowSize(),
///   glutReshapeWindow()), GLUT_INIT_WINDOW_WIDTH and GLUT_INIT_WINDOW_HEIGHT
///   (glutInitWindowSize()), GLUT_WINDOW_X, GLUT_WINDOW_Y, GLUT_INIT_WINDOW_X and
///   GLUT_INIT_WINDOW_Y (glutInitWindowPosition()), GLUT_ELAPSED_TIME (the kit's clock,
///   see muiTestAdvanceTime()); every other value is 0;
/// - callbacks: glutDisplayFunc(), glutReshapeFunc(), glutKeyboardFunc(),
///   glutSpecialFunc(), glutMouseFunc(), glutMotionFunc(), glutPassiveMotionFunc(),
///   glutMenuStatusFunc(), glutIdleFunc() (run with muiTestRunIdle()) and glutTimerFunc()
///   (run with muiTestAdvanceTime());
/// - menus: glutCreateMenu(), glutAddMenuEntry(), glutSetMenu(), glutGetMenu(),
///   glutAttachMenu(), glutDetachMenu() (chosen with muiTestChooseMenuEntry());
/// - text: glutBitmapCharacter(), glutBitmapWidth() (7 pixels a character in Helvetica
///   12, 9 in the 9 by 15 font) and the fonts GLUT_BITMAP_HELVETICA_12 and
///   GLUT_BITMAP_9_BY_15;
/// - GL and GLU: glBegin(), glEnd(), glVertex2i(), glRecti(), glColor3f(),
///   glClearColor(), glClear(), glRasterPos2i(), glScissor(), glEnable(), glDisable(),
///   glViewport(), glMatrixMode(), glLoadIdentity(), glLineWidth(), glFlush(),
///   glFinish(), gluOrtho2D(); these are recorded (muiTestCalls()). The stand-in also
///   answers the few state queries the toolkit's text drawing makes (glGetIntegerv() and
///   its siblings give 0, glIsEnabled() false, glGetError() GL_NO_ERROR); they are not
///   recorded.
///
/// The GLUT calls above are recorded too, menus and callbacks included, all but the
/// queries (glutGet(), glutGetWindow(), glutGetMenu(), glutGetModifiers(),
/// glutBitmapWidth()); muiResetToolkit() forgets all of it: timers, the idle callback,
/// the clock and the title too.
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
/// input therefore asks for a redisplay as the real window callbacks do (every key and
/// button; a pointer move only when it could change the picture). Helpers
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

/// Presses and releases the middle button at (x, y); only the press is an event. On a
/// text box it pastes the primary selection (see muiTestSetPrimaryText()).
void muiTestMiddlePress(int x, int y);

/// Types the text (none: nothing), one key at a time, at the pointer's place; "\r" (or "\n") is the
/// Enter key, "\b" Backspace, "\x15" Ctrl+U and "\t" Tab, which moves the focus to the
/// next text box. Keys go to the active text box.
void muiTestType(const char* text);

/// Presses one key, with modifiers held: @p key is a character code, 0 to 255, which
/// goes to the keyboard callback as GLUT sends it, and glutGetModifiers() answers
/// @p modifiers (GLUT_ACTIVE_SHIFT, GLUT_ACTIVE_CTRL, GLUT_ACTIVE_ALT, or'ed) while it
/// runs. As on X, Ctrl with a letter sends its control code (Ctrl+A is 1, Ctrl+C 3,
/// Ctrl+V 22, Ctrl+X 24) and Shift with a small letter its capital; Shift with Tab is
/// Shift+Tab. Enter is 13, Backspace 8, Delete 127. Another code throws a
/// `std::runtime_error`.
void muiTestPressKey(int key, int modifiers = 0);

/// Presses a key that has no character code, GLUT's GLUT_KEY_ codes (GLUT_KEY_LEFT,
/// GLUT_KEY_HOME, GLUT_KEY_F2...), with modifiers held as for muiTestPressKey(), through
/// the special-key callback: the text box that has the focus takes the editing keys, the
/// program's muiSetSpecialKeyCallback() the others.
void muiTestPressSpecialKey(int key, int modifiers = 0);

/// Offers @p text (UTF-8) as another program's clipboard, which Ctrl+V in a text box
/// pastes: what Latin-1 cannot hold is left out, as from a real clipboard. None offers
/// no clipboard at all. A copy in a box (Ctrl+C, Ctrl+X) takes the clipboard back.
void muiTestSetClipboardText(const char* text);

/// Offers @p text (UTF-8) as another program's primary selection, which a middle press
/// on a text box pastes; none offers none.
void muiTestSetPrimaryText(const char* text);

/// The clipboard's text as UTF-8: what the last Ctrl+C or Ctrl+X in a text box copied,
/// or what muiTestSetClipboardText() offered since; "" when there is none.
std::string muiTestClipboardText();

/// Chooses an entry of a pulldown menu, as a person does: moves the pointer onto the
/// entry named @p barEntry of the active list's pulldown bar, so that the bar attaches
/// that entry's GLUT menu to the left button, then presses there: GLUT shows the menu
/// (the menu status callback hears 1, then 0 as it closes, the pointer still on the
/// entry) and calls the menu's callback with the value of its entry named @p menuEntry.
/// No press reaches the toolkit. Throws a `std::runtime_error` when there is no such bar
/// entry (a name given as none is the empty name), when no menu got attached, or when the
/// menu has no such entry. A callback that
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
/// Misuse: "muiTestStringsIn: no object", "muiTestStringsIn: freed object".
std::vector<MuiTestString> muiTestStringsIn(muiObject* obj);

/// The recorded GL, GLU and GLUT calls whose names start with @p prefix (all of them for
/// "" or none), each written as "glVertex2i(10,30)"; colour components that are exact palette
/// values are written as n of 255, as in "glColor3f(214,214,214)".
std::vector<std::string> muiTestCalls(const char* prefix = "");

/// How many redisplays were asked for (glutPostRedisplay()) since the recording was
/// last forgotten.
int muiTestRedisplays();

/// Forgets the recorded calls; menus, window size and callbacks stay.
void muiTestForgetCalls();

/// Moves the kit's clock on by @p milliseconds and runs every timer set with
/// glutTimerFunc() whose time comes within that span, earliest first (timers due at the
/// same time in the order they were set), each once with its value, as GLUT's main loop
/// does. A timer that a timer callback sets runs too when it falls due in the span.
/// glutGet(GLUT_ELAPSED_TIME) reads the clock, which starts at 0 and moves only here.
/// Returns the number of timer callbacks run. A callback that changes the screen asks for
/// a redisplay itself (glutPostRedisplay()), as it must under GLUT; muiTestRedisplays()
/// counts it.
int muiTestAdvanceTime(int milliseconds);

/// The timers set and not yet run.
int muiTestPendingTimers();

/// Calls the idle callback set with glutIdleFunc() once, as GLUT's main loop does when
/// no event waits; false, and nothing called, when none is set.
bool muiTestRunIdle();

/// The window's title: the one given to glutCreateWindow() or, after it, to
/// glutSetWindowTitle(); empty before either.
std::string muiTestWindowTitle();

/// @}

#endif

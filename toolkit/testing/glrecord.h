// A recording stand-in for the GL, GLU and GLUT entry points the toolkit calls:
// unit tests link it instead of the real libraries and read back what was drawn.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace glrec {

struct Call {
    std::string fn;
    std::vector<double> args;
    std::string str() const;  // "glVertex2i(10,30)", colours as "glColor3f(214,214,214)"
};

std::vector<Call>& calls();
std::vector<std::string> log();                           // str() of every call, in order
std::vector<std::string> log(const std::string& prefix);  // only calls whose name starts so
std::string text();  // the characters passed to glutBitmapCharacter
void clearCalls();   // forget the calls, keep menus and glutGet answers
void reset();        // everything back to the start

void setGet(int what, int value);    // the answer glutGet gives for what (0 by default)
int bitmapWidth(void* font, int c);  // the widths the stand-in reports: 7 and 9 a character
void setBitmapWidths(void* font, const std::vector<int>& widths);  // by code instead, for a font

// Menus made with glutCreateMenu: ids count from 1.
struct Menu {
    void (*callback)(int);
    std::vector<std::pair<std::string, int>> entries;
};
std::map<int, Menu>& menus();
int currentMenu();
int attachedMenu(int button);   // the menu glutAttachMenu put on a button, 0 for none
void setCurrentMenu(int menu);  // as GLUT does before it calls a menu's callback

// What the window system knows beyond the calls, kept for the testing kit's helpers:
// where the pointer is (GLUT's window coordinates), whether the left button is held,
// and whether a new window size is still to be shown to the reshape callback.
struct Window {
    int pointerX, pointerY;
    bool leftDown;
    bool reshapePending;
    int modifiers;  // what glutGetModifiers answers: GLUT_ACTIVE_SHIFT and its siblings
};
Window& window();

// Timers set with glutTimerFunc, run by advanceTime as their time comes. The clock is
// the stand-in's own: it starts at 0 and moves only through advanceTime, and glutGet
// of GLUT_ELAPSED_TIME reads it.
struct Timer {
    long due;             // on the clock, in milliseconds
    unsigned long order;  // timers due at the same time run in the order they were set
    void (*callback)(int);
    int value;
};
std::vector<Timer>& timers();
long clock();
int advanceTime(int milliseconds);  // the timer callbacks run
std::string& title();               // the window's title: glutCreateWindow, glutSetWindowTitle

// The callbacks installed through glutKeyboardFunc and its siblings.
struct Installed {
    void (*keyboard)(unsigned char, int, int);
    void (*mouse)(int, int, int, int);
    void (*reshape)(int, int);
    void (*motion)(int, int);
    void (*passive)(int, int);
    void (*display)();
    void (*menuStatus)(int status, int x, int y);
    void (*idle)();
    void (*special)(int, int, int);
};
Installed& installed();

}  // namespace glrec

// The program frame that the three programs share: window constants, the File and
// About menus, and the start-up that runs a screen in GLUT's main loop.
#pragma once

#include "bookstore.h"
#include "toolkit.h"

struct FrameConstants {
    int x, y;           // window position
    int width, height;  // client size
    const char* title;
    // Mesa's software renderer draws this window on the program's own thread unless the
    // user sets LP_NUM_THREADS: where that costs no measure, as for the smaller windows.
    bool rendererOnOwnThread;
};
extern const FrameConstants kSaleFrame;    // tavora
extern const FrameConstants kSearchFrame;  // tavora_search
extern const FrameConstants kUpdateFrame;  // tavora_update

// GLUT's ids of the two menus, 0 until they are made.
extern int fileMenu;
extern int aboutMenu;

constexpr int kAboutEntries = 7;  // values 2 to 8
extern const char* const kAboutLines[kAboutEntries];

// The File and About menus, each made the first time it is asked for and kept; the bar
// asks when the pointer first rests over its entry (addMenuBar), so that a program makes
// no GLUT menu at start-up. Each returns the menu's id.
int makeFileMenu();
int makeAboutMenu();
void createMenus();            // both menus now, in the current window
void menuSelected(int value);  // File, Exit ends the program with status 0
// The program's own menu entries: values above the About entries' (9 on) that
// menuSelected passes on.
void setMenuChoice(void (*chosen)(int value));
// A program's own File entry, after Exit and the entries added before it; label is kept,
// not copied (a literal). Added to the menu when it is made, or at once if it is.
void addFileMenuEntry(const char* label, int value);
// The menus, the program's entries and its menu choice back to none, as at start (for
// tests that build a screen again in one process).
void resetFrame();
void addMenuBar();  // the pulldown bar with "File" and the help entry "About"

// On standard error, the warning of sharedDiskWarning for the current directory.
void warnOfSharedDisk();

// Start-up: the shared-disk warning, window, buildScreen, the toolkit's callbacks, the GLUT main
// loop.
[[noreturn]] void runProgram(int argc, char** argv, const FrameConstants& frame,
                             void (*buildScreen)());

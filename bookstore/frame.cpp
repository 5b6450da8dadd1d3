// The program frame: window, File and About menus, start-up and exit, shared by
// the three programs, which differ only in their constants and their screen.
#include <GL/freeglut.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bookstore.h"
#include "toolkit.h"

const FrameConstants kSaleFrame = {10, 20, 348, 460, "Tavora Bookstore System"};
const FrameConstants kSearchFrame = {100, 20, 387, 545, "Tavora Bookstore System"};
const FrameConstants kUpdateFrame = {400, 20, 320, 500, "Tavora Bookstore system"};

// GLUT hands out menu ids when the menus are made; the screen's pulldown bar
// needs them later, so they are kept for the whole run.
int fileMenu = 0;
int aboutMenu = 0;

// Entry 5's colon stands in the column of entry 4's; entries 6 to 8 are
// indented by 27 spaces, as further rows of the same heading.
const char* const kAboutLines[kAboutEntries] = {
    "Tavora Bookstore System by the Tavora company", "",
    "Project manager: Tavora project lead",          "Group members  : Tavora developers",
    "                           : Tavora designers", "                           : Tavora testers",
    "                           : Tavora support",
};

void menuSelected(int value) {
    // Exit is the end the user chose: a success.
    if (value == 1) std::exit(EXIT_SUCCESS);
}

void createMenus() {
    fileMenu = glutCreateMenu(menuSelected);
    glutAddMenuEntry("Exit", 1);
    aboutMenu = glutCreateMenu(menuSelected);
    for (int i = 0; i < kAboutEntries; ++i) glutAddMenuEntry(kAboutLines[i], i + 2);
}

void addMenuBar() {
    muiObject* bar = muiNewPulldown();
    muiAddPulldownEntry(bar, "File", fileMenu, 0);
    muiAddPulldownEntry(bar, "About", aboutMenu, 1);
}

void warnOfSharedDisk() {
    ShopDisk disk;
    if (!findShopDisk(".", &disk)) return;
    const std::string warning = sharedDiskWarning(disk);
    // Only told: the shop may have shown its disk safe with the self-test.
    if (!warning.empty())
        std::fprintf(stderr, "%s: warning: %s\n", program_invocation_short_name, warning.c_str());
}

void runProgram(int argc, char** argv, const FrameConstants& frame, void (*buildScreen)()) {
    warnOfSharedDisk();
    glutInit(&argc, argv);
    glutInitWindowPosition(frame.x, frame.y);
    glutInitWindowSize(frame.width, frame.height);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
    glutCreateWindow(frame.title);
    buildScreen();
    muiInit();
    glutMainLoop();
    std::exit(EXIT_SUCCESS);  // GLUT ended the loop as the window closed
}

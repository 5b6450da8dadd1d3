// The program frame: window, File and About menus, start-up and exit, shared by
// the three programs, which differ only in their constants and their screen.
#include "frame.h"

#include <GL/freeglut.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

const FrameConstants kSaleFrame = {10, 20, 348, 460, "Tavora Bookstore System", true};
// The search window's frames come later without the renderer's worker threads, though for
// less CPU: it keeps them.
const FrameConstants kSearchFrame = {100, 20, 387, 545, "Tavora Bookstore System", false};
const FrameConstants kUpdateFrame = {400, 20, 320, 500, "Tavora Bookstore system", true};

// GLUT hands out menu ids when the menus are made, 0 until then; once made they are
// kept for the whole run.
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

namespace {

void (*programChoice)(int value) = nullptr;  // the screen's own entries

struct FileEntry {
    const char* label;
    int value;
};
std::vector<FileEntry> programFileEntries;  // after Exit, in the order given

}  // namespace

void setMenuChoice(void (*chosen)(int value)) { programChoice = chosen; }

void menuSelected(int value) {
    // Exit is the end the user chose: a success.
    if (value == 1) std::exit(EXIT_SUCCESS);
    if (value > kAboutEntries + 1 && programChoice) programChoice(value);
}

int makeFileMenu() {
    if (fileMenu == 0) {
        fileMenu = glutCreateMenu(menuSelected);
        glutAddMenuEntry("Exit", 1);
        for (const FileEntry& entry : programFileEntries)
            glutAddMenuEntry(entry.label, entry.value);
    }
    return fileMenu;
}

void resetFrame() {
    fileMenu = aboutMenu = 0;
    programFileEntries.clear();
    programChoice = nullptr;
}

void addFileMenuEntry(const char* label, int value) {
    programFileEntries.push_back({label, value});
    if (fileMenu == 0) return;  // it takes the entry when it is made
    const int current = glutGetMenu();
    glutSetMenu(fileMenu);
    glutAddMenuEntry(label, value);
    if (current != 0) glutSetMenu(current);
}

int makeAboutMenu() {
    if (aboutMenu == 0) {
        aboutMenu = glutCreateMenu(menuSelected);
        for (int i = 0; i < kAboutEntries; ++i) glutAddMenuEntry(kAboutLines[i], i + 2);
    }
    return aboutMenu;
}

void createMenus() {
    makeFileMenu();
    makeAboutMenu();
}

// freeglut makes a window and a GL context of its own for its menus along with the first
// one: at start-up that context alone made the till start later than Dear ImGui's and
// take more memory (bench/run-window-benches.sh). Made when the pointer first reaches
// their entries, the menus open and behave as before, and a run that never opens one
// never pays for them.
void addMenuBar() {
    muiObject* bar = muiNewPulldown();
    muiAddPulldownMenuMaker(bar, "File", makeFileMenu, 0);
    muiAddPulldownMenuMaker(bar, "About", makeAboutMenu, 1);
}

void warnOfSharedDisk() {
    ShopDisk disk;
    if (!findShopDisk(".", &disk)) return;
    const std::string warning = sharedDiskWarning(disk);
    // Only told: the shop may have shown its disk safe with the self-test.
    if (!warning.empty())
        std::fprintf(stderr, "%s: warning: %s\n", program_invocation_short_name, warning.c_str());
}

namespace {

// Mesa's software renderer wakes a worker thread a core for every frame; on the point of
// sale's and the update screen's windows the program's own thread draws a frame for less
// CPU and as soon (bench/run-window-benches.sh BUILD --only threads). So unless the user
// has set LP_NUM_THREADS, the renderer gets no worker threads there. It is read when the
// window's GL context is made, and by that renderer alone; under any other renderer the
// variable is taken back once the window shows which renderer it has.
bool chooseRendererThreads() {
    if (std::getenv("LP_NUM_THREADS")) return false;  // the user's own setting
    return setenv("LP_NUM_THREADS", "0", 1) == 0;
}

void keepRendererThreads(bool chosen) {
    if (!chosen) return;
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!renderer || !std::strstr(renderer, "llvmpipe")) unsetenv("LP_NUM_THREADS");
}

}  // namespace

void runProgram(int argc, char** argv, const FrameConstants& frame, void (*buildScreen)()) {
    warnOfSharedDisk();
    shopSettings();  // read at start, so a bad line is told before the window opens
    const bool threadsChosen = frame.rendererOnOwnThread && chooseRendererThreads();
    glutInit(&argc, argv);
    glutInitWindowPosition(frame.x, frame.y);
    glutInitWindowSize(frame.width, frame.height);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
    glutCreateWindow(frame.title);
    keepRendererThreads(threadsChosen);
    buildScreen();
    muiInit();
    glutMainLoop();
    std::exit(EXIT_SUCCESS);  // GLUT ended the loop as the window closed
}

// A window for the resize tests, 300 by 200, with a push button at the bottom left and a
// pulldown bar whose File menu holds Exit (status 0), in one of two modes:
//   follow  the program hears each size through muiSetReshapeCallback() and prints
//           "reshape W H"; the bar follows the window's top edge;
//   own     the program sets its own reshape callback with glutReshapeFunc() after
//           muiInit(), printing "own W H", as a program written without the hook would.
#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "toolkit.h"

namespace {

void exitChosen(int value) {
    if (value == 1) std::exit(0);
}

void heard(const char* who, int width, int height) {
    std::printf("%s %d %d\n", who, width, height);
    std::fflush(stdout);
}

void toolkitHook(int width, int height) { heard("reshape", width, height); }
void ownReshape(int width, int height) { heard("own", width, height); }

}  // namespace

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    const bool follow = argc == 2 && std::strcmp(argv[1], "follow") == 0;
    if (argc != 2 || (!follow && std::strcmp(argv[1], "own") != 0)) {
        std::fprintf(stderr, "usage: %s follow|own\n", argv[0]);
        return 2;
    }
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
    glutInitWindowPosition(40, 40);
    glutInitWindowSize(300, 200);
    glutCreateWindow("reshape");
    const int fileMenu = glutCreateMenu(exitChosen);
    glutAddMenuEntry("Exit", 1);

    muiNewUIList(1);
    muiSetButtonLabel(muiNewButton(10, 100, 10, 40), "Press");
    muiObject* bar = muiNewPulldown();
    muiAddPulldownEntry(bar, "File", fileMenu, 0);
    if (follow) {
        muiSetPulldownFollowsTop(bar, 1);
        muiSetReshapeCallback(toolkitHook);
    }
    muiInit();
    if (!follow) glutReshapeFunc(ownReshape);
    glutMainLoop();
}

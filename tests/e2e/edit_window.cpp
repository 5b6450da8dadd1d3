// A window for the text-box editing and clipboard tests: two text boxes, the upper one
// (x 10 to 290, y 100) numbered 1 and the lower one (y 50) numbered 2. Enter in a box
// prints "N:TEXT" (the box's bytes as they stand) on standard output; a special key that
// no box takes, modifier keys aside, prints "special KEY X Y". It runs until it is killed.
#include <GL/freeglut.h>

#include <cstdio>

#include "toolkit.h"

namespace {

void entered(muiObject* box, int) {
    std::printf("%d:%s\n", muiGetId(box), muiGetTextboxString(box));
    std::fflush(stdout);
}

void special(int key, int x, int y) {
    // freeglut reports Shift, Ctrl, Alt and Super themselves as special keys too.
    if (key >= GLUT_KEY_SHIFT_L && key <= GLUT_KEY_SUPER_R) return;
    std::printf("special %d %d %d\n", key, x, y);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
    glutInitWindowPosition(40, 40);
    glutInitWindowSize(300, 200);
    glutCreateWindow("edit");
    muiNewUIList(1);
    const int rows[] = {100, 50};
    for (int i = 0; i < 2; ++i) {
        muiObject* box = muiNewTextbox(10, 290, rows[i]);
        muiSetId(box, i + 1);
        muiSetCallback(box, entered);
    }
    muiSetSpecialKeyCallback(special);
    muiInit();
    std::printf("ready\n");
    std::fflush(stdout);
    glutMainLoop();
}

// The widget gallery: one of every widget kind of the toolkit in one window.
#include <GL/freeglut.h>

#include "toolkit.h"

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    glutInitWindowPosition(50, 50);
    glutInitWindowSize(400, 480);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
    glutCreateWindow("Toolkit gallery");
    muiNewUIList(1);
    muiInit();
    glutMainLoop();
}

// The widget gallery: one of every widget kind of the toolkit in one window. The screen
// is in screen.cpp; this file opens the window and hands it to the toolkit.
#include <GL/freeglut.h>
#include <tavora/toolkit.h>

#include "gallery.h"

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    glutInitWindowPosition(50, 50);
    glutInitWindowSize(kGalleryWidth, kGalleryHeight);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
    glutCreateWindow("Toolkit gallery");
    buildGalleryScreen();
    muiInit();  // the toolkit takes over the window's callbacks
    glutMainLoop();
}

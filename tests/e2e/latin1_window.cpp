// A window for the Latin-1 text tests, given a mode and a text (its bytes as they stand):
//   glut TEXT    draws the text with GLUT's own calls, black on the list face's gray,
//                each character passed as its unsigned code, from raster position (10, 20);
//   fixed TEXT   the same in the fixed-pitch 9 by 15 font that text boxes use;
//   button TEXT  shows one toolkit push button from x 20 to 280 and y 15 to 45 labelled
//                with the text.
// Both print "width N", the text's width in GLUT_BITMAP_HELVETICA_12 as GLUT measures
// it, on standard output and then run until they are killed.
#include <GL/freeglut.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "toolkit.h"

namespace {

constexpr int kWidth = 300, kHeight = 60;
std::string text;
void* font = GLUT_BITMAP_HELVETICA_12;

void drawWithGlut() {
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0, kWidth, 0, kHeight);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(170.0f / 255.0f, 170.0f / 255.0f, 170.0f / 255.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(0.0f, 0.0f, 0.0f);  // taken as the raster colour by the next call
    glRasterPos2i(10, 20);
    for (const char c : text) glutBitmapCharacter(font, static_cast<unsigned char>(c));
    glutSwapBuffers();
}

}  // namespace

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    const bool fixed = argc == 3 && std::strcmp(argv[1], "fixed") == 0;
    if (argc != 3 ||
        (std::strcmp(argv[1], "glut") != 0 && std::strcmp(argv[1], "button") != 0 && !fixed)) {
        std::fprintf(stderr, "usage: %s glut|fixed|button TEXT\n", argv[0]);
        return 2;
    }
    if (fixed) font = GLUT_BITMAP_9_BY_15;
    text = argv[2];
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
    glutInitWindowPosition(40, 40);
    glutInitWindowSize(kWidth, kHeight);
    glutCreateWindow("latin1");

    int width = 0;
    for (const char c : text)
        width += glutBitmapWidth(GLUT_BITMAP_HELVETICA_12, static_cast<unsigned char>(c));
    std::printf("width %d\n", width);
    std::fflush(stdout);

    if (std::strcmp(argv[1], "button") != 0) {
        glutDisplayFunc(drawWithGlut);
    } else {
        muiNewUIList(1);
        muiObject* button = muiNewButton(20, 280, 15, 45);
        muiSetButtonLabel(button, text.c_str());
        muiInit();
    }
    glutMainLoop();
}

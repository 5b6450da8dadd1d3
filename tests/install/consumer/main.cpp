// A program from outside the suite, built against the installed toolkit: one window
// with one button. It reads a pixel of the window back until the toolkit has drawn
// its background there, prints it and exits 0; 1 when nothing was drawn within 5 s.
#include <GL/glut.h>

#include <cstdio>
#include <cstdlib>

#include <tavora/toolkit.h>

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 100;

constexpr int kTries = 50;  // one every 100 ms

void checkDrawn(int tries) {
    // Mesa's software GL copies the back buffer to the window on a swap and keeps it,
    // so it still holds the frame just shown; its front buffer reads back black.
    unsigned char rgb[3] = {0, 0, 0};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(5, kHeight / 2, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    const bool drawn = rgb[0] != 0 || rgb[1] != 0 || rgb[2] != 0;
    if (!drawn && tries < kTries) {
        glutTimerFunc(100, checkDrawn, tries + 1);
        return;
    }
    std::printf("pixel %d %d %d\n", rgb[0], rgb[1], rgb[2]);
    std::fflush(stdout);
    std::exit(drawn ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    glutInitWindowSize(kWidth, kHeight);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
    glutCreateWindow("toolkit consumer");
    muiNewUIList(1);
    muiObject* button = muiNewButton(40, 160, 35, 60);
    muiSetButtonLabel(button, "Hello");
    muiInit();
    glutTimerFunc(100, checkDrawn, 1);
    glutMainLoop();
    return 1;
}

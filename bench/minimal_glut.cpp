// The floor of the window benchmarks: the least a freeglut program can do. It opens a
// double-buffered RGB window and, on each display and each pointer move, only clears
// it to the toolkit's background grey and swaps. With --text it also draws one line
// of bitmap text, which shows what Mesa's first text costs any program that draws one.
// Usage: minimal_glut [--text] [WIDTH HEIGHT [X Y]]   (default: the point of sale's window)
#include <GL/glut.h>

#include <cstdlib>
#include <cstring>

namespace {

bool drawText = false;

void display() {
    glClearColor(214 / 255.0f, 214 / 255.0f, 214 / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (drawText) {
        glColor3f(0, 0, 0);
        glRasterPos2f(-0.9f, 0.0f);
        for (const char* c = "Point of sales"; *c; ++c)
            glutBitmapCharacter(GLUT_BITMAP_HELVETICA_12, *c);
    }
    glutSwapBuffers();
}

void moved(int, int) { glutPostRedisplay(); }

}  // namespace

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0) {
        drawText = true;
        --argc;
        ++argv;
    }
    const int width = argc > 2 ? std::atoi(argv[1]) : 348;
    const int height = argc > 2 ? std::atoi(argv[2]) : 460;
    const int x = argc > 4 ? std::atoi(argv[3]) : 10;
    const int y = argc > 4 ? std::atoi(argv[4]) : 20;
    glutInitWindowPosition(x, y);
    glutInitWindowSize(width, height);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
    glutCreateWindow("minimal");
    glutDisplayFunc(display);
    glutMotionFunc(moved);
    glutPassiveMotionFunc(moved);
    glutMainLoop();
    return 0;
}

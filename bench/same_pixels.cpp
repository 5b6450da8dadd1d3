// The same-pixels floor of the window benchmarks: a minimal freeglut program that makes
// the GLUT menus tavora's screen makes at start-up (none, now that its bar makes them
// when the pointer first rests on an entry) and, on each display and each pointer move,
// draws tavora's start screen with the same plain immediate-mode GL calls the toolkit makes
// (text with glutBitmapCharacter), and nothing else. The menus and calls come from a
// script that bench/screen_calls writes; window_bench checks that the pixels are
// tavora's before it reports against this program.
// Usage: same_pixels SCRIPT        draw the script's screen in tavora's window
//        same_pixels --widths      print both fonts' glutBitmapWidth of codes 0 to 255
#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

enum class Op {
    viewport,
    matrixMode,
    loadIdentity,
    ortho2D,
    color3f,
    clearColor,
    clear,
    begin,
    end,
    vertex2i,
    recti,
    rasterPos2i,
    scissor,
    enable,
    disable,
    bitmapCharacter,
    swapBuffers
};

struct Call {
    Op op;
    double a[4];
    void* font;
};

std::vector<Call> calls;

int n(const Call& c, int k) { return static_cast<int>(c.a[k]); }
float f(const Call& c, int k) { return static_cast<float>(c.a[k]); }

void display() {
    for (const Call& c : calls) {
        switch (c.op) {
            case Op::viewport: glViewport(n(c, 0), n(c, 1), n(c, 2), n(c, 3)); break;
            case Op::matrixMode: glMatrixMode(static_cast<GLenum>(n(c, 0))); break;
            case Op::loadIdentity: glLoadIdentity(); break;
            case Op::ortho2D: gluOrtho2D(c.a[0], c.a[1], c.a[2], c.a[3]); break;
            case Op::color3f: glColor3f(f(c, 0), f(c, 1), f(c, 2)); break;
            case Op::clearColor: glClearColor(f(c, 0), f(c, 1), f(c, 2), f(c, 3)); break;
            case Op::clear: glClear(static_cast<GLbitfield>(n(c, 0))); break;
            case Op::begin: glBegin(static_cast<GLenum>(n(c, 0))); break;
            case Op::end: glEnd(); break;
            case Op::vertex2i: glVertex2i(n(c, 0), n(c, 1)); break;
            case Op::recti: glRecti(n(c, 0), n(c, 1), n(c, 2), n(c, 3)); break;
            case Op::rasterPos2i: glRasterPos2i(n(c, 0), n(c, 1)); break;
            case Op::scissor: glScissor(n(c, 0), n(c, 1), n(c, 2), n(c, 3)); break;
            case Op::enable: glEnable(static_cast<GLenum>(n(c, 0))); break;
            case Op::disable: glDisable(static_cast<GLenum>(n(c, 0))); break;
            case Op::bitmapCharacter: glutBitmapCharacter(c.font, n(c, 0)); break;
            case Op::swapBuffers: glutSwapBuffers(); break;
        }
    }
}

void selected(int value) {
    if (value == 1) std::exit(EXIT_SUCCESS);
}

void moved(int, int) { glutPostRedisplay(); }

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "same_pixels: %s\n", message.c_str());
    std::exit(2);
}

// Reads the script: "menu", "entry VALUE LABEL", and one GL or GLUT call a line. The
// menus are made as they are read, in the current window.
void load(const char* path) {
    const struct {
        const char* name;
        Op op;
    } names[] = {{"glViewport", Op::viewport},
                 {"glMatrixMode", Op::matrixMode},
                 {"glLoadIdentity", Op::loadIdentity},
                 {"gluOrtho2D", Op::ortho2D},
                 {"glColor3f", Op::color3f},
                 {"glClearColor", Op::clearColor},
                 {"glClear", Op::clear},
                 {"glBegin", Op::begin},
                 {"glEnd", Op::end},
                 {"glVertex2i", Op::vertex2i},
                 {"glRecti", Op::recti},
                 {"glRasterPos2i", Op::rasterPos2i},
                 {"glScissor", Op::scissor},
                 {"glEnable", Op::enable},
                 {"glDisable", Op::disable},
                 {"glutBitmapCharacter", Op::bitmapCharacter},
                 {"glutSwapBuffers", Op::swapBuffers}};
    std::ifstream in(path);
    if (!in) fail(std::string("cannot read ") + path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name;
        words >> name;
        if (name == "menu") {
            glutCreateMenu(selected);
            continue;
        }
        if (name == "entry") {
            int value = 0;
            words >> value;
            std::string label;
            std::getline(words, label);
            if (!label.empty()) label.erase(0, 1);  // the space after the value
            glutAddMenuEntry(label.c_str(), value);
            continue;
        }
        Call c{Op::end, {0, 0, 0, 0}, nullptr};
        bool known = false;
        for (const auto& entry : names)
            if (name == entry.name) c.op = entry.op, known = true;
        if (!known) fail("unknown call " + name);
        if (c.op == Op::bitmapCharacter) {
            std::string font;
            words >> font;
            c.font = font == "9by15" ? GLUT_BITMAP_9_BY_15 : GLUT_BITMAP_HELVETICA_12;
            words >> c.a[0];
        } else {
            for (double& v : c.a)
                if (!(words >> v)) break;
        }
        calls.push_back(c);
    }
}

}  // namespace

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    if (argc != 2) fail("usage: same_pixels SCRIPT | --widths");
    if (std::strcmp(argv[1], "--widths") == 0) {
        for (const auto& [name, font] :
             {std::pair<const char*, void*>{"helvetica12", GLUT_BITMAP_HELVETICA_12},
              {"9by15", GLUT_BITMAP_9_BY_15}}) {
            std::printf("%s", name);
            for (int c = 0; c < 256; ++c) std::printf(" %d", glutBitmapWidth(font, c));
            std::printf("\n");
        }
        return 0;
    }
    glutInitWindowPosition(10, 20);
    glutInitWindowSize(348, 460);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
    glutCreateWindow("Tavora Bookstore System");
    load(argv[1]);
    glutDisplayFunc(display);
    glutMotionFunc(moved);
    glutPassiveMotionFunc(moved);
    glutMainLoop();
    return 0;
}

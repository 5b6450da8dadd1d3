// Writes the same-pixels floor's script: tavora's start screen is built over the
// recording GL stand-in, with the real fonts' widths read from WIDTHS (as
// `same_pixels --widths` prints them), its display callback is run once, and the menus
// the screen made and every call the display made come out one a line, in order.
// Usage: screen_calls WIDTHS > tavora_screen.calls
#include <GL/freeglut.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "frame.h"
#include "glrecord.h"
#include "sale.h"
#include "toolkit.h"

namespace {

std::string font(double v) {
    void* p = reinterpret_cast<void*>(static_cast<intptr_t>(v));
    return p == GLUT_BITMAP_9_BY_15 ? "9by15" : "helvetica12";
}

// Lines "helvetica12 W0 .. W255" and "9by15 W0 .. W255".
bool readWidths(const char* path) {
    std::ifstream in(path);
    std::string name;
    int fonts = 0;
    while (in >> name) {
        std::vector<int> widths(256);
        for (int& w : widths) in >> w;
        if (!in) return false;
        glrec::setBitmapWidths(name == "9by15" ? GLUT_BITMAP_9_BY_15 : GLUT_BITMAP_HELVETICA_12,
                               widths);
        ++fonts;
    }
    return fonts == 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || !readWidths(argv[1])) {
        std::fprintf(stderr, "usage: screen_calls WIDTHS (as same_pixels --widths prints them)\n");
        return 2;
    }
    glrec::setGet(GLUT_WINDOW_WIDTH, kSaleFrame.width);
    glrec::setGet(GLUT_WINDOW_HEIGHT, kSaleFrame.height);
    buildScreen();
    muiInit();
    for (const auto& [id, menu] : glrec::menus()) {
        std::printf("menu\n");
        for (const auto& [label, value] : menu.entries)
            std::printf("entry %d %s\n", value, label.c_str());
    }
    glrec::installed().reshape(kSaleFrame.width, kSaleFrame.height);
    glrec::clearCalls();
    glrec::installed().display();
    for (const auto& c : glrec::calls()) {
        std::printf("%s", c.fn.c_str());
        for (size_t i = 0; i < c.args.size(); ++i) {
            if (c.fn == "glutBitmapCharacter" && i == 0)
                std::printf(" %s", font(c.args[i]).c_str());
            else
                std::printf(" %.9g", c.args[i]);  // 9 digits give back the same float
        }
        std::printf("\n");
    }
    return 0;
}

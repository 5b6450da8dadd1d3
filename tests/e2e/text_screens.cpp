// Screens for the real-window text tests, drawn with the toolkit's string routine:
//   text_screens chars   every character code from 1 to 255 in both fonts
//   text_screens cases   raster colour, clips, invalid and fractional raster positions,
//                        strings that go on where the last one ended or leave the window
//   text_screens timer   a toolkit screen whose label and borrowed text a GLUT timer
//                        changes, without asking for a redisplay, once the file "go"
//                        exists in the working directory; it prints "changed" then
#include <GL/freeglut.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "internal.h"
#include "toolkit.h"

namespace {

constexpr int kWidth = 560, kHeight = 420;

void pixelProjection(int width, int height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0, width, 0, height);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void clear() {
    glClearColor(214 / 255.0f, 214 / 255.0f, 214 / 255.0f, 0);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Rows of 32 codes, the first row from code 1; Helvetica above, 9 by 15 below.
void drawChars() {
    pixelProjection(kWidth, kHeight);
    clear();
    muiBeginBatch();  // the codes' glyphs as the toolkit's frame gathers them
    for (int style : {2, 3}) {
        const int top = style == 2 ? 400 : 240;
        for (int row = 0; row < 8; ++row) {
            char text[33];
            int n = 0;
            for (int col = 0; col < 32; ++col) {
                const int code = row * 32 + col;
                if (code >= 1) text[n++] = static_cast<char>(code);
            }
            text[n] = '\0';
            muiBlack();
            muiSetRasterPos(8, top - 19 * row);
            muiDrawString(text, style);
        }
    }
    muiEndBatch();
    glutSwapBuffers();
}

void drawCases() {
    pixelProjection(kWidth, kHeight);
    clear();
    // Gathered as the toolkit's frame gathers them, up to the model-view change: within a
    // batch only the toolkit's own calls may change GL's state.
    muiBeginBatch();
    // The raster position's colour, not the current one, and the current one kept.
    muiDarkGray();
    muiSetRasterPos(10, 400);
    muiBlue();
    muiDrawString("Raster colour (85, 85, 85)", 2);
    muiFillRect(300, 396, 320, 410);

    // One string goes on where the last ended, in either font.
    muiBlack();
    muiSetRasterPos(10, 380);
    muiDrawString("First", 2);
    muiDrawString(" then more ", 3);
    muiDrawString("and the end gjpqy", 2);

    // A clip across the glyphs stays set after them.
    muiSetClip(14, 352, 70, 9);
    muiSetRasterPos(5, 355);
    muiDrawString("Clipped text gjpqy WWW", 2);
    muiDrawString("and 9 by 15", 3);
    muiRose();
    muiFillRect(60, 345, 120, 358);
    muiClearClip();

    // An invalid raster position draws nothing and moves nowhere.
    muiBlack();
    muiSetRasterPos(-5, 330);
    muiDrawString("not shown", 2);
    muiDrawString("nor this", 3);
    muiSetRasterPos(10, 330);
    muiDrawString("shown after the invalid position", 2);

    // Strings that leave the window at either side and at the top.
    muiSetRasterPos(480, 310);
    muiDrawString("Runs off the right edge", 2);
    muiSetRasterPos(-3, 310);
    muiDrawString("Wide", 2);
    muiSetRasterPos(200, kHeight - 4);
    muiDrawString("Top edge gjpqy", 3);

    // Raster positions between pixels.
    const float fractions[][2] = {{10.5f, 290.25f},
                                  {10.25f, 272.75f},
                                  {10.9999f, 254.0001f},
                                  {10.00005f, 236.5f},
                                  {10.75f, 218.5f}};
    for (const auto& f : fractions) {
        glRasterPos2f(f[0], f[1]);
        muiDrawString("Between pixels Wg", 2);
        muiDrawString(" 9x15 Wg", 3);
    }

    // White text on a dark face, and a string of nothing at all.
    muiDarkestGray();
    muiFillRect(10, 180, 300, 200);
    muiWhite();
    muiSetRasterPos(14, 186);
    muiDrawString("", 2);
    muiDrawString("White on the darkest grey", 2);

    muiEndBatch();

    // Under a model-view that moves and scales: the raster position moves, the glyphs
    // keep their pixels.
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(3.5f, -2.25f, 0);
    glScalef(0.5f, 1.5f, 1);
    muiBlack();
    muiSetRasterPos(20, 100);
    muiDrawString("Moved and scaled gjpqy", 2);
    muiDrawString(" and on", 3);
    glLoadIdentity();
    glutSwapBuffers();
}

void reshape(int width, int height) { glViewport(0, 0, width, height); }

// ---------------------------------------------------------------- timer

char shown[64] = "The old borrowed text";
char* lines[] = {shown, nullptr};
muiObject* label = nullptr;

void timer(int) {
    if (access("go", F_OK) != 0) {
        glutTimerFunc(50, timer, 0);
        return;
    }
    std::strcpy(shown, "A new text from the timer");
    muiChangeLabel(label, "Changed by a timer");
    std::printf("changed\n");
    std::fflush(stdout);
}

void buildTimerScreen() {
    muiNewUIList(1);
    label = muiNewLabel(10, 380, "Set at start-up");
    muiObject* list = muiNewTextList(10, 300, 300, 1);
    muiSetTextListStrings(list, lines);
    muiObject* button = muiNewButton(10, 150, 100, 125);
    muiSetButtonLabel(button, "A button");
    muiInit();
    glutTimerFunc(50, timer, 0);
}

}  // namespace

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    glutInitWindowPosition(20, 20);
    glutInitWindowSize(kWidth, kHeight);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
    glutCreateWindow(("text " + mode).c_str());
    if (mode == "chars" || mode == "cases") {
        glutDisplayFunc(mode == "chars" ? drawChars : drawCases);
        glutReshapeFunc(reshape);
    } else if (mode == "timer") {
        buildTimerScreen();
    } else {
        std::fprintf(stderr, "usage: text_screens chars|cases|timer\n");
        return 2;
    }
    glutMainLoop();
    return 0;
}

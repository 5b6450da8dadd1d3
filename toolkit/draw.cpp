// The palette and the drawing primitives every widget draws with: bevels, rectangles,
// line strips and polygons, bitmap text and the clip rectangle, in window pixels.
#include <GL/freeglut.h>

#include "internal.h"

namespace {

// Each component is n of 255; the float division gives exactly the single-precision n/255.
void setColor(int r, int g, int b) {
    glColor3f(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
              static_cast<float>(b) / 255.0f);
}

}  // namespace

void muiBlack() { setColor(0, 0, 0); }
void muiWhite() { setColor(255, 255, 255); }
void muiLightGray() { setColor(214, 214, 214); }
void muiGray() { setColor(170, 170, 170); }
void muiMediumGray() { setColor(132, 132, 132); }
void muiDarkGray() { setColor(85, 85, 85); }
void muiDarkestGray() { setColor(40, 40, 40); }
void muiBlue() { setColor(0, 0, 255); }
void muiLavender() { setColor(113, 113, 198); }
void muiRose() { setColor(198, 113, 113); }
void muiYellow() { setColor(255, 255, 0); }
void muiSlate() { setColor(71, 114, 114); }
void muiTeal() { setColor(56, 199, 199); }
void muiPaleCyan() { setColor(128, 255, 255); }
void muiBackground() { muiLightGray(); }

void muiDrawBevel(int xmin, int xmax, int ymin, int ymax, muiColorFunc topLeft,
                  muiColorFunc bottomRight) {
    topLeft();
    muiBeginLineStrip(xmin, ymin);
    muiVertex(xmin, ymax);
    muiVertex(xmax, ymax);
    muiEnd();
    // The right edge starts one below the top so the corner keeps the top-left colour.
    bottomRight();
    muiBeginLineStrip(xmax, ymax - 1);
    muiVertex(xmax, ymin);
    muiVertex(xmin + 1, ymin);
    muiEnd();
}

void muiDrawRings(const MuiRing* rings, int count, int xmin, int xmax, int ymin, int ymax) {
    for (int k = 0; k < count; ++k)
        muiDrawBevel(xmin + k, xmax - k, ymin + k, ymax - k, rings[k].first, rings[k].second);
}

void muiFillRect(int x1, int y1, int x2, int y2) { glRecti(x1, y1, x2, y2); }

void muiDrawRectOutline(int x1, int y1, int x2, int y2) {
    glBegin(GL_LINE_LOOP);
    glVertex2i(x1, y1);
    glVertex2i(x1, y2);
    glVertex2i(x2, y2);
    glVertex2i(x2, y1);
    glEnd();
}

void muiEraseRect(int x1, int y1, int x2, int y2) {
    muiBackground();
    glRecti(x1, y1, x2, y2);
}

void muiDrawWindowFrame() {
    const int w = muiDispatch.windowWidth - 1;
    const int h = muiDispatch.windowHeight - 1;
    muiBlack();
    muiDrawRectOutline(0, 0, w, h);
    muiWhite();
    for (int i = 1; i <= 2; ++i) muiDrawRectOutline(i, i, w - i, h - i);
    muiGray();
    for (int i = 3; i <= 6; ++i) muiDrawRectOutline(i, i, w - i, h - i);
    muiBlack();
    muiDrawRectOutline(7, 7, w - 7, h - 7);
    muiDarkGray();
    for (int i = 1; i <= 3; ++i) {
        muiBeginLineStrip(i, i);
        muiVertex(w - i, i);
        muiEnd();
    }
}

void muiBeginLineStrip(int x, int y) {
    glBegin(GL_LINE_STRIP);
    glVertex2i(x, y);
}

void muiBeginPolygon(int x, int y) {
    glBegin(GL_POLYGON);
    glVertex2i(x, y);
}

void muiVertex(int x, int y) { glVertex2i(x, y); }
void muiEnd() { glEnd(); }
void muiSetRasterPos(int x, int y) { glRasterPos2i(x, y); }

void muiDrawString(const char* text, int style) {
    void* font;
    switch (style) {
        case 1:
        case 2: font = GLUT_BITMAP_HELVETICA_12; break;
        case 3: font = GLUT_BITMAP_9_BY_15; break;
        default: return;  // no font for it: nothing is drawn
    }
    // Each character goes out as its unsigned code, 1 to 255, so the fonts' Latin-1 glyphs
    // show; as a signed byte, codes 128 to 255 would arrive negative and draw nothing.
    for (const char* p = text; *p; ++p) glutBitmapCharacter(font, static_cast<unsigned char>(*p));
}

void muiSetClip(int x, int y, int width, int height) {
    glScissor(x, y, width, height);
    glEnable(GL_SCISSOR_TEST);
}

void muiClearClip() { glDisable(GL_SCISSOR_TEST); }

// The palette and the drawing primitives every widget draws with: bevels, rectangles,
// line strips and polygons, bitmap text and the clip rectangle, in window pixels.
// Within a batch (the display callback's frame) rectangles, axis-aligned lines and
// polygons are gathered as triangles into a client-side vertex array, with the glyphs
// of the atlas, and drawn in the painter's order with one glDrawArrays a run; outside
// a batch each primitive goes to GL at once.
#include <GL/freeglut.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "atlas.h"
#include "internal.h"

namespace {

using BatchVertex = MuiBatchVertex;
MuiBatch& batch = muiState.batch;

// The test-only switch, read once: TAVORA_DRAW_PATH=immediate draws every primitive at
// once, as the toolkit did before it batched; the pixel tests compare the two.
bool immediatePath() {
    static const bool immediate = [] {
        const char* value = std::getenv("TAVORA_DRAW_PATH");
        return value && std::strcmp(value, "immediate") == 0;
    }();
    return immediate;
}

// Vertex arrays are OpenGL 1.1; a GL that gives no version (the recording stand-in of
// the unit tests) gets every primitive at once.
bool hasVertexArrays() {
    static const bool has = [] {
        const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        if (!version || version[0] < '1' || version[0] > '9' || version[1] != '.') return false;
        return version[0] > '1' || (version[2] >= '1' && version[2] <= '9');
    }();
    return has;
}

// Each component is n of 255; the float division gives exactly the single-precision n/255.
void setColor(int r, int g, int b) {
    const GLfloat c[3] = {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                          static_cast<float>(b) / 255.0f};
    glColor3f(c[0], c[1], c[2]);  // also for the raster position, which takes it
    if (batch.active) {
        std::copy(c, c + 3, batch.color);
        batch.color[3] = 1;
        batch.colorKnown = true;
    }
}

const GLfloat* currentColor() {
    if (!batch.colorKnown) {
        glGetFloatv(GL_CURRENT_COLOR, batch.color);
        batch.colorKnown = true;
    }
    return batch.color;
}

void pushVertex(GLfloat x, GLfloat y, GLfloat u, GLfloat v, const GLfloat* color) {
    BatchVertex vertex{x, y, u, v, {color[0], color[1], color[2], color[3]}};
    batch.vertices.push_back(vertex);
}

// Two triangles over the rectangle with corners (x1, y1) and (x2, y2), which cover the
// pixels that glRecti of the same corners covers.
void pushRect(int x1, int y1, int x2, int y2) {
    if (x1 == x2 || y1 == y2) return;
    const GLfloat* c = currentColor();
    const GLfloat u = batch.solidU, v = batch.solidV;
    const auto fx1 = static_cast<GLfloat>(x1), fy1 = static_cast<GLfloat>(y1);
    const auto fx2 = static_cast<GLfloat>(x2), fy2 = static_cast<GLfloat>(y2);
    pushVertex(fx1, fy1, u, v, c);
    pushVertex(fx2, fy1, u, v, c);
    pushVertex(fx2, fy2, u, v, c);
    pushVertex(fx1, fy1, u, v, c);
    pushVertex(fx2, fy2, u, v, c);
    pushVertex(fx1, fy2, u, v, c);
}

// A one-pixel line between integer points, as GL rasterizes it: from (x0, y) to (x1, y)
// the pixels x0 to x1 - 1 (whichever way it runs) of the row below y, from (x, y0) to
// (x, y1) the column left of x; a line of no length draws nothing. False for a
// slanted line, which has no such simple cover.
bool pushLine(std::pair<int, int> a, std::pair<int, int> b) {
    if (a.second == b.second) {
        pushRect(std::min(a.first, b.first), a.second - 1, std::max(a.first, b.first), a.second);
        return true;
    }
    if (a.first == b.first) {
        pushRect(a.first - 1, std::min(a.second, b.second), a.first, std::max(a.second, b.second));
        return true;
    }
    return false;
}

// The open shape into the batch, or straight to GL after the batch when a line slants.
void endShape() {
    batch.shapeOpen = false;
    const auto& p = batch.points;
    if (batch.shapeMode == GL_POLYGON) {
        // The fan from the first vertex, as GL splits a convex polygon.
        const GLfloat* c = currentColor();
        for (size_t i = 1; i + 1 < p.size(); ++i)
            for (size_t k : {size_t{0}, i, i + 1})
                pushVertex(static_cast<GLfloat>(p[k].first), static_cast<GLfloat>(p[k].second),
                           batch.solidU, batch.solidV, c);
        return;
    }
    bool straight = true;
    const size_t n = p.size();
    const size_t segments = batch.shapeMode == GL_LINE_LOOP && n > 1 ? n : n - 1;
    for (size_t i = 0; i < segments && straight; ++i) {
        const auto& a = p[i];
        const auto& b = p[(i + 1) % n];
        straight = (a.first == b.first || a.second == b.second);
    }
    if (straight) {
        for (size_t i = 0; i < segments; ++i) pushLine(p[i], p[(i + 1) % n]);
        return;
    }
    muiFlushBatch();
    glBegin(batch.shapeMode);
    for (const auto& [x, y] : p) glVertex2i(x, y);
    glEnd();
}

void beginShape(GLenum mode, int x, int y) {
    batch.shapeOpen = true;
    batch.shapeMode = mode;
    batch.points.assign(1, {x, y});
}

}  // namespace

void muiBeginBatch() {
    batch.active = !immediatePath() && hasVertexArrays();
    batch.texture = 0;
    batch.solidU = batch.solidV = 0;
    batch.vertices.clear();
    batch.colorKnown = false;
    batch.shapeOpen = false;
    MuiBatchTexture texture{0, 0, 0};
    if (batch.active && muiAtlasSolidTexture(&texture)) {
        batch.texture = texture.name;
        batch.solidU = texture.solidU;
        batch.solidV = texture.solidV;
    }
}

void muiEndBatch() {
    muiFlushBatch();
    batch.active = false;
}

bool muiBatchActive() { return batch.active; }

void muiFlushBatch() {
    if (batch.vertices.empty()) return;
    GLfloat current[4];
    glGetFloatv(GL_CURRENT_COLOR, current);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    const BatchVertex* v = batch.vertices.data();
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, sizeof(BatchVertex), &v->x);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, sizeof(BatchVertex), v->color);
    GLint binding = 0, envMode = 0, alphaFunc = 0;
    GLfloat alphaRef = 0;
    if (batch.texture) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, sizeof(BatchVertex), &v->u);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
        glGetIntegerv(GL_ALPHA_TEST_FUNC, &alphaFunc);
        glGetFloatv(GL_ALPHA_TEST_REF, &alphaRef);
        glBindTexture(GL_TEXTURE_2D, batch.texture);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glEnable(GL_TEXTURE_2D);
        glAlphaFunc(GL_GREATER, 0.5f);
        glEnable(GL_ALPHA_TEST);
    }
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batch.vertices.size()));
    if (batch.texture) {
        glDisable(GL_ALPHA_TEST);
        glAlphaFunc(static_cast<GLenum>(alphaFunc), alphaRef);
        glDisable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, envMode);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(binding));
    }
    glPopClientAttrib();
    glColor4fv(current);  // a colour array leaves the current colour undefined
    batch.vertices.clear();
}

void muiBatchGlyph(const MuiBatchTexture& texture, int left, int bottom, int width, int height,
                   const GLfloat* uv, const GLfloat* color) {
    if (texture.name != batch.texture) {
        muiFlushBatch();
        batch.texture = texture.name;
        batch.solidU = texture.solidU;
        batch.solidV = texture.solidV;
    }
    const auto x0 = static_cast<GLfloat>(left), y0 = static_cast<GLfloat>(bottom);
    const auto x1 = static_cast<GLfloat>(left + width), y1 = static_cast<GLfloat>(bottom + height);
    pushVertex(x0, y0, uv[0], uv[1], color);
    pushVertex(x1, y0, uv[2], uv[1], color);
    pushVertex(x1, y1, uv[2], uv[3], color);
    pushVertex(x0, y0, uv[0], uv[1], color);
    pushVertex(x1, y1, uv[2], uv[3], color);
    pushVertex(x0, y1, uv[0], uv[3], color);
}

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
    // A colour given as none keeps the current one.
    if (topLeft) topLeft();
    muiBeginLineStrip(xmin, ymin);
    muiVertex(xmin, ymax);
    muiVertex(xmax, ymax);
    muiEnd();
    // The right edge starts one below the top so the corner keeps the top-left colour.
    if (bottomRight) bottomRight();
    muiBeginLineStrip(xmax, ymax - 1);
    muiVertex(xmax, ymin);
    muiVertex(xmin + 1, ymin);
    muiEnd();
}

void muiDrawRings(const MuiRing* rings, int count, int xmin, int xmax, int ymin, int ymax) {
    for (int k = 0; k < count; ++k)
        muiDrawBevel(xmin + k, xmax - k, ymin + k, ymax - k, rings[k].first, rings[k].second);
}

void muiFillRect(int x1, int y1, int x2, int y2) {
    if (batch.active)
        pushRect(x1, y1, x2, y2);
    else
        glRecti(x1, y1, x2, y2);
}

void muiDrawRectOutline(int x1, int y1, int x2, int y2) {
    if (batch.active) {
        pushLine({x1, y1}, {x1, y2});
        pushLine({x1, y2}, {x2, y2});
        pushLine({x2, y2}, {x2, y1});
        pushLine({x2, y1}, {x1, y1});
        return;
    }
    glBegin(GL_LINE_LOOP);
    glVertex2i(x1, y1);
    glVertex2i(x1, y2);
    glVertex2i(x2, y2);
    glVertex2i(x2, y1);
    glEnd();
}

void muiEraseRect(int x1, int y1, int x2, int y2) {
    muiBackground();
    muiFillRect(x1, y1, x2, y2);
}

void muiDrawWindowFrame() {
    const int w = muiState.dispatch.windowWidth - 1;
    const int h = muiState.dispatch.windowHeight - 1;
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
    if (batch.active) return beginShape(GL_LINE_STRIP, x, y);
    glBegin(GL_LINE_STRIP);
    glVertex2i(x, y);
}

void muiBeginPolygon(int x, int y) {
    if (batch.active) return beginShape(GL_POLYGON, x, y);
    glBegin(GL_POLYGON);
    glVertex2i(x, y);
}

void muiVertex(int x, int y) {
    if (batch.shapeOpen)
        batch.points.emplace_back(x, y);
    else
        glVertex2i(x, y);
}

void muiEnd() {
    if (batch.shapeOpen)
        endShape();
    else
        glEnd();
}

void muiSetRasterPos(int x, int y) { glRasterPos2i(x, y); }

void muiDrawString(const char* text, int style) {
    if (!text) return;  // none: the empty text, which draws nothing
    void* font;
    switch (style) {
        case 1:
        case 2: font = GLUT_BITMAP_HELVETICA_12; break;
        case 3: font = GLUT_BITMAP_9_BY_15; break;
        default: return;  // no font for it: nothing is drawn
    }
    if (muiAtlasDrawString(font, style, text)) return;  // the same pixels, from the atlas
    muiFlushBatch();  // what the frame drew before the text lies under it
    // Each character goes out as its unsigned code, 1 to 255, so the fonts' Latin-1 glyphs
    // show; as a signed byte, codes 128 to 255 would arrive negative and draw nothing.
    for (const char* p = text; *p; ++p) glutBitmapCharacter(font, static_cast<unsigned char>(*p));
}

void muiSetClip(int x, int y, int width, int height) {
    muiFlushBatch();  // drawn before the clip, so not clipped
    glScissor(x, y, width, height);
    glEnable(GL_SCISSOR_TEST);
}

void muiClearClip() {
    muiFlushBatch();
    glDisable(GL_SCISSOR_TEST);
}

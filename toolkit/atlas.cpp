// The glyph atlas behind muiDrawString: one alpha texture per window and font, built
// from the font's own glyph bitmaps, or, where GLUT does not offer them, by drawing
// every character code once with the glBitmap path into an offscreen framebuffer and
// reading it back; and the string routine that draws from it, into the frame's batch
// when one is gathering.
#include "atlas.h"

#include <GL/freeglut.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "internal.h"
#include "toolkit.h"

namespace {

constexpr int kCodes = 256;  // codes 1 to 255; 0 ends a string
constexpr int kCell = 24;    // capture cell of one glyph, wider and taller than any
constexpr int kOrigin = 6;   // the raster position within its cell
constexpr int kGrid = 16;    // the capture: codes in a 16 by 16 grid of cells
constexpr int kImage = kCell * kGrid;
constexpr int kTexWidth = 256;

// glBitmap puts a bitmap's lower-left corner at floor(raster position + 1e-4 - origin):
// the small bias keeps a raster position that the projection left a hair below an
// integer on that integer. The glyph offsets are measured against the same rule.
constexpr float kBias = 1e-4f;

int floorPixel(float v) { return static_cast<int>(std::floor(v + kBias)); }

// One glyph: its box of lit pixels, offset from the floored raster position, where that
// box lies in the texture, and how far it moves the raster position.
struct Glyph {
    int dx, dy, w, h;  // w == 0: nothing lit
    int u, v;
    int advance;
};

struct Atlas {
    int window;
    void* font;
    bool usable;  // false: the build failed, the glBitmap path draws this font
    GLuint texture;
    int texHeight;  // the glyphs' rows, a row between, and the row of the opaque texel
    Glyph glyphs[kCodes];
};

// Atlases live for the whole run: a texture belongs to its window's GL context, and
// muiDrawString reaches them without any handle, so the table is process-wide.
std::vector<Atlas> atlases;
bool building = false;

// The test-only switch, read once: TAVORA_TEXT_PATH=bitmap draws all text with
// glBitmap; TAVORA_TEXT_PATH=capture builds each atlas by the capture and read-back
// even where the font's bitmaps are at hand; TAVORA_TEXT_PATH=lost-read-back builds it
// so but takes its read-back for failed, so that tests see the fallback after a
// failed build.
enum class TextPath { atlas, bitmap, capture, lostReadBack };
TextPath textPath() {
    static const TextPath path = [] {
        const char* value = std::getenv("TAVORA_TEXT_PATH");
        if (value && std::strcmp(value, "bitmap") == 0) return TextPath::bitmap;
        if (value && std::strcmp(value, "capture") == 0) return TextPath::capture;
        if (value && std::strcmp(value, "lost-read-back") == 0) return TextPath::lostReadBack;
        return TextPath::atlas;
    }();
    return path;
}

// GLUT's bitmap fonts as freeglut keeps them: per code, the glyph's width in pixels
// (also its advance) followed by its rows from the bottom, each a whole number of bytes,
// the leftmost pixel in the high bit; glutBitmapCharacter hands them to glBitmap with
// the font's height and origin. Weak: a GLUT without them leaves the atlas to the
// capture.
struct GlutBitmapFont {
    const char* name;
    int quantity;
    int height;
    const unsigned char** characters;
    float xorig, yorig;
};

}  // namespace

extern "C" {
extern GlutBitmapFont fgFontHelvetica12 __attribute__((weak));
extern GlutBitmapFont fgFontFixed9x15 __attribute__((weak));
}

namespace {

const GlutBitmapFont* glyphBitmaps(void* font) {
    const GlutBitmapFont* f = nullptr;
    if (font == GLUT_BITMAP_HELVETICA_12) f = &fgFontHelvetica12;
    if (font == GLUT_BITMAP_9_BY_15) f = &fgFontFixed9x15;
    if (!f || f->quantity != kCodes || f->height <= 0 || f->height >= kCell || !f->characters)
        return nullptr;
    // The same font as GLUT's own answers give: every code's width.
    for (int code = 1; code < kCodes; ++code)
        if (!f->characters[code] || glutBitmapWidth(font, code) != f->characters[code][0])
            return nullptr;
    return f;
}

// Each code's lit pixels and advance from the font's bitmaps, in the cells the capture
// fills: the bitmap's lower-left corner where glBitmap puts it for a raster position
// at the cell's origin pixel. False when a glyph would reach its cell's border.
bool fromFont(const GlutBitmapFont& f, std::vector<unsigned char>* lit, int* advance) {
    const int left = kOrigin + floorPixel(-f.xorig), bottom = kOrigin + floorPixel(-f.yorig);
    for (int code = 1; code < kCodes; ++code) {
        const unsigned char* face = f.characters[code];
        const int width = face[0], stride = (width + 7) / 8;
        advance[code] = width;
        unsigned char* cell = lit->data() + static_cast<size_t>(code) * kCell * kCell;
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < width; ++x) {
                if (!(face[1 + y * stride + x / 8] & (0x80 >> (x % 8)))) continue;
                const int cx = left + x, cy = bottom + y;
                if (cx <= 0 || cy <= 0 || cx >= kCell - 1 || cy >= kCell - 1) return false;
                cell[cy * kCell + cx] = 255;
            }
    }
    return true;
}

// The framebuffer entry points, which GL 1.x does not export.
struct FramebufferApi {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus;
};

template <typename F>
bool load(F* f, const char* name) {
    *f = reinterpret_cast<F>(glutGetProcAddress(name));
    return *f != nullptr;
}

bool loadFramebufferApi(FramebufferApi* api) {
    return load(&api->genFramebuffers, "glGenFramebuffers") &&
           load(&api->deleteFramebuffers, "glDeleteFramebuffers") &&
           load(&api->bindFramebuffer, "glBindFramebuffer") &&
           load(&api->genRenderbuffers, "glGenRenderbuffers") &&
           load(&api->deleteRenderbuffers, "glDeleteRenderbuffers") &&
           load(&api->bindRenderbuffer, "glBindRenderbuffer") &&
           load(&api->renderbufferStorage, "glRenderbufferStorage") &&
           load(&api->framebufferRenderbuffer, "glFramebufferRenderbuffer") &&
           load(&api->checkFramebufferStatus, "glCheckFramebufferStatus");
}

// Draws every code in white on black, each in its cell of a 16 by 16 grid, with
// muiDrawString, and reads the grid back: each code's lit pixels and advance go to
// lit[] (kCell x kCell bytes per code) and advance[]. False when something is not as a
// glyph of a bitmap font must be: a glyph touching its cell's border, a vertical or
// fractional advance, an invalid raster position.
bool capture(int style, std::vector<unsigned char>* lit, int* advance) {
    glClear(GL_COLOR_BUFFER_BIT);
    for (int code = 1; code < kCodes; ++code) {
        const int cx = code % kGrid * kCell + kOrigin, cy = code / kGrid * kCell + kOrigin;
        glRasterPos2i(cx, cy);
        GLfloat before[4], after[4];
        GLboolean valid = GL_FALSE;
        glGetFloatv(GL_CURRENT_RASTER_POSITION, before);
        glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
        // The cell's own origin pixel, as glBitmap rounds the position it is drawn at.
        if (!valid || floorPixel(before[0]) != cx || floorPixel(before[1]) != cy) return false;
        const char text[2] = {static_cast<char>(code), '\0'};
        muiDrawString(text, style);
        glGetFloatv(GL_CURRENT_RASTER_POSITION, after);
        const float move = after[0] - before[0];
        if (after[1] != before[1] || std::fabs(move - std::round(move)) > 1e-3f) return false;
        advance[code] = static_cast<int>(std::lround(move));
    }
    std::vector<unsigned char> rgba(static_cast<size_t>(kImage) * kImage * 4);
    glReadPixels(0, 0, kImage, kImage, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    if (textPath() == TextPath::lostReadBack) return false;
    for (int code = 1; code < kCodes; ++code) {
        const int x0 = code % kGrid * kCell, y0 = code / kGrid * kCell;
        unsigned char* cell = lit->data() + static_cast<size_t>(code) * kCell * kCell;
        for (int y = 0; y < kCell; ++y) {
            for (int x = 0; x < kCell; ++x) {
                const unsigned char* p = &rgba[(static_cast<size_t>(y0 + y) * kImage + x0 + x) * 4];
                const bool on = p[0] != 0 || p[1] != 0 || p[2] != 0;
                if (on && (x == 0 || y == 0 || x == kCell - 1 || y == kCell - 1)) return false;
                cell[y * kCell + x] = on ? 255 : 0;
            }
        }
    }
    return true;
}

// Packs each code's lit box into rows of a kTexWidth-wide alpha image.
bool pack(Atlas* a, const std::vector<unsigned char>& lit, const int* advance,
          std::vector<unsigned char>* image) {
    int rowHeight = 0;
    bool anyLit = false;
    for (int code = 1; code < kCodes; ++code) {
        const unsigned char* cell = lit.data() + static_cast<size_t>(code) * kCell * kCell;
        int x0 = kCell, y0 = kCell, x1 = -1, y1 = -1;
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x)
                if (cell[y * kCell + x]) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x);
                    y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
        Glyph& g = a->glyphs[code];
        g = {0, 0, 0, 0, 0, 0, advance[code]};
        if (x1 < 0) continue;
        anyLit = true;
        g.dx = x0 - kOrigin;
        g.dy = y0 - kOrigin;
        g.w = x1 - x0 + 1;
        g.h = y1 - y0 + 1;
        rowHeight = std::max(rowHeight, g.h);
    }
    if (!anyLit) return false;  // a read-back that saw nothing
    // Shelves: glyphs left to right with a texel between them, rows rowHeight + 1 apart.
    int u = 0, v = 0;
    for (int code = 1; code < kCodes; ++code) {
        Glyph& g = a->glyphs[code];
        if (!g.w) continue;
        if (u + g.w > kTexWidth) u = 0, v += rowHeight + 1;
        g.u = u, g.v = v;
        u += g.w + 1;
    }
    // Below the glyphs, with a row between, one opaque texel: solid shapes of the
    // batch draw through it in the same run as the text.
    a->texHeight = v + rowHeight + 2;
    image->assign(static_cast<size_t>(kTexWidth) * a->texHeight, 0);
    (*image)[static_cast<size_t>(a->texHeight - 1) * kTexWidth] = 255;
    for (int code = 1; code < kCodes; ++code) {
        const Glyph& g = a->glyphs[code];
        const unsigned char* cell = lit.data() + static_cast<size_t>(code) * kCell * kCell;
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x)
                (*image)[static_cast<size_t>(g.v + y) * kTexWidth + g.u + x] =
                    cell[(kOrigin + g.dy + y) * kCell + kOrigin + g.dx + x];
    }
    return true;
}

// Makes a's texture from the packed image in the current context.
void upload(Atlas* a, const std::vector<unsigned char>& image) {
    glGenTextures(1, &a->texture);
    glBindTexture(GL_TEXTURE_2D, a->texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, kTexWidth, a->texHeight, 0, GL_ALPHA,
                 GL_UNSIGNED_BYTE, image.data());
}

// Builds a's texture from the font's bitmaps, with no drawing, leaving every GL state as
// it found it. False, with nothing made, when they are not at hand or do not fit.
bool buildFromFont(Atlas* a, void* font) {
    const GlutBitmapFont* f = glyphBitmaps(font);
    if (!f) return false;
    std::vector<unsigned char> lit(static_cast<size_t>(kCodes) * kCell * kCell, 0);
    int advance[kCodes] = {};
    std::vector<unsigned char> image;
    if (!fromFont(*f, &lit, advance) || !pack(a, lit, advance, &image)) return false;
    while (glGetError() != GL_NO_ERROR) {}
    // Only what the upload changes is kept and put back: a pushed texture attribute
    // group is a copy of every texture unit's state, megabytes in Mesa.
    const GLenum stores[] = {GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS,
                             GL_UNPACK_SKIP_PIXELS};
    GLint binding = 0, stored[4] = {};
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
    for (int i = 0; i < 4; ++i) glGetIntegerv(stores[i], &stored[i]);
    upload(a, image);
    for (int i = 0; i < 4; ++i) glPixelStorei(stores[i], stored[i]);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(binding));
    bool error = false;
    while (glGetError() != GL_NO_ERROR) error = true;
    if (error) glDeleteTextures(1, &a->texture);
    return !error;
}

// Builds a's texture in the current context by the capture, leaving every GL state as
// it found it.
bool build(Atlas* a, int style) {
    FramebufferApi fb;
    if (!loadFramebufferApi(&fb)) return false;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    static_assert(kTexWidth <= kImage, "the capture is the widest image");
    if (maxSize < kImage) return false;
    while (glGetError() != GL_NO_ERROR) {}

    GLint oldFramebuffer = 0, oldRenderbuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &oldFramebuffer);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &oldRenderbuffer);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, kImage, 0, kImage, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    GLuint framebuffer = 0, renderbuffer = 0;
    fb.genFramebuffers(1, &framebuffer);
    fb.genRenderbuffers(1, &renderbuffer);
    fb.bindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    fb.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kImage, kImage);
    fb.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    fb.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    bool ok = fb.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;

    std::vector<unsigned char> lit(static_cast<size_t>(kCodes) * kCell * kCell, 0);
    int advance[kCodes] = {};
    if (ok) {
        for (GLenum cap : {GL_SCISSOR_TEST, GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_ALPHA_TEST,
                           GL_TEXTURE_2D, GL_FOG, GL_COLOR_LOGIC_OP, GL_DITHER})
            glDisable(cap);
        glViewport(0, 0, kImage, kImage);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0, 0, 0, 0);
        glColor3f(1, 1, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        building = true;
        ok = capture(style, &lit, advance);
        building = false;
    }
    fb.bindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(oldFramebuffer));
    fb.bindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(oldRenderbuffer));
    fb.deleteFramebuffers(1, &framebuffer);
    fb.deleteRenderbuffers(1, &renderbuffer);

    std::vector<unsigned char> image;
    if (ok) ok = pack(a, lit, advance, &image);
    if (ok) upload(a, image);

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
    bool error = false;
    while (glGetError() != GL_NO_ERROR) error = true;
    if (ok && error) glDeleteTextures(1, &a->texture);
    return ok && !error;
}

Atlas* atlasFor(void* font, int style) {
    const int window = glutGetWindow();
    for (Atlas& a : atlases)
        if (a.window == window && a.font == font) return &a;
    muiFlushBatch();  // the build draws in a framebuffer of its own
    atlases.push_back(Atlas{window, font, false, 0, 0, {}});
    Atlas* a = &atlases.back();
    const bool capture = textPath() == TextPath::capture || textPath() == TextPath::lostReadBack;
    a->usable = (!capture && buildFromFont(a, font)) || build(a, style);
    return a;
}

// GL state under which quads and bitmaps would not give the same pixels: texturing,
// lighting, depth and fog read what a bitmap's fragments do not carry, and the atlas
// needs the alpha test and texture unit for itself.
bool plainState() {
    for (GLenum cap :
         {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_ALPHA_TEST,
          GL_LIGHTING, GL_DEPTH_TEST, GL_FOG, GL_CULL_FACE, GL_POLYGON_STIPPLE})
        if (glIsEnabled(cap)) return false;
    return true;
}

// Whether the current matrices take a vertex at integer (x, y) to window pixel corner
// (x, y) within the viewport: an identity model-view and texture matrix, and the
// projection that gluOrtho2D over the viewport gives, to within float rounding.
bool mapsWindowPixels(const GLint* viewport) {
    GLfloat m[16];
    auto identity = [&m] {
        for (int k = 0; k < 16; ++k)
            if (m[k] != (k % 5 == 0 ? 1.0f : 0.0f)) return false;
        return true;
    };
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    if (!identity()) return false;
    glGetFloatv(GL_TEXTURE_MATRIX, m);
    if (!identity()) return false;
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    const double w = viewport[2], h = viewport[3];
    if (w <= 0 || h <= 0) return false;
    const double want[16] = {2 / w,
                             0,
                             0,
                             0,
                             0,
                             2 / h,
                             0,
                             0,
                             0,
                             0,
                             -1,
                             0,
                             -1 - 2 * viewport[0] / w,
                             -1 - 2 * viewport[1] / h,
                             0,
                             1};
    for (int k = 0; k < 16; ++k)
        if (std::fabs(m[k] - want[k]) > 1e-6 * (std::fabs(want[k]) + 1)) return false;
    return true;
}

// The raster position moves on as glutBitmapCharacter moves it: one glBitmap of no
// pixels per character, so that GL adds the same widths in the same order.
void advance(const Atlas& a, const unsigned char* text) {
    for (const unsigned char* p = text; *p; ++p)
        if (a.glyphs[*p].advance)
            glBitmap(0, 0, 0, 0, static_cast<float>(a.glyphs[*p].advance), 0, nullptr);
}

}  // namespace

bool muiAtlasSolidTexture(MuiBatchTexture* texture) {
    if (building || textPath() == TextPath::bitmap || !plainState()) return false;
    const Atlas* a = atlasFor(GLUT_BITMAP_HELVETICA_12, 2);
    if (!a->usable) return false;
    const float su = 1.0f / kTexWidth, sv = 1.0f / static_cast<float>(a->texHeight);
    *texture = {a->texture, 0.5f * su, (static_cast<float>(a->texHeight) - 0.5f) * sv};
    return true;
}

bool muiAtlasDrawString(void* font, int style, const char* text) {
    if (building || textPath() == TextPath::bitmap) return false;
    if (!*text) return true;  // glBitmap would draw nothing and move nothing
    if (!plainState()) return false;
    Atlas* a = atlasFor(font, style);
    if (!a->usable) return false;

    GLboolean valid = GL_FALSE;
    glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    if (!valid) return true;  // glBitmap draws nothing and leaves the position alone
    GLfloat raster[4], rasterColor[4], color[4], texCoord[4];
    GLint viewport[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, raster);
    glGetIntegerv(GL_VIEWPORT, viewport);

    // Quads are clipped to the viewport, bitmaps only to the window: a string that
    // reaches outside the viewport is left to the bitmap path.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const int y = floorPixel(raster[1]);
    float x = raster[0];
    for (const unsigned char* p = bytes; *p; ++p) {
        const Glyph& g = a->glyphs[*p];
        if (g.w) {
            const int left = floorPixel(x) + g.dx, bottom = y + g.dy;
            if (left < viewport[0] || bottom < viewport[1] ||
                left + g.w > viewport[0] + viewport[2] || bottom + g.h > viewport[1] + viewport[3])
                return false;
        }
        x += static_cast<float>(g.advance);
    }

    const float su = 1.0f / kTexWidth, sv = 1.0f / static_cast<float>(a->texHeight);
    glGetFloatv(GL_CURRENT_RASTER_COLOR, rasterColor);
    if (muiBatchActive() && mapsWindowPixels(viewport)) {
        const MuiBatchTexture texture{a->texture, 0.5f * su,
                                      (static_cast<float>(a->texHeight) - 0.5f) * sv};
        x = raster[0];
        for (const unsigned char* p = bytes; *p; ++p) {
            const Glyph& g = a->glyphs[*p];
            if (g.w) {
                const float uv[4] = {g.u * su, g.v * sv, (g.u + g.w) * su, (g.v + g.h) * sv};
                muiBatchGlyph(texture, floorPixel(x) + g.dx, y + g.dy, g.w, g.h, uv, rasterColor);
            }
            x += static_cast<float>(g.advance);
        }
        advance(*a, bytes);
        return true;
    }

    muiFlushBatch();  // a gathering frame's shapes lie under this string
    GLint matrixMode = 0, binding = 0, alphaFunc = 0, envMode = 0;
    GLfloat alphaRef = 0;
    glGetFloatv(GL_CURRENT_COLOR, color);
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, texCoord);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &alphaFunc);
    glGetFloatv(GL_ALPHA_TEST_REF, &alphaRef);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);

    // The quads' corners are window pixels. The display's own projection usually maps
    // them so already; otherwise one is set up for the string and put back after it.
    const bool ownMatrices = !mapsWindowPixels(viewport);
    if (ownMatrices) {
        glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(viewport[0], viewport[0] + viewport[2], viewport[1], viewport[1] + viewport[3], -1,
                1);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_TEXTURE);
        glPushMatrix();
        glLoadIdentity();
    }
    glBindTexture(GL_TEXTURE_2D, a->texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
    glAlphaFunc(GL_GREATER, 0.5f);
    glEnable(GL_ALPHA_TEST);
    glColor4fv(rasterColor);  // a bitmap takes the colour of its raster position

    glBegin(GL_QUADS);
    x = raster[0];
    for (const unsigned char* p = bytes; *p; ++p) {
        const Glyph& g = a->glyphs[*p];
        if (g.w) {
            const int left = floorPixel(x) + g.dx, bottom = y + g.dy;
            const float u0 = g.u * su, u1 = (g.u + g.w) * su;
            const float v0 = g.v * sv, v1 = (g.v + g.h) * sv;
            glTexCoord2f(u0, v0);
            glVertex2i(left, bottom);
            glTexCoord2f(u1, v0);
            glVertex2i(left + g.w, bottom);
            glTexCoord2f(u1, v1);
            glVertex2i(left + g.w, bottom + g.h);
            glTexCoord2f(u0, v1);
            glVertex2i(left, bottom + g.h);
        }
        x += static_cast<float>(g.advance);
    }
    glEnd();

    glDisable(GL_ALPHA_TEST);
    glAlphaFunc(static_cast<GLenum>(alphaFunc), alphaRef);
    glDisable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, envMode);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(binding));
    if (ownMatrices) {
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(static_cast<GLenum>(matrixMode));
    }
    glColor4fv(color);
    glTexCoord4fv(texCoord);
    advance(*a, bytes);
    return true;
}

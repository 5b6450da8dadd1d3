// The recording stand-in: each GL, GLU or GLUT call becomes one Call record.
#include "glrecord.h"

#include <GL/freeglut.h>

#include <cmath>
#include <cstdio>

// freeglut's headers for X11 define each font constant as the address of one of these variables,
// so a font is told apart by where its variable lives. The null values are never read here; what
// matters is that each variable has an address of its own.
void* glutBitmapHelvetica12 = nullptr;
void* glutBitmap9By15 = nullptr;
void* glutBitmapHelvetica10 = nullptr;
void* glutBitmapHelvetica18 = nullptr;
void* glutBitmapTimesRoman10 = nullptr;
void* glutBitmapTimesRoman24 = nullptr;
void* glutBitmap8By13 = nullptr;

namespace glrec {
namespace {

struct State {
    std::vector<Call> calls;
    std::map<int, int> gets;
    std::map<int, Menu> menus;
    // 0 means no menu is current; ids are handed out from 1, so no real menu can have it.
    int currentMenu = 0;
    int nextMenu = 1;
    std::map<int, int> attached;  // button to menu
    // The braces matter: Window and Installed have no member defaults, and this sets their numbers
    // to zero and their callbacks to null.
    Window window = {};
    Installed installed = {};
    std::map<void*, std::vector<int>> widths;  // fonts given widths by code
    std::vector<Timer> timers;
    // Counts up with each timer set and gives it its order, which decides between timers due at
    // the same millisecond.
    unsigned long timersSet = 0;
    long clock = 0;
    std::string title;
};
// Built on first use, so it is ready even for a call made while other globals are still being
// initialised.
State& state() {
    static State s;
    return s;
}

// Appends to the one list that calls(), log() and text() read, so their order is the order in
// which the calls were made. Arguments are held as doubles whatever their GL type; strings and
// callbacks do not fit and are kept elsewhere in State.
void rec(const char* fn, std::vector<double> args) {
    state().calls.push_back({fn, std::move(args)});
}

// One switch serves primitive modes, capabilities, matrix modes and clear bits, which works
// because the listed constants have different values. A combined clear mask matches no case and
// comes out as a number.
std::string glName(double v) {
    switch (static_cast<int>(v)) {
        case GL_LINE_STRIP: return "GL_LINE_STRIP";
        case GL_LINE_LOOP: return "GL_LINE_LOOP";
        case GL_POLYGON: return "GL_POLYGON";
        case GL_SCISSOR_TEST: return "GL_SCISSOR_TEST";
        case GL_COLOR_BUFFER_BIT: return "GL_COLOR_BUFFER_BIT";
        case GL_PROJECTION: return "GL_PROJECTION";
        case GL_MODELVIEW: return "GL_MODELVIEW";
        default: return std::to_string(static_cast<int>(v));
    }
}

// Undoes ptr(): the double goes back to an integer and then to the address that the font constant
// stands for.
std::string fontName(double v) {
    void* p = reinterpret_cast<void*>(static_cast<intptr_t>(v));
    if (p == GLUT_BITMAP_HELVETICA_12) return "helvetica12";
    if (p == GLUT_BITMAP_9_BY_15) return "9by15";
    return "font?";
}

// Nine significant digits are enough to tell any two floats apart, and whole numbers below a
// thousand million print without a point or exponent, so 10.0 gives "10".
std::string num(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

// A colour component as n of 255 when it is exactly the float n/255.
bool palette(double v, int* n) {
    // The nearest step is only a candidate. For 0.5, 127.5 rounds to 128, but 128/255 is about
    // 0.502, so the test below rejects it and str() prints "0.5". The float 214/255 gives 214 and
    // passes.
    long k = std::lround(v * 255.0);
    if (k < 0 || k > 255) return false;
    // Compared as floats because the recorded component was a float widened to double; comparing
    // with a quotient worked out in double would reject most true palette colours.
    if (static_cast<float>(v) != static_cast<float>(k) / 255.0f) return false;
    *n = static_cast<int>(k);
    return true;
}

}  // namespace

// The alpha of glClearColor, at index 3, is left out of the palette test and prints as a plain
// number, so an opaque clear ends in 1 and not 255.
std::string Call::str() const {
    std::string s = fn + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) s += ",";
        // Set only when palette() returns true, and read only in that branch.
        int n;
        if (fn == "glBegin" || fn == "glEnable" || fn == "glDisable" || fn == "glMatrixMode" ||
            fn == "glClear")
            s += glName(args[i]);
        else if ((fn == "glutBitmapCharacter" || fn == "glutBitmapWidth") && i == 0)
            s += fontName(args[i]);
        else if ((fn == "glColor3f" || (fn == "glClearColor" && i < 3)) && palette(args[i], &n))
            s += std::to_string(n);
        else
            s += num(args[i]);
    }
    return s + ")";
}

std::vector<Call>& calls() { return state().calls; }

// An empty prefix matches each name, so this gives the whole recording.
std::vector<std::string> log() { return log(""); }

// The match is on the start of the name, so "glClear" also brings in glClearColor. A prefix longer
// than the name does not match.
std::vector<std::string> log(const std::string& prefix) {
    std::vector<std::string> out;
    for (const Call& c : state().calls)
        if (c.fn.compare(0, prefix.size(), prefix) == 0) out.push_back(c.str());
    return out;
}

// Takes the second argument, the character code, as the first is the font. Strings drawn one after
// another run together with no separator; muiTestStringsIn in the kit splits them at each raster
// position.
std::string text() {
    std::string s;
    for (const Call& c : state().calls)
        if (c.fn == "glutBitmapCharacter") s += static_cast<char>(static_cast<int>(c.args[1]));
    return s;
}

void clearCalls() { state().calls.clear(); }
// Assigns in place, so references from calls() or window() still refer to the live state, while
// iterators and references to elements inside the containers do not survive. The installed
// callbacks go too, and the kit's input helpers throw until they are installed again.
void reset() { state() = State(); }
void setGet(int what, int value) { state().gets[what] = value; }

// Like GLUT, no width for a code outside 1 to 255.
int bitmapWidth(void* font, int c) {
    if (c < 1 || c > 255) return 0;
    const auto& widths = state().widths;
    auto it = widths.find(font);
    // The table is indexed by character code, and a code past its end has width 0: with 70
    // entries, 'E' (69) has a width and 'F' (70) has none. The fixed widths below are not used for
    // a font that has a table.
    if (it != widths.end()) return c < static_cast<int>(it->second.size()) ? it->second[c] : 0;
    return font == GLUT_BITMAP_9_BY_15 ? 9 : 7;
}

void setBitmapWidths(void* font, const std::vector<int>& widths) { state().widths[font] = widths; }

std::map<int, Menu>& menus() { return state().menus; }
int currentMenu() { return state().currentMenu; }
// Looks the button up with find, so asking about one without a menu does not add an entry for it.
int attachedMenu(int button) {
    auto it = state().attached.find(button);
    return it == state().attached.end() ? 0 : it->second;
}
// Unlike glutSetMenu, this leaves no record, so a helper's own step does not show up among the
// toolkit's calls.
void setCurrentMenu(int menu) { state().currentMenu = menu; }
Window& window() { return state().window; }
std::vector<Timer>& timers() { return state().timers; }
long clock() { return state().clock; }
std::string& title() { return state().title; }

// GLUT runs a timer at the first chance once its time has come, each once; a timer
// set by a timer callback for a time within the span runs in it too.
int advanceTime(int milliseconds) {
    State& s = state();
    // A negative span counts as 0, which still runs timers that are already due.
    const long end = s.clock + (milliseconds > 0 ? milliseconds : 0);
    int run = 0;
    for (;;) {
        auto next = s.timers.end();
        // Searches afresh on each round, since a callback may have added timers. It picks the
        // earliest due time, then the lowest order.
        for (auto it = s.timers.begin(); it != s.timers.end(); ++it)
            if (it->due <= end && (next == s.timers.end() || it->due < next->due ||
                                   (it->due == next->due && it->order < next->order)))
                next = it;
        if (next == s.timers.end()) break;
        // Copied and erased before the callback runs: the callback may set a timer, which can move
        // the vector's storage, and the timer must not be found again.
        const Timer due = *next;
        s.timers.erase(next);
        // The clock stands at the timer's own due time during its callback, so a timer that sets
        // itself again keeps its pace. From 0, with one repeating every 100 ms, advanceTime(250)
        // runs it at 100 and 200, returns 2 and leaves the next due at 300.
        if (due.due > s.clock) s.clock = due.due;
        ++run;
        if (due.callback) due.callback(due.value);
    }
    // Covers the rest of the span after the last timer, or the whole of it when none was due.
    s.clock = end;
    return run;
}
Installed& installed() { return state().installed; }

}  // namespace glrec

using glrec::rec;

// A double holds whole numbers exactly up to 2 to the 53rd, which is enough for ordinary
// user-space addresses, so the pointer can be recovered by casting back.
static double ptr(const void* p) { return static_cast<double>(reinterpret_cast<intptr_t>(p)); }

// ---------------------------------------------------------------- GL and GLU
void glBegin(GLenum mode) { rec("glBegin", {double(mode)}); }
void glEnd() { rec("glEnd", {}); }
void glVertex2i(GLint x, GLint y) { rec("glVertex2i", {double(x), double(y)}); }
void glRecti(GLint x1, GLint y1, GLint x2, GLint y2) {
    rec("glRecti", {double(x1), double(y1), double(x2), double(y2)});
}
void glColor3f(GLfloat r, GLfloat g, GLfloat b) { rec("glColor3f", {r, g, b}); }
void glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
    rec("glClearColor", {r, g, b, a});
}
void glClear(GLbitfield mask) { rec("glClear", {double(mask)}); }
void glRasterPos2i(GLint x, GLint y) { rec("glRasterPos2i", {double(x), double(y)}); }
void glScissor(GLint x, GLint y, GLsizei w, GLsizei h) {
    rec("glScissor", {double(x), double(y), double(w), double(h)});
}
void glEnable(GLenum cap) { rec("glEnable", {double(cap)}); }
void glDisable(GLenum cap) { rec("glDisable", {double(cap)}); }
void glViewport(GLint x, GLint y, GLsizei w, GLsizei h) {
    rec("glViewport", {double(x), double(y), double(w), double(h)});
}
void glMatrixMode(GLenum mode) { rec("glMatrixMode", {double(mode)}); }
void glLoadIdentity() { rec("glLoadIdentity", {}); }
void glFlush() { rec("glFlush", {}); }
void glFinish() { rec("glFinish", {}); }
void glLineWidth(GLfloat w) { rec("glLineWidth", {w}); }
void gluOrtho2D(GLdouble l, GLdouble r, GLdouble b, GLdouble t) { rec("gluOrtho2D", {l, r, b, t}); }

// ---------------------------------------------------------------- GLUT
void glutInit(int*, char**) { rec("glutInit", {}); }
// The asked-for place and size, as glutGet reports them; the window's own size is the
// test's to set (the testing kit's muiTestSetWindowSize), as a window manager's would be.
void glutInitWindowPosition(int x, int y) {
    for (int what : {GLUT_INIT_WINDOW_X, GLUT_WINDOW_X}) glrec::setGet(what, x);
    for (int what : {GLUT_INIT_WINDOW_Y, GLUT_WINDOW_Y}) glrec::setGet(what, y);
    rec("glutInitWindowPosition", {double(x), double(y)});
}
void glutInitWindowSize(int w, int h) {
    glrec::setGet(GLUT_INIT_WINDOW_WIDTH, w);
    glrec::setGet(GLUT_INIT_WINDOW_HEIGHT, h);
    rec("glutInitWindowSize", {double(w), double(h)});
}
void glutInitDisplayMode(unsigned int mode) { rec("glutInitDisplayMode", {double(mode)}); }
int glutCreateWindow(const char* title) {
    // The title is kept apart because a record holds only numbers; title() returns it. A null
    // title becomes the empty string.
    glrec::state().title = title ? title : "";
    rec("glutCreateWindow", {});
    return 1;
}
void glutSetWindowTitle(const char* title) {
    glrec::state().title = title ? title : "";
    rec("glutSetWindowTitle", {});
}
void glutSetIconTitle(const char*) { rec("glutSetIconTitle", {}); }
void glutReshapeWindow(int w, int h) {
    glrec::setGet(GLUT_WINDOW_WIDTH, w);
    glrec::setGet(GLUT_WINDOW_HEIGHT, h);
    // The callback is not called from here. As in GLUT, the new size arrives later: the kit's
    // deliverReshape sees this flag before the next input or frame and passes on the size stored
    // above.
    glrec::state().window.reshapePending = true;
    rec("glutReshapeWindow", {double(w), double(h)});
}
void glutSetCursor(int cursor) { rec("glutSetCursor", {double(cursor)}); }
void glutTimerFunc(unsigned int milliseconds, void (*f)(int), int value) {
    auto& s = glrec::state();
    s.timers.push_back({s.clock + static_cast<long>(milliseconds), s.timersSet++, f, value});
    rec("glutTimerFunc", {double(milliseconds), double(value)});
}
void glutIdleFunc(void (*f)()) {
    glrec::state().installed.idle = f;
    rec("glutIdleFunc", {});
}
void glutSpecialFunc(void (*f)(int, int, int)) {
    glrec::state().installed.special = f;
    rec("glutSpecialFunc", {});
}
// Returns at once, where GLUT's would keep control, so a test carries on and delivers the events
// itself.
void glutMainLoop() { rec("glutMainLoop", {}); }
void glutPostRedisplay() { rec("glutPostRedisplay", {}); }
void glutSwapBuffers() { rec("glutSwapBuffers", {}); }
int glutGet(GLenum what) {
    // Answered before the table is looked at, so a setGet for the elapsed time has no effect.
    if (what == GLUT_ELAPSED_TIME) return static_cast<int>(glrec::state().clock);
    auto& g = glrec::state().gets;
    auto it = g.find(int(what));
    return it == g.end() ? 0 : it->second;
}
int glutGetModifiers() { return glrec::state().window.modifiers; }
int glutCreateMenu(void (*callback)(int)) {
    auto& s = glrec::state();
    int id = s.nextMenu++;
    s.menus[id] = {callback, {}};
    // A new menu becomes the current one, as in GLUT, so the entries added next go to it without a
    // glutSetMenu.
    s.currentMenu = id;
    rec("glutCreateMenu", {double(id)});
    return id;
}
void glutAddMenuEntry(const char* label, int value) {
    auto& s = glrec::state();
    s.menus[s.currentMenu].entries.emplace_back(label, value);
    rec("glutAddMenuEntry", {double(value)});
}
void glutSetMenu(int menu) {
    glrec::state().currentMenu = menu;
    rec("glutSetMenu", {double(menu)});
}
int glutGetMenu() { return glrec::state().currentMenu; }
void glutAttachMenu(int button) {
    auto& s = glrec::state();
    // Ties the button to the menu current now; a later glutSetMenu does not change it, and
    // attaching again replaces it.
    s.attached[button] = s.currentMenu;
    rec("glutAttachMenu", {double(button)});
}
void glutDetachMenu(int button) {
    glrec::state().attached.erase(button);
    rec("glutDetachMenu", {double(button)});
}
void glutBitmapCharacter(void* font, int c) { rec("glutBitmapCharacter", {ptr(font), double(c)}); }
// Not recorded, so measuring text leaves no trace in the log between the drawing calls.
int glutBitmapWidth(void* font, int c) { return glrec::bitmapWidth(font, c); }
void glutKeyboardFunc(void (*f)(unsigned char, int, int)) {
    glrec::state().installed.keyboard = f;
    rec("glutKeyboardFunc", {});
}
void glutMouseFunc(void (*f)(int, int, int, int)) {
    glrec::state().installed.mouse = f;
    rec("glutMouseFunc", {});
}
void glutReshapeFunc(void (*f)(int, int)) {
    glrec::state().installed.reshape = f;
    rec("glutReshapeFunc", {});
}
void glutMotionFunc(void (*f)(int, int)) {
    glrec::state().installed.motion = f;
    rec("glutMotionFunc", {});
}
void glutPassiveMotionFunc(void (*f)(int, int)) {
    glrec::state().installed.passive = f;
    rec("glutPassiveMotionFunc", {});
}
void glutDisplayFunc(void (*f)()) {
    glrec::state().installed.display = f;
    rec("glutDisplayFunc", {});
}
void glutMenuStatusFunc(void (*f)(int, int, int)) {
    glrec::state().installed.menuStatus = f;
    rec("glutMenuStatusFunc", {});
}

// ---------------------------------------------------------------- the glyph atlas's calls
// Not recorded: glutGetProcAddress finds no framebuffer functions here, so no atlas is
// ever built and text goes through glutBitmapCharacter, which the tests read.
GLUTproc glutGetProcAddress(const char*) { return nullptr; }
// The same id that glutCreateWindow returns.
int glutGetWindow() { return 1; }
GLboolean glIsEnabled(GLenum) { return GL_FALSE; }
GLenum glGetError() { return GL_NO_ERROR; }
// The frame asks which renderer its window got; this one is no renderer a setting is for.
const GLubyte* glGetString(GLenum) { return reinterpret_cast<const GLubyte*>("glrecord"); }
void glGetBooleanv(GLenum, GLboolean* v) { *v = GL_FALSE; }
void glGetIntegerv(GLenum, GLint* v) { *v = 0; }
void glGetFloatv(GLenum, GLfloat* v) { *v = 0; }
void glGetTexEnviv(GLenum, GLenum, GLint* v) { *v = 0; }
void glPushAttrib(GLbitfield) {}
void glPopAttrib() {}
void glPushClientAttrib(GLbitfield) {}
void glPopClientAttrib() {}
void glPushMatrix() {}
void glPopMatrix() {}
void glOrtho(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble) {}
void glColorMask(GLboolean, GLboolean, GLboolean, GLboolean) {}
void glColor4fv(const GLfloat*) {}
void glTexCoord2f(GLfloat, GLfloat) {}
void glTexCoord4fv(const GLfloat*) {}
void glAlphaFunc(GLenum, GLclampf) {}
void glPixelStorei(GLenum, GLint) {}
void glReadPixels(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*) {}
void glGenTextures(GLsizei n, GLuint* names) {
    // GL keeps the name 0 for its default texture, so no name given out here stands for a new one.
    for (GLsizei i = 0; i < n; ++i) names[i] = 0;
}
void glDeleteTextures(GLsizei, const GLuint*) {}
void glBindTexture(GLenum, GLuint) {}
void glTexParameteri(GLenum, GLenum, GLint) {}
void glTexEnvi(GLenum, GLenum, GLint) {}
void glTexImage2D(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) {}
void glBitmap(GLsizei, GLsizei, GLfloat, GLfloat, GLfloat, GLfloat, const GLubyte*) {}
// The batch's arrays: never drawn here, as glGetString gives no GL version.
void glEnableClientState(GLenum) {}
void glVertexPointer(GLint, GLenum, GLsizei, const void*) {}
void glColorPointer(GLint, GLenum, GLsizei, const void*) {}
void glTexCoordPointer(GLint, GLenum, GLsizei, const void*) {}
void glDrawArrays(GLenum, GLint, GLsizei) {}

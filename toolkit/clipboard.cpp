// The X selections that text boxes copy to and paste from: the clipboard (Ctrl+C,
// Ctrl+X, Ctrl+V) and the primary selection (the middle button), with the Latin-1 and
// UTF-8 conversions between what a box holds and what other programs offer.
//
// GLUT knows no selections, so the toolkit speaks the selection protocol itself with
// Xlib, on a connection of its own: freeglut's connection drops the events it does not
// know, and the selection's events are among them. The Xlib calls are looked up in the
// running process, as for Shift+Tab (host.cpp): they are there wherever GLUT runs on X.
// Nothing is opened before the first copy or paste, so a program that never copies
// pays nothing. While this process holds a selection, a GLUT timer answers other
// programs' requests for it between events; a paste waits for the holder's answer for
// at most a second.
#include <cstring>
#include <string>
#include <type_traits>

#include "internal.h"

#ifndef TAVORA_TOOLKIT_TESTING
#include <GL/freeglut.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>

#include <chrono>
#endif

std::string muiLatin1ToUtf8(const std::string& latin1) {
    std::string out;
    out.reserve(latin1.size() * 2);
    for (char ch : latin1) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string muiUtf8ToLatin1(const std::string& utf8) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        const unsigned char lead = *p++;
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            continue;
        }
        // The length the lead byte announces; a stray continuation byte or a lead that
        // no character starts with is one ill-formed byte.
        int more = 0;
        unsigned long code = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
            code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            code = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            code = lead & 0x07u;
        } else {
            continue;
        }
        int taken = 0;
        while (taken < more && p < end && (*p & 0xC0) == 0x80) {
            code = (code << 6) | (*p++ & 0x3Fu);
            ++taken;
        }
        // A character of two bytes is U+0080 to U+07FF; only U+0080 to U+00FF is Latin-1.
        if (taken == more && code <= 0xFF) out += static_cast<char>(code);
    }
    return out;
}

#ifdef TAVORA_TOOLKIT_TESTING

// The test kit: no X server; the kit's helpers read and set the selections directly.
void muiSetSelection(MuiSelection which, const std::string& latin1) {
    MuiSelections& s = muiState.selections;
    s.text[which] = latin1;
    s.offered[which] = true;
    s.elsewhere[which] = false;
}

bool muiGetSelection(MuiSelection which, std::string* latin1) {
    const MuiSelections& s = muiState.selections;
    if (!s.offered[which] && !s.elsewhere[which]) return false;
    *latin1 = s.text[which];
    return true;
}

#else

namespace {

// The Xlib calls the selections need, with their own types.
struct Xlib {
    decltype(&XOpenDisplay) openDisplay;
    decltype(&XDisplayString) displayString;
    decltype(&XDefaultRootWindow) defaultRootWindow;
    decltype(&XCreateSimpleWindow) createSimpleWindow;
    decltype(&XInternAtom) internAtom;
    decltype(&XSetSelectionOwner) setSelectionOwner;
    decltype(&XGetSelectionOwner) getSelectionOwner;
    decltype(&XConvertSelection) convertSelection;
    decltype(&XGetWindowProperty) getWindowProperty;
    decltype(&XChangeProperty) changeProperty;
    decltype(&XSendEvent) sendEvent;
    decltype(&XPending) pending;
    decltype(&XNextEvent) nextEvent;
    decltype(&XFlush) flush;
    decltype(&XFree) free;
    decltype(&XConnectionNumber) connectionNumber;
    decltype(&XSetErrorHandler) setErrorHandler;
    decltype(&XSync) sync;
};

// The toolkit's own connection and the unmapped window that holds its selections.
struct Link {
    Xlib x;
    Display* display;
    Window window;
    Atom selection[2];  // CLIPBOARD, PRIMARY
    Atom utf8, targets, text, incr, property;
};

// Looks every call up; false when one is missing.
bool lookUp(Xlib* x) {
    bool all = true;
    auto get = [&all](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(RTLD_DEFAULT, name));
        all = all && fn != nullptr;
    };
    get(x->openDisplay, "XOpenDisplay");
    get(x->displayString, "XDisplayString");
    get(x->defaultRootWindow, "XDefaultRootWindow");
    get(x->createSimpleWindow, "XCreateSimpleWindow");
    get(x->internAtom, "XInternAtom");
    get(x->setSelectionOwner, "XSetSelectionOwner");
    get(x->getSelectionOwner, "XGetSelectionOwner");
    get(x->convertSelection, "XConvertSelection");
    get(x->getWindowProperty, "XGetWindowProperty");
    get(x->changeProperty, "XChangeProperty");
    get(x->sendEvent, "XSendEvent");
    get(x->pending, "XPending");
    get(x->nextEvent, "XNextEvent");
    get(x->flush, "XFlush");
    get(x->free, "XFree");
    get(x->connectionNumber, "XConnectionNumber");
    get(x->setErrorHandler, "XSetErrorHandler");
    get(x->sync, "XSync");
    return all;
}

// The link, opened at the first use to the display of the window GLUT draws in; none
// where there is no X (then the selections stay within the process). It lives for
// the whole run, as the window's own connection does.
Link* link() {
    static bool tried = false;
    static Link* opened = nullptr;
    if (tried) return opened;
    tried = true;
    using CurrentDisplay = Display* (*)();
    auto* current = reinterpret_cast<CurrentDisplay>(dlsym(RTLD_DEFAULT, "glXGetCurrentDisplay"));
    Xlib x{};
    if (!current || !lookUp(&x)) return nullptr;
    Display* glut = current();
    if (!glut) return nullptr;
    Display* display = x.openDisplay(x.displayString(glut));
    if (!display) return nullptr;
    auto* l = new Link{};
    l->x = x;
    l->display = display;
    l->window = x.createSimpleWindow(display, x.defaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    l->selection[muiClipboard] = x.internAtom(display, "CLIPBOARD", False);
    l->selection[muiPrimary] = XA_PRIMARY;
    l->utf8 = x.internAtom(display, "UTF8_STRING", False);
    l->targets = x.internAtom(display, "TARGETS", False);
    l->text = x.internAtom(display, "TEXT", False);
    l->incr = x.internAtom(display, "INCR", False);
    l->property = x.internAtom(display, "TAVORA_SELECTION", False);
    opened = l;
    return opened;
}

int selectionIndex(const Link& l, Atom selection) {
    if (selection == l.selection[muiClipboard]) return muiClipboard;
    if (selection == l.selection[muiPrimary]) return muiPrimary;
    return -1;
}

int ignoreError(Display*, XErrorEvent*) { return 0; }

// Another program asks for a selection this process holds: the text goes into the
// property it names on its window, in the form it asks for, or the answer is none. A
// program that has gone away since it asked leaves the calls on its window failing,
// which Xlib's own handler would end this process for: they are ignored.
void answer(Link& l, const XSelectionRequestEvent& request) {
    auto* const previous = l.x.setErrorHandler(ignoreError);
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    const int which = selectionIndex(l, request.selection);
    // Clients older than the protocol's second edition name no property: the target.
    const Atom property = request.property != None ? request.property : request.target;
    if (which >= 0 && muiState.selections.offered[which]) {
        const std::string& latin1 = muiState.selections.text[which];
        if (request.target == l.targets) {
            const Atom offered[] = {l.targets, l.utf8, XA_STRING, l.text};
            l.x.changeProperty(l.display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                               reinterpret_cast<const unsigned char*>(offered), 4);
            reply.property = property;
        } else if (request.target == l.utf8) {
            const std::string utf8 = muiLatin1ToUtf8(latin1);
            l.x.changeProperty(l.display, request.requestor, property, l.utf8, 8, PropModeReplace,
                               reinterpret_cast<const unsigned char*>(utf8.data()),
                               static_cast<int>(utf8.size()));
            reply.property = property;
        } else if (request.target == XA_STRING || request.target == l.text) {
            l.x.changeProperty(l.display, request.requestor, property, XA_STRING, 8,
                               PropModeReplace,
                               reinterpret_cast<const unsigned char*>(latin1.data()),
                               static_cast<int>(latin1.size()));
            reply.property = property;
        }
    }
    auto* event = reinterpret_cast<XEvent*>(&reply);
    l.x.sendEvent(l.display, request.requestor, False, NoEventMask, event);
    l.x.sync(l.display, False);  // the errors of these calls arrive while ignored
    l.x.setErrorHandler(previous);
}

// One event of the toolkit's connection.
void handle(Link& l, const XEvent& event) {
    if (event.type == SelectionRequest) answer(l, event.xselectionrequest);
    if (event.type == SelectionClear) {
        const int which = selectionIndex(l, event.xselectionclear.selection);
        if (which >= 0) muiState.selections.offered[which] = false;  // another took it
    }
}

void serve(Link& l) {
    while (l.x.pending(l.display) > 0) {
        XEvent event;
        l.x.nextEvent(l.display, &event);
        handle(l, event);
    }
}

constexpr unsigned kServeMilliseconds = 20;  // how long a request waits at most
bool serving = false;

// The GLUT timer that answers requests while this process holds a selection.
void serveTimer(int) {
    Link* l = link();
    serve(*l);
    serving = muiState.selections.offered[muiClipboard] || muiState.selections.offered[muiPrimary];
    if (serving) glutTimerFunc(kServeMilliseconds, serveTimer, 0);
}

// Waits for the holder's answer to a request made for this window, answering requests
// meanwhile; false when none comes within the wait.
bool awaitNotify(Link& l, Atom selection, XSelectionEvent* notify) {
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::seconds(1);
    for (;;) {
        while (l.x.pending(l.display) > 0) {
            XEvent event;
            l.x.nextEvent(l.display, &event);
            if (event.type == SelectionNotify && event.xselection.requestor == l.window &&
                event.xselection.selection == selection) {
                *notify = event.xselection;
                return true;
            }
            handle(l, event);
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        pollfd fd{l.x.connectionNumber(l.display), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left));
    }
}

// Asks the holder for the selection in one form; false when it gives none.
bool convert(Link& l, int which, Atom target, std::string* latin1) {
    const Atom selection = l.selection[which];
    l.x.convertSelection(l.display, selection, target, l.property, l.window, CurrentTime);
    l.x.flush(l.display);
    XSelectionEvent notify{};
    if (!awaitNotify(l, selection, &notify) || notify.property == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A text box holds 200 characters: the first 64 KB are more than any paste keeps.
    const int status =
        l.x.getWindowProperty(l.display, l.window, l.property, 0, 16384, True, AnyPropertyType,
                              &type, &format, &count, &after, &data);
    if (status != Success) return false;
    // A holder that sends its text in pieces (INCR) does so only for texts far beyond a
    // box; those are not taken.
    const bool text = format == 8 && (type == l.utf8 || type == XA_STRING);
    if (text) {
        const std::string got(reinterpret_cast<const char*>(data), count);
        *latin1 = type == l.utf8 ? muiUtf8ToLatin1(got) : got;
    }
    if (data) l.x.free(data);
    return text;
}

}  // namespace

void muiSetSelection(MuiSelection which, const std::string& latin1) {
    MuiSelections& s = muiState.selections;
    s.text[which] = latin1;
    s.offered[which] = true;
    Link* l = link();
    if (!l) return;
    l->x.setSelectionOwner(l->display, l->selection[which], l->window, CurrentTime);
    l->x.flush(l->display);
    if (!serving) {
        serving = true;
        glutTimerFunc(kServeMilliseconds, serveTimer, 0);
    }
}

bool muiGetSelection(MuiSelection which, std::string* latin1) {
    MuiSelections& s = muiState.selections;
    Link* l = link();
    if (l) {
        serve(*l);  // a request to give this process's selection up may be waiting
        if (!s.offered[which]) {
            if (l->x.getSelectionOwner(l->display, l->selection[which]) == None) return false;
            return convert(*l, which, l->utf8, latin1) || convert(*l, which, XA_STRING, latin1);
        }
    }
    if (!s.offered[which]) return false;
    *latin1 = s.text[which];
    return true;
}

#endif

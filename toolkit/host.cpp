// Where the toolkit meets the process it runs in: how misuse is reported, the kind
// check of every kind-specific operation, Shift+Tab, single pointer events and cheap
// looks for events from the X server, the toolkit's process state and its one reset.
// The testing library compiles this file with TAVORA_TOOLKIT_TESTING, so that misuse
// throws instead of ending the test runner and a reset also clears the recording.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "internal.h"

#ifdef TAVORA_TOOLKIT_TESTING
#include <stdexcept>

#include "glrecord.h"
#else
#include <dlfcn.h>
#endif

[[noreturn]] void muiError(const char* message) {
    if (!message) message = "muiError: no message";
#ifdef TAVORA_TOOLKIT_TESTING
    throw std::runtime_error(message);
#else
    std::fprintf(stderr, "%s\n", message);
    std::exit(EXIT_FAILURE);
#endif
}

void muiCheckObject(const muiObject* obj, const char* operation) {
    if (!obj) muiError((std::string(operation) + ": no object").c_str());
    if (muiIsFreedObject(obj)) muiError((std::string(operation) + ": freed object").c_str());
}

void muiCheckKind(const muiObject* obj, const MuiKinds& kinds, const char* operation) {
    muiCheckObject(obj, operation);
    if (muiIsKind(obj, kinds)) return;
    muiError((std::string(operation) + ": not a " + kinds.name).c_str());
}

// X gives Shift+Tab a keysym of its own, ISO_Left_Tab, which stands for no character,
// so GLUT reports no key at all for it. Bound to the Tab character for this client
// alone (no other program sees the change), it reaches the keyboard callback as Tab
// with Shift held. The X calls are looked up in the running process rather than
// linked: they are there wherever GLUT runs on X, and a process on another window
// system, or on the recording stand-in, simply goes without.
void muiTakeShiftTab() {
#ifndef TAVORA_TOOLKIT_TESTING
    using CurrentDisplay = void* (*)();
    using RebindKeysym = int (*)(void* display, unsigned long keysym, unsigned long* modifiers,
                                 int count, const unsigned char* text, int bytes);
    constexpr unsigned long kIsoLeftTab = 0xFE20;
    auto* current = reinterpret_cast<CurrentDisplay>(dlsym(RTLD_DEFAULT, "glXGetCurrentDisplay"));
    auto* rebind = reinterpret_cast<RebindKeysym>(dlsym(RTLD_DEFAULT, "XRebindKeysym"));
    if (!current || !rebind) return;
    void* display = current();
    if (!display) return;
    // The binding holds while no other modifier is in the state: with Caps Lock or
    // Num Lock on, Shift+Tab still reports nothing. A binding listing those locks
    // would cover them, but Xlib then gives this client no key at all.
    const unsigned char tab = '\t';
    rebind(display, kIsoLeftTab, nullptr, 0, &tab, 1);
#endif
}

// freeglut asks the X server for its windows' pointer events twice: as core events,
// which reach the GLUT callbacks, and as XInput 2 events, which reach its multi-pointer
// callbacks alone. The toolkit reads the core events only, so each pointer move was
// sent, read and passed over a second time, which came to about a quarter of what a
// move costs the program and the server together. The XInput 2 selection is cleared on
// the current window, for all devices and all master devices (an empty mask clears a
// selection); the call is looked up as for Shift+Tab, and a GLUT without XInput 2
// selects no such events in the first place.
void muiDropMultiPointerEvents() {
#ifndef TAVORA_TOOLKIT_TESTING
    struct EventMask {  // XInput 2's XIEventMask
        int deviceid;
        int mask_len;
        unsigned char* mask;
    };
    using CurrentDisplay = void* (*)();
    using CurrentDrawable = unsigned long (*)();
    using SelectEvents = int (*)(void* display, unsigned long window, EventMask* masks, int count);
    auto* display = reinterpret_cast<CurrentDisplay>(dlsym(RTLD_DEFAULT, "glXGetCurrentDisplay"));
    auto* drawable =
        reinterpret_cast<CurrentDrawable>(dlsym(RTLD_DEFAULT, "glXGetCurrentDrawable"));
    auto* select = reinterpret_cast<SelectEvents>(dlsym(RTLD_DEFAULT, "XISelectEvents"));
    if (!display || !drawable || !select) return;
    void* d = display();
    const unsigned long window = drawable();  // GLUT draws into the window itself
    if (!d || window == 0) return;
    constexpr int kAllDevices = 0, kAllMasterDevices = 1;
    EventMask none[2] = {{kAllDevices, 0, nullptr}, {kAllMasterDevices, 0, nullptr}};
    select(d, window, none, 2);
#endif
}

// Mesa's software driver ends each swap with a round trip to the X server. Xlib keeps
// that last request on its list of requests still under way, and can strike it off only
// when something of a later request comes back; while nothing more is sent, which is
// the case through every pointer move that draws no frame, each look for events reads
// the connection once for the events and once more for that request: freeglut's loop
// made seven reads of the connection a move where four do, three system calls that
// came to near a tenth of the program's CPU on a sweep of the pointer. A no-operation
// request after the swap (four bytes, no reply, sent with the loop's next flush) is later
// than the round trip, so the first event that follows strikes it off. Where a swap
// makes no round trip the request changes nothing.
void muiCloseSwapRoundTrip() {
#ifndef TAVORA_TOOLKIT_TESTING
    using CurrentDisplay = void* (*)();
    using NoOp = int (*)(void* display);
    static auto* const current =
        reinterpret_cast<CurrentDisplay>(dlsym(RTLD_DEFAULT, "glXGetCurrentDisplay"));
    static auto* const noOp = reinterpret_cast<NoOp>(dlsym(RTLD_DEFAULT, "XNoOp"));
    if (!current || !noOp) return;
    if (void* display = current()) noOp(display);
#endif
}

MuiState muiState;

void muiResetToolkit() {
    MuiListTable& lists = muiState.lists;
    if (lists.initialised) {
        for (MuiListSlot& s : lists.slots) {
            for (muiCons* c = s.head; c;) {
                muiCons* next = c->next;
                std::free(c);
                c = next;
            }
        }
    }
    // Each live object once, whatever lists hold it.
    for (const muiObject* obj : muiState.allocations.objects) {
        std::free(obj->object);
        std::free(const_cast<muiObject*>(obj));
    }
    muiState = MuiState{};
#ifdef TAVORA_TOOLKIT_TESTING
    glrec::reset();  // the recording stand-in starts again too
#endif
}

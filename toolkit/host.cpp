// Where the toolkit meets the process it runs in: how misuse is reported, the kind
// check of every kind-specific operation, and the reset of the whole toolkit. The
// testing library compiles this file with TAVORA_TOOLKIT_TESTING, so that misuse
// throws instead of ending the test runner and a reset also clears the recording.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "internal.h"

#ifdef TAVORA_TOOLKIT_TESTING
#include <stdexcept>

#include "glrecord.h"
#endif

[[noreturn]] void muiError(const char* message) {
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
    const auto type = static_cast<unsigned>(obj->type);
    if (type < 32u && (kinds.mask & (1u << type)) != 0) return;
    muiError((std::string(operation) + ": not a " + kinds.name).c_str());
}

void muiResetHost() {
#ifdef TAVORA_TOOLKIT_TESTING
    glrec::reset();
#endif
}

void muiResetToolkit() {
    muiResetObjects();
    muiResetDispatch();
    muiResetSliders();
    muiResetHost();
}

// A network disk for the walk's benchmark and tests, preloaded: every open of a
// book file for reading (a plain name, not "index.txt" nor a hidden file) waits
// 200 us first, as a round trip to a file server would. Other opens, and opens
// for writing, go straight through.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

extern "C" {
// The wait, for a program to see that it runs with the shim.
extern const long tavoraOpenWaitMicros;
const long tavoraOpenWaitMicros = 200;
}

namespace {

using OpenFn = int (*)(const char*, int, ...);
using OpenAtFn = int (*)(int, const char*, int, ...);

bool opensABook(const char* path, int flags) {
    if ((flags & O_ACCMODE) != O_RDONLY || path == nullptr || path[0] == '\0') return false;
    if (path[0] == '.' || std::strchr(path, '/') != nullptr) return false;
    return std::strcmp(path, "index.txt") != 0;
}

void waitForTheServer() {
    timespec wait{0, tavoraOpenWaitMicros * 1000};
    int saved = errno;
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {}
    errno = saved;
}

template <typename Fn>
Fn next(const char* name) {
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

// Waits when the open is of a book, and takes the mode argument, which is
// there only when the flags create a file.
#define WAIT_AND_TAKE_MODE(flags)                      \
    mode_t mode = 0;                                   \
    if (((flags) & (O_CREAT | O_TMPFILE)) != 0) {      \
        va_list args;                                  \
        va_start(args, flags);                         \
        mode = static_cast<mode_t>(va_arg(args, int)); \
        va_end(args);                                  \
    }                                                  \
    if (opensABook(path, flags)) waitForTheServer()

extern "C" {

int open(const char* path, int flags, ...) {
    static const OpenFn real = next<OpenFn>("open");
    WAIT_AND_TAKE_MODE(flags);
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    static const OpenFn real = next<OpenFn>("open64");
    WAIT_AND_TAKE_MODE(flags);
    return real(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    static const OpenAtFn real = next<OpenAtFn>("openat");
    WAIT_AND_TAKE_MODE(flags);
    return real(dir, path, flags, mode);
}

}  // extern "C"

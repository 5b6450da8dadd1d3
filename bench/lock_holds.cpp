// The benchmark's own flock, close, fsync, syncfs, read and pread, in front of
// the C library's, which they call: they time the holds of lock_holds.h.
#include "lock_holds.h"

#include <dlfcn.h>

namespace {

template <typename F>
F real(const char* name) {
    // RTLD_NEXT searches the objects after this one, so it finds the next definition of the name;
    // calling the name directly would come straight back here and recurse.
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

int timedSync(int (*next)(int), int fd) {
    // Taken before the call, so that countSync can measure the whole sync, failed ones included.
    const auto start = lockholds::Clock::now();
    const int result = next(fd);
    lockholds::countSync(start);
    return result;
}

}  // namespace

extern "C" {

int flock(int fd, int operation) noexcept {
    using namespace lockholds;
    static const auto next = real<int (*)(int, int)>("flock");
    const int result = next(fd, operation);
    // A hold starts only on a granted exclusive lock while none is open: LOCK_EX | LOCK_NB counts
    // once it succeeds, LOCK_SH and LOCK_UN do not.
    if (result == 0 && (operation & LOCK_EX) != 0 && state.fd < 0 && isShopLock(fd)) {
        state.fd = fd;
        state.since = Clock::now();
        state.now = Hold{};
        // A zero saleStart means no sale is waiting; clearing it below keeps a later lock from
        // counting the same wait twice.
        if (state.saleStart != Clock::time_point{}) {
            state.lastWait = millisBetween(state.saleStart, state.since);
            state.longestWait = std::max(state.longestWait, state.lastWait);
            state.saleStart = Clock::time_point{};
        }
    }
    return result;
}

int close(int fd) {
    using namespace lockholds;
    static const auto next = real<int (*)(int)>("close");
    // The hold is recorded before the descriptor is released, since its number may then be reused.
    if (fd == state.fd) {
        state.now.millis = millisBetween(state.since, Clock::now());
        state.holds.push_back(state.now);
        state.fd = -1;
    }
    return next(fd);
}

int fsync(int fd) {
    static const auto next = real<int (*)(int)>("fsync");
    return timedSync(next, fd);
}

int syncfs(int fd) noexcept {
    static const auto next = real<int (*)(int)>("syncfs");
    return timedSync(next, fd);
}

ssize_t read(int fd, void* data, size_t size) {
    using namespace lockholds;
    static const auto next = real<ssize_t (*)(int, void*, size_t)>("read");
    const ssize_t n = next(fd, data, size);
    // Reads of any descriptor count during a hold; errors (-1) and end of file (0) add nothing.
    if (state.fd >= 0 && n > 0) state.now.bytesRead += n;
    return n;
}

ssize_t pread(int fd, void* data, size_t size, off_t offset) {
    using namespace lockholds;
    static const auto next = real<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    const ssize_t n = next(fd, data, size, offset);
    if (state.fd >= 0 && n > 0) state.now.bytesRead += n;
    return n;
}

}  // extern "C"

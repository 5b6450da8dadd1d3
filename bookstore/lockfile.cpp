// The shop lock and the import lock: flock on a lock file that is never replaced,
// taken within a wait.
#include "lockfile.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace shopfile {

bool lockWithin(int fd, int millis) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(millis);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

Descriptor takeLockFile(const char* name, bool* opened, bool* locked) {
    int fd = openShopFile(name, O_RDWR, true);
    if (fd < 0) fd = openShopFile(name, O_RDONLY, false);
    Descriptor file(fd);
    *opened = file.valid();
    *locked = *opened && lockWithin(file.get(), kLockWaitMillis);
    return file;
}

}  // namespace shopfile

namespace {

// How many ShopLock scopes this process is inside. flock treats every open of
// the lock file as a separate owner, so taking the lock again from inside a
// change would wait for ourselves for ever; nested scopes share the outer lock.
int lockDepth = 0;

}  // namespace

ShopLock::ShopLock() {
    if (lockDepth > 0) {
        held_ = true;
    } else {
        bool opened = false;
        file_ = shopfile::takeLockFile(shopfile::kLockName, &opened, &held_);
    }
    if (held_) ++lockDepth;
}

ShopLock::~ShopLock() {
    if (held_) --lockDepth;
    // Closing the descriptor releases the lock.
}

ImportLock::ImportLock() {
    file_ = shopfile::takeLockFile(shopfile::kImportLockName, &opened_, &held_);
}

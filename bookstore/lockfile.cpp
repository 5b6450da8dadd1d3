// The shop lock and the import lock: flock on a lock file that is never replaced,
// taken within a wait.
#include "lockfile.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace shopfile {

bool lockWithin(int fd, int millis) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(millis);
    // Looked at again soon at first, then less often: a lock freed between two
    // holds is there only for a moment, and a waiter that looks every 2 ms can
    // miss every such moment while others take it.
    auto pause = std::chrono::microseconds(50);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(1000));
    }
}

namespace {

bool atName(const char* name, int fd) { return stillHolds(name, idOf(fd)); }

}  // namespace

bool keepLock(const char* name, Descriptor* file) {
    if (atName(name, file->get())) return true;
    Descriptor next(openShopFile(name, O_RDWR, true));
    if (!next.valid()) next = Descriptor(openShopFile(name, O_RDONLY, false));
    if (!next.valid() || !lockWithin(next.get(), 0) || !atName(name, next.get())) return false;
    *file = std::move(next);
    return true;
}

Descriptor takeLockFile(const char* name, bool* opened, bool* locked) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kLockWaitMillis);
    for (;;) {
        int fd = openShopFile(name, O_RDWR, true);
        if (fd < 0) fd = openShopFile(name, O_RDONLY, false);
        Descriptor file(fd);
        *opened = file.valid();
        *locked = false;
        if (!*opened) return file;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (!lockWithin(file.get(), static_cast<int>(std::max<long long>(left, 0)))) return file;
        *locked = atName(name, file.get());
        if (*locked || Clock::now() >= deadline) return file;
    }
}

}  // namespace shopfile

namespace {

// How many ShopLock scopes this process is inside. flock treats every open of
// the lock file as a separate owner, so taking the lock again from inside a
// change would wait for ourselves for ever; nested scopes share the outer lock.
int lockDepth = 0;
// The outermost scope's descriptor, which holds the lock.
shopfile::Descriptor* heldFile = nullptr;

// Whether the shop directory is locked too, which keeps the lock whatever happens
// to the lock file.
bool directoryLocked = false;

// Locks the shop directory within the wait: false only when another program keeps
// it; a directory that can't be opened or locked (a network file system that locks
// no directory) leaves *directory closed, and the lock file alone is the lock.
bool lockDirectory(shopfile::Descriptor* directory) {
    *directory = shopfile::Descriptor(shopfile::openRetrying(".", O_RDONLY | O_DIRECTORY));
    if (!directory->valid()) return true;
    if (::flock(directory->get(), LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK)
        return shopfile::lockWithin(directory->get(), shopfile::kLockWaitMillis);
    directory->close();
    return true;
}

}  // namespace

ShopLock::ShopLock() {
    if (lockDepth > 0) {
        held_ = true;
    } else {
        bool opened = false;
        file_ = shopfile::takeLockFile(shopfile::kLockName, &opened, &held_);
        // The lock file first, then the directory: every program takes them in
        // this order, so none holds the one the other waits for.
        if (held_) held_ = lockDirectory(&directory_);
        if (held_) {
            heldFile = &file_;
            directoryLocked = directory_.valid();
        }
    }
    if (held_) ++lockDepth;
}

ShopLock::~ShopLock() {
    if (held_ && --lockDepth == 0) {
        heldFile = nullptr;
        directoryLocked = false;
    }
    // Closing the descriptor releases the lock.
}

bool ShopLock::stillHeld() {
    return heldFile != nullptr &&
           (directoryLocked || shopfile::keepLock(shopfile::kLockName, heldFile));
}

ImportLock::ImportLock() {
    file_ = shopfile::takeLockFile(shopfile::kImportLockName, &opened_, &held_);
}

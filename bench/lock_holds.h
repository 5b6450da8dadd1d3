// For the lock-wait benchmarks only: every hold of the shop lock in this process,
// timed from the flock that takes it to the close that lets it go, with the syncs
// and the bytes read inside it. The store's calls of flock, close, fsync, syncfs,
// read and pread land first in lock_holds.cpp (the store is linked statically
// into the bench), so the figures come from the code as it runs, with no switch
// in the store.
#pragma once

#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace lockholds {

using Clock = std::chrono::steady_clock;

struct Hold {
    double millis = 0;
    double syncMillis = 0;  // inside fsync and syncfs
    int syncs = 0;
    long long bytesRead = 0;
};

// The process's holds, and the one going on (fd -1: none). A process of the
// benchmark is single-threaded, so plain statics do.
struct State {
    int fd = -1;
    Clock::time_point since;
    Hold now;
    std::vector<Hold> holds;
    // Set by a till before each sale: the time the sale began, so the wait for
    // the lock is known apart from the sale's own work.
    Clock::time_point saleStart;
    double longestWait = 0, lastWait = 0;
    // Syncs outside any hold: the longest, and all of them.
    double longestFreeSync = 0, freeSyncMillis = 0;
};
inline State state;

inline double millisBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

inline bool isShopLock(int fd) {
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0) return false;
    path[n] = '\0';
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr && std::strcmp(slash + 1, ".tavora.lock") == 0;
}

// Forgets the holds and syncs so far (the bench's own setting up).
inline void forget() {
    state.holds.clear();
    state.longestFreeSync = state.freeSyncMillis = 0;
}

inline void beginSale() { state.saleStart = Clock::now(); }

inline void countSync(Clock::time_point start) {
    const double millis = millisBetween(start, Clock::now());
    if (state.fd >= 0) {
        state.now.syncMillis += millis;
        ++state.now.syncs;
    } else {
        state.longestFreeSync = std::max(state.longestFreeSync, millis);
        state.freeSyncMillis += millis;
    }
}

// The holds so far, longest first, and the longest wait of a till.
inline void printHolds(const char* who) {
    std::vector<Hold> h = state.holds;
    std::sort(h.begin(), h.end(), [](const Hold& a, const Hold& b) { return a.millis > b.millis; });
    double total = 0;
    for (const Hold& x : h) total += x.millis;
    std::printf("%s: %zu holds of the shop lock, %.0f ms in all", who, h.size(), total);
    if (!h.empty()) std::printf(", median %.1f ms; the longest:", h[h.size() / 2].millis);
    std::printf("\n");
    for (size_t i = 0; i < h.size() && i < 3; ++i)
        std::printf("  %.1f ms (%d syncs %.1f ms, %lld bytes read)\n", h[i].millis, h[i].syncs,
                    h[i].syncMillis, h[i].bytesRead);
    std::printf("  syncs without the lock: %.0f ms in all, the longest %.1f ms\n",
                state.freeSyncMillis, state.longestFreeSync);
}

}  // namespace lockholds

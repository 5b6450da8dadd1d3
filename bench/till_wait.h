// A till process for the lock-wait benchmarks: it sells one copy of "111" at a
// time until told to stop, and tells its longest sale, which is at least as long
// as any hold of the shop lock it had to wait for.
#pragma once

#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bookstore.h"

namespace tillwait {

using Clock = std::chrono::steady_clock;

inline double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline bool sellOne() {
    ChangeNote note;
    note.kind = JournalKind::sale;
    note.quantity = 1;
    note.cents = 100;
    return updateBookRecord(
               "111",
               [](BookRecord& r, bool exists) {
                   if (!exists) return UpdateAction::keep;
                   std::snprintf(r.quantity, kFieldSize, "%ld", std::atol(r.quantity) - 1);
                   return UpdateAction::write;
               },
               &note) == UpdateStatus::written;
}

// A till that sells until told to stop (the pipe closes), then writes its longest
// sale in microseconds.
inline pid_t startTill(int* stop, int* report) {
    int stopPipe[2], reportPipe[2];
    if (::pipe(stopPipe) != 0 || ::pipe(reportPipe) != 0) std::exit(1);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(stopPipe[1]);
        double longest = 0;
        for (;;) {
            const auto start = Clock::now();
            if (!sellOne()) ::_exit(1);
            longest = std::max(longest, millisSince(start));
            fd_set set;
            FD_ZERO(&set);
            FD_SET(stopPipe[0], &set);
            timeval none{0, 0};
            if (::select(stopPipe[0] + 1, &set, nullptr, nullptr, &none) > 0) break;
            ::usleep(1000);
        }
        const bool sent = ::write(reportPipe[1], &longest, sizeof longest) == sizeof longest;
        ::_exit(sent ? 0 : 1);
    }
    ::close(stopPipe[0]);
    ::close(reportPipe[1]);
    *stop = stopPipe[1];
    *report = reportPipe[0];
    return pid;
}

inline double stopTill(pid_t pid, int stop, int report) {
    ::close(stop);
    double longest = -1;
    if (::read(report, &longest, sizeof longest) != sizeof longest) longest = -1;
    ::close(report);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return longest;
}

// Makes a fresh shop directory under the system's temporary one and goes into it.
inline std::string enterScratchShop(const char* prefix) {
    std::string dir =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + ".XXXXXX")).string();
    if (::mkdtemp(dir.data()) == nullptr || ::chdir(dir.c_str()) != 0) std::exit(1);
    return dir;
}

// The till's book "111", listed, with stock enough for every sale.
inline bool writeTillBook() {
    BookRecord book{};
    std::snprintf(book.name, kFieldSize, "Sea|Birds");
    std::snprintf(book.price, kFieldSize, "1.00");
    std::snprintf(book.quantity, kFieldSize, "100000000");
    std::snprintf(book.author, kFieldSize, "Lin|Ho");
    std::snprintf(book.publisher, kFieldSize, "Bay|Press");
    return writeBookRecord("111", book) && appendToIndex("111");
}

}  // namespace tillwait

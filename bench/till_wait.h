// A till process for the lock-wait benchmarks: it sells one copy of "111" at a
// time until told to stop, and tells its longest sale and its longest wait for the
// shop lock, which is at least as long as any hold it had to wait for.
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
#include "lock_holds.h"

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

// What a till tells when it stops, in milliseconds.
struct TillFigures {
    double longestSale = -1;
    double longestWait = -1;  // from the sale's start to the shop lock taken
    // The longest sale's own wait, and its syncs under the lock.
    double longestSaleWait = -1, longestSaleSyncs = -1;
    long sales = 0;
};

// A till that sells until told to stop (the pipe closes), then writes its figures.
inline pid_t startTill(int* stop, int* report) {
    int stopPipe[2], reportPipe[2];
    if (::pipe(stopPipe) != 0 || ::pipe(reportPipe) != 0) std::exit(1);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(stopPipe[1]);
        TillFigures figures{0, 0, 0, 0, 0};
        lockholds::state.holds.clear();
        for (;;) {
            const auto start = Clock::now();
            lockholds::beginSale();
            if (!sellOne()) ::_exit(1);
            const double sale = millisSince(start);
            ++figures.sales;
            if (sale > figures.longestSale) {
                figures.longestSale = sale;
                figures.longestSaleWait = lockholds::state.lastWait;
                figures.longestSaleSyncs =
                    lockholds::state.holds.empty() ? -1 : lockholds::state.holds.back().syncMillis;
            }
            lockholds::state.holds.clear();
            fd_set set;
            FD_ZERO(&set);
            FD_SET(stopPipe[0], &set);
            timeval none{0, 0};
            if (::select(stopPipe[0] + 1, &set, nullptr, nullptr, &none) > 0) break;
            ::usleep(1000);
        }
        figures.longestWait = lockholds::state.longestWait;
        const bool sent = ::write(reportPipe[1], &figures, sizeof figures) == sizeof figures;
        ::_exit(sent ? 0 : 1);
    }
    ::close(stopPipe[0]);
    ::close(reportPipe[1]);
    *stop = stopPipe[1];
    *report = reportPipe[0];
    return pid;
}

inline TillFigures stopTill(pid_t pid, int stop, int report) {
    ::close(stop);
    TillFigures figures;
    if (::read(report, &figures, sizeof figures) != sizeof figures) figures = TillFigures{};
    ::close(report);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return figures;
}

// The floor: the same till selling alone, as long as it sold beside the work.
inline TillFigures sellAlone(double millis) {
    int stop = -1, report = -1;
    const pid_t till = startTill(&stop, &report);
    ::usleep(static_cast<useconds_t>(millis * 1000));
    return stopTill(till, stop, report);
}

inline void printTill(const char* what, const TillFigures& f) {
    std::printf(
        "a till %s: %ld sales, the longest %.1f ms (its wait %.1f ms, its syncs %.1f ms); "
        "longest wait %.1f ms\n",
        what, f.sales, f.longestSale, f.longestSaleWait, f.longestSaleSyncs, f.longestWait);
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

// A till's longest wait for the shop lock beside a void over a journal of N lines
// (argv[1], default 2000000), in a temporary shop: a till process sells one copy
// at a time while the void takes back a sale near the journal's start; printed
// beside the floor, the same till's longest sale with no void running, and the
// void's own time. The void reads the journal before it takes the lock, so the
// wait should not grow with N.
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bookstore.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool sellOne() {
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
pid_t startTill(int* stop, int* report) {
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

double stopTill(pid_t pid, int stop, int report) {
    ::close(stop);
    double longest = -1;
    if (::read(report, &longest, sizeof longest) != sizeof longest) longest = -1;
    ::close(report);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return longest;
}

}  // namespace

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 2000000;
    namespace fs = std::filesystem;
    std::string dir = (fs::temp_directory_path() / "tavora_void_wait.XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr || ::chdir(dir.c_str()) != 0) return 1;
    BookRecord book{};
    std::snprintf(book.name, kFieldSize, "Sea|Birds");
    std::snprintf(book.price, kFieldSize, "1.00");
    std::snprintf(book.quantity, kFieldSize, "100000000");
    std::snprintf(book.author, kFieldSize, "Lin|Ho");
    std::snprintf(book.publisher, kFieldSize, "Bay|Press");
    if (!writeBookRecord("111", book) || !appendToIndex("111")) return 1;
    {
        // The journal written directly: a sale of the till's book, then N - 1 sales
        // of another.
        FILE* journal = std::fopen(kJournalName, "wb");
        if (!journal) return 1;
        for (long i = 1; i <= lines; ++i) {
            const bool first = i == 1;
            const JournalFields f{i,
                                  "2026-06-01T10:00:00Z",
                                  "till-1",
                                  JournalKind::sale,
                                  first ? "111" : "222",
                                  1,
                                  "1.00",
                                  100,
                                  first ? "100000001" : "5",
                                  first ? "100000000" : "4",
                                  first ? "Sea|Birds" : "Other",
                                  0};
            const std::string text = formatJournalLine(f);
            std::fwrite(text.data(), 1, text.size(), journal);
        }
        // On the disk before the till starts: its first sync must not carry them.
        std::fflush(journal);
        ::fsync(::fileno(journal));
        std::fclose(journal);
    }

    int stop = -1, report = -1;
    pid_t till = startTill(&stop, &report);
    ::usleep(500000);
    const double floor = stopTill(till, stop, report);

    till = startTill(&stop, &report);
    ::usleep(100000);
    const auto start = Clock::now();
    const std::string said = voidJournalLine(1);
    const double voidMillis = millisSince(start);
    ::usleep(100000);
    const double longest = stopTill(till, stop, report);

    std::printf("void over a journal of %ld lines: %.0f ms (%s)\n", lines, voidMillis,
                said.empty() ? "voided" : said.c_str());
    std::printf("a till's longest sale beside it: %.1f ms; with no void: %.1f ms (floor)\n",
                longest, floor);
    fs::remove_all(dir);
    return said.empty() ? 0 : 1;
}

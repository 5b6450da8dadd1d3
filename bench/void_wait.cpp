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
#include "till_wait.h"

using namespace tillwait;

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 2000000;
    const std::string dir = enterScratchShop("tavora_void_wait");
    if (!writeTillBook()) return 1;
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
    std::filesystem::remove_all(dir);
    return said.empty() ? 0 : 1;
}

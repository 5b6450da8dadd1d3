// A till's longest wait for the shop lock beside voids over a journal of N lines
// (argv[1], default 2000000), in a temporary shop: a till process sells one copy
// at a time while voids take back sales near the journal's start, one after the
// other (argv[2] of them, default 3), then the first again; printed beside the
// floor, the same till selling as long with no void running, with each void's own
// time and the voids' holds of the lock. The void reads the journal before it takes the lock,
// so the wait should not grow with N.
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
#include "till_wait.h"

using namespace tillwait;

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 2000000;
    const long voids = argc > 2 ? std::max(1L, std::atol(argv[2])) : 3;
    const std::string dir = enterScratchShop("tavora_void_wait");
    if (!writeTillBook()) return 1;
    {
        // The journal written directly: sales of the till's book, one for each void,
        // then sales of another up to N lines.
        FILE* journal = std::fopen(kJournalName, "wb");
        if (!journal) return 1;
        for (long i = 1; i <= lines; ++i) {
            const bool tills = i <= voids;
            const std::string before = std::to_string(100000000 + voids - i + 1);
            const std::string after = std::to_string(100000000 + voids - i);
            const JournalFields f{i,
                                  "2026-06-01T10:00:00Z",
                                  "till-1",
                                  JournalKind::sale,
                                  tills ? "111" : "222",
                                  1,
                                  "1.00",
                                  100,
                                  tills ? before : "5",
                                  tills ? after : "4",
                                  tills ? "Sea|Birds" : "Other",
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

    lockholds::forget();
    const auto selling = Clock::now();
    const pid_t till = startTill(&stop, &report);
    ::usleep(100000);
    bool allVoided = true;
    for (long v = 1; v <= voids; ++v) {
        const auto start = Clock::now();
        const std::string said = voidJournalLine(v);
        std::printf("void of line %ld over a journal of %ld lines: %.0f ms (%s)\n", v, lines,
                    millisSince(start), said.empty() ? "voided" : said.c_str());
        allVoided = allVoided && said.empty();
    }
    {
        // Made again, a void looks for a cut void of the line to settle.
        const auto start = Clock::now();
        const std::string said = voidJournalLine(1);
        std::printf("void of line 1 again: %.0f ms (%s)\n", millisSince(start), said.c_str());
        allVoided = allVoided && said == "journal line 1 is already void";
    }
    ::usleep(100000);
    const TillFigures beside = stopTill(till, stop, report);
    const TillFigures floor = sellAlone(millisSince(selling));

    printTill("beside the voids", beside);
    printTill("floor, alone", floor);
    lockholds::printHolds("the voids");
    std::filesystem::remove_all(dir);
    return allVoided ? 0 : 1;
}

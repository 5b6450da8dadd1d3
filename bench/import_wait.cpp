// A till's longest sale and longest wait for the shop lock beside an import over
// an index of N entries (argv[1], default 2000000), in a temporary shop: the till
// sells one of the imported books all along, so that the import's groups meet its
// sales and save those books again alone; printed beside the floor, the same till
// selling as long with no import running, with the import's own time and its
// holds of the lock. The import reads the index before it takes the shop lock,
// and under it only when another program changed it, so the wait should not grow
// with N. Then the same beside new books saved one at a time over that index.
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bookstore.h"
#include "till_wait.h"

using namespace tillwait;

int main(int argc, char** argv) {
    const long entries = argc > 1 ? std::atol(argv[1]) : 2000000;
    const std::string dir = enterScratchShop("tavora_import_wait");
    {
        // The index written directly: N entries of books with no file, then the till's.
        FILE* index = std::fopen("index.txt", "wb");
        if (!index) return 1;
        for (long i = 0; i < entries; ++i) std::fprintf(index, "97800%08ld ", i);
        // On the disk before the till starts, as an index the shop wrote itself is:
        // else the import's first sync carries its megabytes beside the till's.
        std::fflush(index);
        ::fsync(::fileno(index));
        std::fclose(index);
    }
    if (!writeTillBook()) return 1;

    int stop = -1, report = -1;

    // Groups of 50 books, one of them the till's, its price changed each round.
    std::vector<TypedBook> books;
    for (int round = 0; round < 40; ++round)
        for (int i = 0; i < 50; ++i) {
            const bool tills = i == 0;
            books.push_back(
                {tills ? "111" : "5" + std::to_string(round * 50 + i),
                 {"Book", tills ? std::to_string(2 + round) + ".00" : "3.00", "", "Ann", "Kite"}});
            if (!tills) books.back().typed[2] = "5";
        }
    std::vector<SaveResult> results(books.size());
    lockholds::forget();
    const auto selling = Clock::now();
    const pid_t till = startTill(&stop, &report);
    ::usleep(100000);
    const auto start = Clock::now();
    size_t done = 0;
    while (done < books.size()) {
        const size_t group = std::min<size_t>(50, books.size() - done);
        const size_t taken = saveTypedBooks(&books[done], group, true, 10000, &results[done]);
        if (taken == 0) return 1;
        done += taken;
    }
    const double importMillis = millisSince(start);
    const TillFigures beside = stopTill(till, stop, report);
    const TillFigures floor = sellAlone(millisSince(selling));

    std::printf("import of %zu books in groups of 50 over an index of %ld entries: %.0f ms\n",
                books.size(), entries, importMillis);
    printTill("beside the import", beside);
    printTill("floor, alone", floor);
    lockholds::printHolds("the import");

    // Then new books saved one at a time, as the update screen saves them: each
    // looks the index through for its ISBN before it lists it.
    lockholds::forget();
    const auto saving = Clock::now();
    const pid_t saveTill = startTill(&stop, &report);
    ::usleep(100000);
    for (int i = 0; i < 20; ++i) {
        const std::string isbn = "6" + std::to_string(i);
        const char* const typed[kTypedBookFields] = {"Tide", "3.00", "5", "Ann", "Kite"};
        if (saveTypedBook(isbn.c_str(), typed) != SaveStatus::saved) return 1;
    }
    const TillFigures besideSaves = stopTill(saveTill, stop, report);
    const TillFigures savesFloor = sellAlone(millisSince(saving));
    std::printf("20 new books saved one at a time: %.0f ms with the till\n", millisSince(saving));
    printTill("beside the saves", besideSaves);
    printTill("floor, alone", savesFloor);
    lockholds::printHolds("the saves");
    std::filesystem::remove_all(dir);
    return 0;
}

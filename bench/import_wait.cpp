// A till's longest sale beside an import over an index of N entries (argv[1],
// default 2000000), in a temporary shop: the till sells one of the imported books
// all along, so that the import's groups meet its sales and save those books
// again alone; printed beside the floor, the same till's longest sale with no
// import running, and the import's own time. The import reads the index before it
// takes the shop lock, and under it only when another program changed it, so the
// wait should not grow with N.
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
    const long entries = argc > 1 ? std::atol(argv[1]) : 2000000;
    namespace fs = std::filesystem;
    std::string dir = (fs::temp_directory_path() / "tavora_import_wait.XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr || ::chdir(dir.c_str()) != 0) return 1;
    {
        // The index written directly: N entries of books with no file, then the till's.
        FILE* index = std::fopen("index.txt", "wb");
        if (!index) return 1;
        for (long i = 0; i < entries; ++i) std::fprintf(index, "97800%08ld ", i);
        std::fclose(index);
    }
    BookRecord book{};
    std::snprintf(book.name, kFieldSize, "Sea|Birds");
    std::snprintf(book.price, kFieldSize, "1.00");
    std::snprintf(book.quantity, kFieldSize, "100000000");
    std::snprintf(book.author, kFieldSize, "Lin|Ho");
    std::snprintf(book.publisher, kFieldSize, "Bay|Press");
    if (!writeBookRecord("111", book) || !appendToIndex("111")) return 1;

    int stop = -1, report = -1;
    pid_t till = startTill(&stop, &report);
    ::usleep(500000);
    const double floor = stopTill(till, stop, report);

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
    till = startTill(&stop, &report);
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
    const double longest = stopTill(till, stop, report);

    std::printf("import of %zu books in groups of 50 over an index of %ld entries: %.0f ms\n",
                books.size(), entries, importMillis);
    std::printf("a till's longest sale beside it: %.1f ms; with no import: %.1f ms (floor)\n",
                longest, floor);
    fs::remove_all(dir);
    return 0;
}

// tavora-shop's import and export of N new books (argv[1], default 100000) in a
// temporary directory, each beside a floor of plain system calls, and how long
// a till's sale waits for the shop lock while the import runs.
//   import floor: per book, under an flock of the lock file: a temporary file
//     written, fsynced and renamed, the ISBN appended and fsynced, the directory
//     fsynced; timed on the first F books (argv[2], default 5000) and taken per book
//   export floor: the index read, then each listed file opened as the store opens
//     a shop file (no link followed, never blocking), checked with fstat to be a
//     regular file, read and closed; for reading, the same with a plain open and
//     no fstat
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bookstore.h"
#include "shop_support.h"
#include "shopfile.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string isbnOf(long i) { return std::to_string(9790000000000L + i); }

// Runs tavora-shop with the arguments, standard output to outPath; its time in ms.
double runTool(const std::vector<std::string>& args, const std::string& outPath) {
    const shopsupport::Run run = shopsupport::runTool(args, outPath, "/dev/null");
    if (run.status != 0) {
        std::fprintf(stderr, "tavora-shop %s failed\n", args[0].c_str());
        std::exit(1);
    }
    return run.millis;
}

bool check(bool ok, const char* what) {
    if (!ok) {
        std::perror(what);
        std::exit(1);
    }
    return ok;
}

// The floor of a save: the same locked, synced steps, one book at a time.
double importFloor(const std::string& dir, long books) {
    check(chdir(dir.c_str()) == 0, dir.c_str());
    auto start = Clock::now();
    for (long i = 0; i < books; ++i) {
        int lock = open(".tavora.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        check(lock >= 0 && flock(lock, LOCK_EX) == 0, "lock");
        const std::string isbn = isbnOf(i);
        const std::string temp = "." + isbn + ".tmp";
        const std::string line = "Book|" + std::to_string(i) + " 12.50 10 A|B Pub|C\n";
        int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        check(fd >= 0 && write(fd, line.data(), line.size()) == ssize_t(line.size()) &&
                  fsync(fd) == 0 && close(fd) == 0 && rename(temp.c_str(), isbn.c_str()) == 0,
              "book");
        const std::string entry = isbn + " ";
        int index = open("index.txt", O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        check(index >= 0 && write(index, entry.data(), entry.size()) == ssize_t(entry.size()) &&
                  fsync(index) == 0 && close(index) == 0,
              "index");
        int d = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        check(d >= 0 && fsync(d) == 0 && close(d) == 0, "directory");
        close(lock);
    }
    return millisSince(start);
}

// The floor of an export: every listed file opened, read and closed; withChecks
// adds what the store does for every shop file, so the tool is timed beside a
// floor that does the same work.
double exportFloor(const std::string& dir, bool withChecks) {
    check(chdir(dir.c_str()) == 0, dir.c_str());
    auto start = Clock::now();
    std::string index;
    char buf[64 * 1024];
    int fd = open("index.txt", O_RDONLY | O_CLOEXEC);
    check(fd >= 0, "index");
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) index.append(buf, size_t(n));
    close(fd);
    size_t bytes = 0;
    for (size_t i = 0; i < index.size();) {
        size_t end = index.find(' ', i);
        const std::string isbn = index.substr(i, end - i);
        i = end + 1;
        const int flags = withChecks ? O_NOFOLLOW | O_NONBLOCK : 0;
        int book = open(isbn.c_str(), O_RDONLY | O_CLOEXEC | flags);
        check(book >= 0, "book");
        struct stat st;
        if (withChecks) check(fstat(book, &st) == 0 && S_ISREG(st.st_mode), "fstat");
        ssize_t n = read(book, buf, sizeof buf);
        bytes += n > 0 ? size_t(n) : 0;
        close(book);
    }
    if (bytes == 0) std::printf("(nothing read)\n");
    return millisSince(start);
}

}  // namespace

int main(int argc, char** argv) {
    const long books = argc > 1 ? std::atol(argv[1]) : 100000;
    const long floorBooks = std::min(books, argc > 2 ? std::atol(argv[2]) : 5000L);
    std::string top = (std::filesystem::temp_directory_path() / "tavora_bench_shop.XXXXXX");
    check(mkdtemp(top.data()) != nullptr, "mkdtemp");
    const std::string shop = top + "/shop", floor = top + "/floor";
    std::filesystem::create_directory(shop);
    std::filesystem::create_directory(floor);

    std::string csv = "isbn,name,price,quantity,author,publisher\n";
    for (long i = 0; i < books; ++i)
        csv += isbnOf(i) + ",Book " + std::to_string(i) + ",12.50,10,A B,Pub C\n";
    FILE* f = std::fopen((top + "/books.csv").c_str(), "wb");
    check(f && std::fwrite(csv.data(), 1, csv.size(), f) == csv.size() && std::fclose(f) == 0,
          "csv");

    // A till selling book 111 every 10 ms while the import runs, as a sale does:
    // one locked read, change and write.
    check(chdir(shop.c_str()) == 0, "shop");
    BookRecord till{};
    std::snprintf(till.name, kFieldSize, "Till");
    std::snprintf(till.price, kFieldSize, "1");
    std::snprintf(till.quantity, kFieldSize, "100000");
    std::snprintf(till.author, kFieldSize, "A");
    std::snprintf(till.publisher, kFieldSize, "B");
    check(writeBookRecord("111", till), "till book");
    std::atomic<bool> importing{true};
    std::vector<double> sales, waits;
    std::thread seller([&] {
        while (importing) {
            auto start = Clock::now();
            {
                ShopLock lock;  // the sale below shares it
                waits.push_back(millisSince(start));
                updateBookRecord("111", [](BookRecord& r, bool) {
                    std::snprintf(r.quantity, kFieldSize, "%ld", std::atol(r.quantity) - 1);
                    return UpdateAction::write;
                });
            }
            sales.push_back(millisSince(start));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const double import = runTool({"import", top + "/books.csv", shop}, "/dev/null");
    importing = false;
    seller.join();
    std::sort(sales.begin(), sales.end());
    std::sort(waits.begin(), waits.end());

    double exportTimes[5], floorTimes[5], plainTimes[5];
    for (int run = 0; run < 5; ++run) {
        floorTimes[run] = exportFloor(shop, true);
        exportTimes[run] = runTool({"export", shop}, top + "/out.csv");
        plainTimes[run] = exportFloor(shop, false);
    }
    std::sort(exportTimes, exportTimes + 5);
    std::sort(floorTimes, floorTimes + 5);
    std::sort(plainTimes, plainTimes + 5);
    const double importFloorMs = importFloor(floor, floorBooks);

    const double perBook = import / double(books),
                 floorPerBook = importFloorMs / double(floorBooks);
    std::printf("tavora-shop, %ld new books\n", books);
    std::printf("%-44s %10s %10s %8s %8s\n", "", "tool", "floor", "ratio", "target");
    std::printf("%-44s %8.1f s %8.1f s %8.2f %8s\n", "import (floor: per book, projected)",
                import / 1000, floorPerBook * double(books) / 1000, perBook / floorPerBook,
                "<= 0.3");
    std::printf("%-44s %7.3f ms %7.3f ms\n", "  per book", perBook, floorPerBook);
    std::printf("%-44s %7.1f ms %7.1f ms %8.2f %8s\n", "export (median of 5)", exportTimes[2],
                floorTimes[2], exportTimes[2] / floorTimes[2], "<= 1.3");
    std::printf("%-44s %7.1f ms %7.1f ms %8.2f %8s\n",
                "  beside plain open, read, close, for reading", exportTimes[2], plainTimes[2],
                exportTimes[2] / plainTimes[2], "");
    if (!sales.empty()) {
        std::printf("%-44s %7.1f ms (median %.2f ms, 99th %.1f ms, %zu sales)  target <= 100 ms\n",
                    "a till's wait for the lock, longest", waits.back(), waits[waits.size() / 2],
                    waits[waits.size() * 99 / 100], waits.size());
        std::printf("%-44s %7.1f ms (median %.2f ms, 99th %.1f ms)\n",
                    "  the whole sale, wait and synced write", sales.back(),
                    sales[sales.size() / 2], sales[sales.size() * 99 / 100]);
    }
    std::filesystem::remove_all(top);
    return 0;
}

// What a shop costs on a shared disk, beside the local disk in the same run:
// a locked sale, sales alternating between two processes (on the shared disk
// each on its own mount, standing for two tills on two machines), and the
// search of 10,000 books (argv[4]) through the catalog and by the read-ahead
// walk, through either mount, also just after a sale on the other.
//   two_mounts LOCAL_DIR MOUNT_A MOUNT_B [books]
// MOUNT_A and MOUNT_B are one directory seen through two client mounts. Each run
// works in a fresh subdirectory of LOCAL_DIR and of the shared directory and
// removes it afterwards.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bookstore.h"
#include "catalog.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSales = 200;
constexpr int kRounds = 100;  // per process in the alternating sales
constexpr int kWalkRuns = 5;
constexpr int kStartStock = 100000;
constexpr const char* kSaleBook = "111";

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Spread {
    double median, p90, max;
};

Spread spreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values[values.size() * 9 / 10], values.back()};
}

bool putFile(const std::string& name, const std::string& bytes) {
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return close(fd) == 0 && ok;
}

// The shop for the sales: one book with a large stock, in the index.
bool buildSaleShop() {
    return putFile(kSaleBook,
                   "Book 12.50 " + std::to_string(kStartStock) + " Author Publisher\n") &&
           putFile("index.txt", std::string(kSaleBook) + " ");
}

// The shop for the search: books B0000000 onwards, each a full record, all in
// the index, made with plain writes (the store's synced writes are not what is
// measured, and would take long on a network disk).
bool buildSearchShop(long books) {
    std::string index;
    char isbn[32];
    for (long i = 0; i < books; ++i) {
        std::snprintf(isbn, sizeof isbn, "B%07ld", i);
        index += isbn;
        index += ' ';
        std::string line = "Book|" + std::to_string(i) + " 12.50 10 Author|" +
                           std::to_string(i % 997) + " Publisher|" + std::to_string(i % 89) + "\n";
        if (!putFile(isbn, line)) return false;
    }
    return putFile("index.txt", index);
}

bool sellOne(const char* isbn = kSaleBook) {
    auto status = updateBookRecord(isbn, [](BookRecord& record, const StoredBook& stored) {
        if (!stored.exists) return UpdateAction::keep;
        std::snprintf(record.quantity, kFieldSize, "%d", std::atoi(record.quantity) - 1);
        return UpdateAction::write;
    });
    return status == UpdateStatus::written;
}

long stockNow() {
    BookRecord record{};
    if (!readBookRecord(kSaleBook, &record, false)) return -1;
    return std::atol(record.quantity);
}

bool timedSales(int sales, std::vector<double>* times) {
    for (int i = 0; i < sales; ++i) {
        auto start = Clock::now();
        if (!sellOne()) return false;
        times->push_back(millisSince(start));
    }
    return true;
}

bool readAll(int fd, void* data, size_t size) {
    auto* at = static_cast<char*>(data);
    while (size > 0) {
        ssize_t n = read(fd, at, size);
        if (n <= 0) return false;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// One of the two sellers: in dir, waits for the turn on `in` (the first seller
// starts at once), sells, passes the turn on `out`; its times go to `results`.
[[noreturn]] void seller(const std::string& dir, bool first, int in, int out, int results) {
    std::vector<double> times;
    bool ok = chdir(dir.c_str()) == 0;
    char turn = 't';
    for (int round = 0; ok && round < kRounds; ++round) {
        if (!first || round > 0) ok = readAll(in, &turn, 1);
        auto start = Clock::now();
        ok = ok && sellOne();
        times.push_back(millisSince(start));
        ok = ok && write(out, &turn, 1) == 1;
    }
    if (ok && first) ok = readAll(in, &turn, 1);  // the other's last sale
    if (ok)
        ok = write(results, times.data(), times.size() * sizeof(double)) ==
             static_cast<ssize_t>(times.size() * sizeof(double));
    _exit(ok ? 0 : 1);
}

// Two processes, one in dirA and one in dirB, selling in turn, 2 x kRounds
// sales; every sale's time in *times.
bool alternatingSales(const std::string& dirA, const std::string& dirB,
                      std::vector<double>* times) {
    int aToB[2], bToA[2], fromA[2], fromB[2];
    if (pipe(aToB) != 0 || pipe(bToA) != 0 || pipe(fromA) != 0 || pipe(fromB) != 0) return false;
    std::fflush(stdout);
    pid_t a = fork();
    if (a == 0) seller(dirA, true, bToA[0], aToB[1], fromA[1]);
    pid_t b = fork();
    if (b == 0) seller(dirB, false, aToB[0], bToA[1], fromB[1]);
    for (int fd : {aToB[0], aToB[1], bToA[0], bToA[1], fromA[1], fromB[1]}) close(fd);
    bool ok = a > 0 && b > 0;
    for (int fd : {fromA[0], fromB[0]}) {
        std::vector<double> got(kRounds);
        ok = ok && readAll(fd, got.data(), got.size() * sizeof(double));
        if (ok) times->insert(times->end(), got.begin(), got.end());
        close(fd);
    }
    for (pid_t child : {a, b}) {
        int status = 0;
        if (child <= 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            ok = false;
    }
    return ok;
}

bool walkOnce() {
    char isbn[kFieldSize];
    BookRecord record;
    return !findBookByField(BookField::name, "No|Such|Book", isbn, &record, WalkReads::ahead);
}

bool catalogOnce() {
    char isbn[kFieldSize];
    BookRecord record;
    return !findBookInCatalog(BookField::name, "No|Such|Book", isbn, &record);
}

// A search for a key no book holds, run in dir after a first one, in
// milliseconds.
bool timedWalks(const std::string& dir, bool (*search)(), std::vector<double>* times,
                double* cold) {
    if (chdir(dir.c_str()) != 0) return false;
    auto start = Clock::now();
    if (!search()) return false;
    *cold = millisSince(start);
    for (int run = 0; run < kWalkRuns; ++run) {
        start = Clock::now();
        if (!search()) return false;
        times->push_back(millisSince(start));
    }
    return true;
}

// The search in `searchDir` just after a sale of a listed book in `saleDir` (the
// other mount), kWalkRuns times, each sale of another book.
bool timedAfterSales(const std::string& saleDir, const std::string& searchDir, bool (*search)(),
                     std::vector<double>* times) {
    for (int run = 0; run < kWalkRuns; ++run) {
        char isbn[32];
        std::snprintf(isbn, sizeof isbn, "B%07d", 1000 + run);
        if (chdir(saleDir.c_str()) != 0 || !sellOne(isbn) || chdir(searchDir.c_str()) != 0)
            return false;
        auto start = Clock::now();
        if (!search()) return false;
        times->push_back(millisSince(start));
    }
    return true;
}

std::string freshDir(const std::string& parent, const char* stem) {
    std::string dir = parent + "/" + stem + ".XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) {
        std::perror(dir.c_str());
        return "";
    }
    return dir;
}

void row(const char* what, const char* where, const Spread& s) {
    std::printf("%-28s %-8s median %8.2f ms  90%% %8.2f ms  max %8.2f ms\n", what, where, s.median,
                s.p90, s.max);
}

// All rows for one disk: `a` and `b` are one directory through two mounts (the
// same path twice for the local disk).
struct Disk {
    const char* name;
    std::string a, b;
};

int measure(const std::vector<Disk>& disks, long books) {
    // Sales first: they fork, and the read-ahead walk starts threads.
    for (const Disk& disk : disks) {
        if (chdir(disk.a.c_str()) != 0 || !buildSaleShop()) {
            std::fprintf(stderr, "%s: could not make the shop for the sales\n", disk.name);
            return 1;
        }
        std::vector<double> sales, turns;
        if (!timedSales(kSales, &sales)) {
            std::fprintf(stderr, "%s: a sale failed\n", disk.name);
            return 1;
        }
        row("locked sale:", disk.name, spreadOf(sales));
        if (!alternatingSales(disk.a, disk.b, &turns)) {
            std::fprintf(stderr, "%s: an alternating sale failed\n", disk.name);
            return 1;
        }
        row("sale, alternating sellers:", disk.name, spreadOf(turns));
        long stock = stockNow();
        long expected = kStartStock - kSales - 2L * kRounds;
        std::printf("%-28s %-8s stock %ld, expected %ld%s\n", "", disk.name, stock, expected,
                    stock == expected ? "" : ": SALES LOST");
        if (stock != expected) return 1;
    }
    for (const Disk& disk : disks) {
        std::string search = disk.a + "/search";
        if (mkdir(search.c_str(), 0755) != 0 || chdir(search.c_str()) != 0 ||
            !buildSearchShop(books)) {
            std::fprintf(stderr, "%s: could not make the shop for the search\n", disk.name);
            return 1;
        }
        // The catalog, made through mount A once the books are older than its
        // margin, vouches for every book.
        std::this_thread::sleep_for(kCatalogMargin + std::chrono::milliseconds(100));
        size_t entries = 0;
        if (!rebuildCatalog(&entries) || entries != static_cast<size_t>(books)) {
            std::fprintf(stderr, "%s: the catalog holds %zu of %ld books\n", disk.name, entries,
                         books);
            return 1;
        }
        const bool two = disk.a != disk.b;
        // Mount B first: its first search is the first after its client came up.
        for (int mount = two ? 1 : 0; mount >= 0; --mount) {
            const std::string here = (mount == 0 ? disk.a : disk.b) + "/search";
            const std::string other = (mount == 0 ? disk.b : disk.a) + "/search";
            std::string where = std::string(disk.name) + (two ? (mount == 0 ? " A" : " B") : "");
            struct {
                const char* what;
                bool (*search)();
            } const searches[] = {{"catalog search", catalogOnce}, {"read-ahead search", walkOnce}};
            for (const auto& kind : searches) {
                std::vector<double> walks, afterSales;
                double cold = 0;
                if (!timedWalks(here, kind.search, &walks, &cold) ||
                    !timedAfterSales(other, here, kind.search, &afterSales)) {
                    std::fprintf(stderr, "%s: a %s failed\n", disk.name, kind.what);
                    return 1;
                }
                std::string what = std::string(kind.what) + ", " + std::to_string(books) + ":";
                row(what.c_str(), where.c_str(), spreadOf(walks));
                std::printf("%-28s %-8s first search %8.2f ms\n", "", where.c_str(), cold);
                row(two ? "  just after a sale on the other mount:" : "  just after a sale:",
                    where.c_str(), spreadOf(afterSales));
            }
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    long books = argc > 4 ? std::atol(argv[4]) : 10000;
    if (argc < 4 || argc > 5 || books < 1) {
        std::fprintf(stderr, "usage: %s LOCAL_DIR MOUNT_A MOUNT_B [books]\n", argv[0]);
        return 2;
    }
    std::string local = freshDir(argv[1], "tavora_local");
    std::string shared = freshDir(argv[2], "tavora_shared");
    if (local.empty() || shared.empty()) return 1;
    std::string name = shared.substr(shared.rfind('/') + 1);
    std::string sharedB = std::string(argv[3]) + "/" + name;
    std::printf("local disk %s; shared disk %s and %s; %d sales, %d alternating, %d walks\n",
                local.c_str(), shared.c_str(), sharedB.c_str(), kSales, 2 * kRounds, kWalkRuns);
    std::vector<Disk> disks = {{"local", local, local}, {"shared", shared, sharedB}};
    int status = measure(disks, books);
    std::fflush(stdout);
    if (chdir("/") != 0) status = 1;
    for (const std::string& dir : {local, shared}) {
        std::error_code error;
        std::filesystem::remove_all(dir, error);
        if (error) {
            std::fprintf(stderr, "could not remove %s: %s\n", dir.c_str(), error.message().c_str());
            status = 1;
        }
    }
    return status;
}

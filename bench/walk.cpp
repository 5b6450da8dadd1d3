// The index walk against the file system's own cost: a shop of N listed books
// (argv[1], default 100000) in a temporary directory, the read-ahead and the
// sequential walk for a key no book holds beside a loop of plain open, read and
// close on the same files, and the time of one locked sale with its journal line
// beside the same sale's system calls without one. Then the same walks
// and floor over M books (argv[2], default 20000; 0 leaves them out) with a
// network disk's wait on every open of a book: the program runs itself again
// with the open_wait shim preloaded. Beside the walks, each time, the search
// through a catalog made for the shop.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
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
#include "readahead.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 7;
constexpr int kWaitedRuns = 5;
constexpr int kSales = 200;

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool putFile(const std::string& name, const std::string& bytes) {
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return close(fd) == 0 && ok;
}

// The shop: books B0000000 onwards, each a full record, all in the index. The
// files are made with plain writes: the store's synced writes would take
// minutes for a shop this size and are not what is measured.
bool buildShop(long books, std::vector<std::string>& names) {
    std::string index;
    char isbn[32];
    for (long i = 0; i < books; ++i) {
        std::snprintf(isbn, sizeof isbn, "B%07ld", i);
        names.emplace_back(isbn);
        index += isbn;
        index += ' ';
        std::string line = "Book|" + std::to_string(i) + " 12.50 10 Author|" +
                           std::to_string(i % 997) + " Publisher|" + std::to_string(i % 89) + "\n";
        if (!putFile(isbn, line)) return false;
    }
    return putFile("index.txt", index);
}

// What the file system alone costs: the index read whole, then each listed
// file opened, read and closed, with the names already at hand.
bool floorLoop(const std::vector<std::string>& names) {
    char buf[64 * 1024];
    int fd = open("index.txt", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    while (read(fd, buf, sizeof buf) > 0) {}
    close(fd);
    long bytes = 0;
    for (const std::string& name : names) {
        fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        ssize_t n = read(fd, buf, 512);
        close(fd);
        if (n <= 0) return false;
        bytes += n;
    }
    return bytes > 0;
}

bool walk(WalkReads reads) {
    char isbn[kFieldSize];
    BookRecord record;
    return !findBookByField(BookField::name, "No|Such|Book", isbn, &record, reads);
}

// The screen's search through a current catalog, for the same key.
bool catalogSearch() {
    char isbn[kFieldSize];
    BookRecord record;
    return !findBookInCatalog(BookField::name, "No|Such|Book", isbn, &record);
}

// A till's sale of one copy, with its journal line, as the store makes it; with
// sale given, as a book of that customer sale (kStartsCustomerSale opens one), as
// the till rings up a customer's books. *seq: the line's number.
bool sellOne(long long sale = 0, long long* seq = nullptr) {
    ChangeNote note;
    note.kind = JournalKind::sale;
    note.quantity = 1;
    note.sale = sale;
    auto status = updateBookRecord(
        "B0000000",
        [&](BookRecord& record, bool) {
            saleAmountCents(record.price, 1, &note.cents);
            std::snprintf(record.quantity, kFieldSize, "%d", std::atoi(record.quantity) - 1);
            return UpdateAction::write;
        },
        &note);
    if (seq) *seq = note.seq;
    return status == UpdateStatus::written;
}

// The same sale without a journal, in the system calls the store makes for it:
// the lock, the book read without following a link, its new file written and
// synced beside it with the old one's mode, the rename and the directory's sync.
bool sellOneUnjournaled() {
    int lock = ::open(".tavora.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) return false;
    char line[256];
    int book = ::open("B0000001", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    ssize_t n = book < 0 || ::fstat(book, &st) != 0 ? -1 : ::read(book, line, sizeof line - 1);
    if (book >= 0) ::close(book);
    bool ok = n > 0;
    if (ok) {
        line[n] = '\0';
        char name[64], price[64], author[64], publisher[64];
        int stock = 0;
        ok = std::sscanf(line, "%63s %63s %d %63s %63s", name, price, &stock, author, publisher) ==
             5;
        int size = std::snprintf(line, sizeof line, "%s %s %d %s %s\n", name, price, stock - 1,
                                 author, publisher);
        ::unlink(".B0000001.tmp");
        int temp =
            ::open(".B0000001.tmp", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        ok = ok && temp >= 0 && ::fchmod(temp, st.st_mode & 0777) == 0 &&
             ::write(temp, line, static_cast<size_t>(size)) == size && ::fsync(temp) == 0;
        if (temp >= 0) ok = ::close(temp) == 0 && ok;
        ok = ok && ::rename(".B0000001.tmp", "B0000001") == 0;
        int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ok = ok && dir >= 0 && ::fsync(dir) == 0;
        if (dir >= 0) ::close(dir);
    }
    ::close(lock);
    return ok;
}

// The floor, the sequential walk, the read-ahead walk and the search through
// the catalog, each run `runs` times in turn after one warming pass, as medians
// in milliseconds.
struct Walks {
    double floor, sequential, ahead, catalog;
    size_t catalogReads;  // books the catalog's searches opened, all runs
};

// The catalog made once the shop's books are older than its margin, so that it
// vouches for every one of them.
bool makeCatalog(size_t books) {
    std::this_thread::sleep_for(kCatalogMargin + std::chrono::milliseconds(100));
    size_t entries = 0;
    if (!rebuildCatalog(&entries) || entries != books) {
        std::fprintf(stderr, "the catalog holds %zu of %zu books\n", entries, books);
        return false;
    }
    return true;
}

bool measureWalks(const std::vector<std::string>& names, int runs, Walks* medians) {
    std::vector<double> floors, sequentials, aheads, catalogs;
    bool ok = makeCatalog(names.size()) && floorLoop(names) && walk(WalkReads::sequential) &&
              walk(WalkReads::ahead) && catalogSearch();
    const size_t readsBefore = catalogBookReads();
    for (int run = 0; ok && run < runs; ++run) {
        auto start = Clock::now();
        ok = floorLoop(names);
        floors.push_back(millisSince(start));
        start = Clock::now();
        ok = ok && walk(WalkReads::sequential);
        sequentials.push_back(millisSince(start));
        start = Clock::now();
        ok = ok && walk(WalkReads::ahead);
        aheads.push_back(millisSince(start));
        start = Clock::now();
        ok = ok && catalogSearch();
        catalogs.push_back(millisSince(start));
    }
    if (!ok) return false;
    *medians = {median(floors), median(sequentials), median(aheads), median(catalogs),
                catalogBookReads() - readsBefore};
    return true;
}

void printWalks(const Walks& m, long books, int runs) {
    auto row = [books](const char* what, double ms) {
        std::printf("%-22s %9.1f ms  (%.2f us per book)\n", what, ms, ms * 1000 / books);
    };
    std::printf("runs: %d, medians\n", runs);
    row("catalog search:", m.catalog);
    row("read-ahead walk:", m.ahead);
    row("sequential walk:", m.sequential);
    row("floor:", m.floor);
    std::printf("sequential / floor:    %.3f\n", m.sequential / m.floor);
    std::printf("read-ahead / floor:    %.3f\n", m.ahead / m.floor);
    std::printf("read-ahead / sequential: %.3f\n", m.ahead / m.sequential);
    std::printf("catalog / read-ahead:  %.3f  (books opened: %zu)\n", m.catalog / m.ahead,
                m.catalogReads);
}

// A fresh shop directory under the system's temporary directory, made current;
// the directory left is kept in home.
bool enterShop(std::string* dir, char home[PATH_MAX]) {
    if (getcwd(home, PATH_MAX) == nullptr) return false;
    *dir = (std::filesystem::temp_directory_path() / "tavora_walk.XXXXXX").string();
    if (mkdtemp(dir->data()) == nullptr || chdir(dir->c_str()) != 0) {
        std::perror("temporary directory");
        return false;
    }
    return true;
}

bool leaveShop(const std::string& dir, const char* home) {
    bool ok = chdir(home) == 0;
    std::error_code error;
    std::filesystem::remove_all(dir, error);
    if (error) {
        std::fprintf(stderr, "could not remove %s: %s\n", dir.c_str(), error.message().c_str());
        ok = false;
    }
    return ok;
}

int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

// The local rows: walks, floor and locked sales over `books` books.
int localRows(long books) {
    char home[PATH_MAX];
    std::string dir;
    if (!enterShop(&dir, home)) return 1;
    int status = 0;
    std::vector<std::string> names;
    std::printf("local disk: %ld books in %s, %d cores usable, %d readers at most\n", books,
                dir.c_str(), usableCores(), ReadAhead::poolSize());
    if (!buildShop(books, names)) {
        std::perror("building the shop");
        status = 1;
    }
    Walks medians{};
    std::vector<double> sales, unjournaled, customerSales, payments;
    long long customerSale = 0;  // the open customer sale: three books, then its payment
    bool ok = status == 0 && measureWalks(names, kRuns, &medians);
    // In turn, so that both see the same disk.
    for (int sale = 0; ok && sale < kSales; ++sale) {
        auto start = Clock::now();
        ok = sellOne();
        sales.push_back(millisSince(start));
        start = Clock::now();
        ok = ok && sellOneUnjournaled();
        unjournaled.push_back(millisSince(start));
        start = Clock::now();
        long long seq = 0;
        ok = ok && sellOne(customerSale == 0 ? kStartsCustomerSale : customerSale, &seq);
        customerSales.push_back(millisSince(start));
        if (customerSale == 0) customerSale = seq;
        if (sale % 3 == 2) {
            start = Clock::now();
            ok = ok && recordPayment(customerSale, JournalPayment::card, 3, 3000);
            payments.push_back(millisSince(start));
            customerSale = 0;
        }
    }
    if (status == 0 && !ok) {
        std::fprintf(stderr, "a walk, floor loop or sale failed\n");
        status = 1;
    }
    if (status == 0) {
        printWalks(medians, books, kRuns);
        std::printf(
            "targets: sequential / floor <= 1.25; read-ahead / floor <= 0.5; "
            "on one core read-ahead / sequential <= 1.05; catalog / read-ahead <= 0.25\n");
        const double journaled = median(sales), plain = median(unjournaled);
        std::printf("locked sale with its journal line: %.3f ms median of %d\n", journaled, kSales);
        std::printf("the same sale without a journal:   %.3f ms median of %d\n", plain, kSales);
        std::printf("journaled / without:  %.3f  (target <= 1.3)\n", journaled / plain);
        const double inSale = median(customerSales);
        std::printf("a book of a customer sale:         %.3f ms median of %d\n", inSale, kSales);
        std::printf("customer sale's book / journaled sale:  %.3f  (target <= 1.3)\n",
                    inSale / journaled);
        std::printf(
            "its payment line at the sale's end: %.3f ms median of %zu (receipts are "
            "printed off the till's path)\n",
            median(payments), payments.size());
    }
    std::fflush(stdout);
    return leaveShop(dir, home) ? status : 1;
}

// The waited rows, in the process that runs with the shim preloaded.
int waitedRows(long books) {
    auto* wait = static_cast<const long*>(dlsym(RTLD_DEFAULT, "tavoraOpenWaitMicros"));
    if (wait == nullptr) {
        std::fprintf(stderr, "the open_wait shim is not loaded\n");
        return 1;
    }
    char home[PATH_MAX];
    std::string dir;
    if (!enterShop(&dir, home)) return 1;
    int status = 0;
    std::vector<std::string> names;
    std::printf("\nnetwork disk: %ld books, %ld us before every open of a book\n", books, *wait);
    if (!buildShop(books, names)) {
        std::perror("building the shop");
        status = 1;
    }
    Walks medians{};
    if (status == 0 && !measureWalks(names, kWaitedRuns, &medians)) {
        std::fprintf(stderr, "a walk or floor loop failed\n");
        status = 1;
    }
    if (status == 0) {
        printWalks(medians, books, kWaitedRuns);
        std::printf("target: read-ahead / sequential <= 0.15\n");
    }
    std::fflush(stdout);
    return leaveShop(dir, home) ? status : 1;
}

// Runs this program again with the shim preloaded, for the waited rows.
int runWaited(const char* self, long books) {
    std::fflush(stdout);
    pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
        setenv("LD_PRELOAD", TAVORA_OPEN_WAIT_SHIM, 1);
        std::string count = std::to_string(books);
        execl(self, self, "--waited", count.c_str(), static_cast<char*>(nullptr));
        std::perror(self);
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 1;
    return WEXITSTATUS(status);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--waited") == 0) return waitedRows(std::atol(argv[2]));
    long books = argc > 1 ? std::atol(argv[1]) : 100000;
    long waited = argc > 2 ? std::atol(argv[2]) : 20000;
    if (argc > 3 || books < 1 || waited < 0) {
        std::fprintf(stderr, "usage: %s [books [books-on-a-network-disk]]\n", argv[0]);
        return 2;
    }
    int status = localRows(books);
    if (status == 0 && waited > 0) status = runWaited("/proc/self/exe", waited);
    return status;
}

// The index walk against the file system's own cost: a shop of N listed books
// (argv[1], default 100000) in a temporary directory, a walk for a key no book
// holds beside a loop of plain open, read and close on the same files, and
// the time of one locked sale.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bookstore.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 7;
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

bool walk() {
    char isbn[kFieldSize];
    BookRecord record;
    return !findBookByField(BookField::name, "No|Such|Book", isbn, &record);
}

bool sellOne() {
    auto status = updateBookRecord("B0000000", [](BookRecord& record, bool) {
        std::snprintf(record.quantity, kFieldSize, "%d", std::atoi(record.quantity) - 1);
        return UpdateAction::write;
    });
    return status == UpdateStatus::written;
}

}  // namespace

int main(int argc, char** argv) {
    long books = argc > 1 ? std::atol(argv[1]) : 100000;
    if (books < 1) {
        std::fprintf(stderr, "usage: %s [books]\n", argv[0]);
        return 2;
    }

    char home[PATH_MAX];
    if (getcwd(home, sizeof home) == nullptr) return 1;
    std::string dir = (std::filesystem::temp_directory_path() / "tavora_walk.XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr || chdir(dir.c_str()) != 0) {
        std::perror("temporary directory");
        return 1;
    }

    int status = 0;
    std::vector<std::string> names;
    std::printf("shop: %ld books in %s\n", books, dir.c_str());
    if (!buildShop(books, names)) {
        std::perror("building the shop");
        status = 1;
    }

    std::vector<double> walks, floors, sales;
    if (status == 0) {
        // One pass of each first, so that both start with warm caches.
        bool ok = floorLoop(names) && walk();
        for (int run = 0; ok && run < kRuns; ++run) {
            auto start = Clock::now();
            ok = floorLoop(names);
            floors.push_back(millisSince(start));
            start = Clock::now();
            ok = ok && walk();
            walks.push_back(millisSince(start));
        }
        for (int sale = 0; ok && sale < kSales; ++sale) {
            auto start = Clock::now();
            ok = sellOne();
            sales.push_back(millisSince(start));
        }
        if (!ok) {
            std::fprintf(stderr, "a walk, floor loop or sale failed\n");
            status = 1;
        }
    }
    if (status == 0) {
        double walkMs = median(walks);
        double floorMs = median(floors);
        std::printf("runs: %d, medians\n", kRuns);
        std::printf("walk:  %9.1f ms  (%.2f us per book)\n", walkMs, walkMs * 1000 / books);
        std::printf("floor: %9.1f ms  (%.2f us per book)\n", floorMs, floorMs * 1000 / books);
        std::printf("walk / floor: %.3f  (target <= 1.25)\n", walkMs / floorMs);
        std::printf("locked sale: %.3f ms median of %d\n", median(sales), kSales);
    }

    if (chdir(home) != 0) status = 1;
    std::error_code error;
    std::filesystem::remove_all(dir, error);
    if (error) {
        std::fprintf(stderr, "could not remove %s: %s\n", dir.c_str(), error.message().c_str());
        status = 1;
    }
    return status;
}

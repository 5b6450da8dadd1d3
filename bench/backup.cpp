// tavora-shop backup of a shop of N books (argv[1], default 100000) beside the
// floor of copying the same files into one archive (tar of the directory), and
// how long a till's sale waits for the shop lock while backups run.
//   floor: tar -cf of the shop directory, the same files uncompressed
//   both: median of 5, the files in the page cache
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bookstore.h"
#include "shop_support.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void check(bool ok, const char* what) {
    if (!ok) {
        std::perror(what);
        std::exit(1);
    }
}

// Runs the program with the arguments, its output thrown away; its time in ms.
// tar exits 1 for a file that changed while it read it, as the till's book does.
double timed(const std::vector<std::string>& args, int worstStatus = 0) {
    const shopsupport::Run run =
        shopsupport::waitFor(shopsupport::startProgram(args, "/dev/null", "/dev/null"));
    check(run.status >= 0 && run.status <= worstStatus, args[0].c_str());
    return run.millis;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const long books = argc > 1 ? std::atol(argv[1]) : 100000;
    const shopsupport::TempDir dir("tavora_bench_backup");
    check(!dir.path().empty(), "mkdtemp");
    const std::string& top = dir.path();
    const std::string shop = top + "/shop";
    std::filesystem::create_directory(shop);

    // The shop as an import leaves it: the books, the index and a journal line each.
    std::string index, journal;
    for (long i = 0; i < books; ++i) {
        const std::string isbn = std::to_string(9790000000000L + i);
        std::string line = "Book|" + std::to_string(i);
        line += " 12.50 10 A|B Pub|C\n";
        check(shopsupport::putBytes(std::string(shop).append("/").append(isbn), line), "book");
        index += isbn + " ";
        journal +=
            formatJournalLine({i + 1, "2026-12-24T09:00:00Z", "office", JournalKind::import, isbn,
                               0, "12.50", 0, "", "10", "Book|" + std::to_string(i), 0});
    }
    check(shopsupport::putBytes(shop + "/index.txt", index) &&
              shopsupport::putBytes(shop + "/.tavora-journal", journal),
          "index and journal");

    // A till selling book 9790000000111 every 10 ms while the backups run.
    check(chdir(shop.c_str()) == 0, "shop");
    const char* sold = "9790000000111";
    std::atomic<bool> running{true};
    std::vector<double> waits;
    std::thread till([&] {
        while (running) {
            auto start = Clock::now();
            {
                ShopLock lock;  // the sale below shares it
                waits.push_back(millisSince(start));
                ChangeNote note;
                note.kind = JournalKind::sale;
                note.quantity = 1;
                note.cents = 1250;
                updateBookRecord(
                    sold,
                    [](BookRecord& r, const StoredBook&) {
                        std::snprintf(r.quantity, kFieldSize, "%ld.", std::atol(r.quantity) - 1);
                        return UpdateAction::write;
                    },
                    &note);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });

    std::vector<double> backups, tars;
    for (int run = 0; run < 5; ++run) {
        backups.push_back(
            timed({shopsupport::shopProgram(), "backup", top + "/shop.tar", "-C", shop}));
        tars.push_back(timed({"tar", "-cf", top + "/floor.tar", "-C", shop, "."}, 1));
    }
    running = false;
    till.join();
    std::sort(waits.begin(), waits.end());

    const double backup = median(backups), tar = median(tars);
    std::printf("tavora-shop backup, %ld books and a journal line each\n", books);
    std::printf("%-40s %10s %10s %8s %8s\n", "", "tool", "floor", "ratio", "target");
    std::printf("%-40s %7.1f ms %7.1f ms %8.2f %8s\n", "backup beside tar -cf (median of 5)",
                backup, tar, backup / tar, "<= 1.5");
    std::printf("%-40s %10.1f MB %7.1f MB\n", "  archive size",
                double(std::filesystem::file_size(top + "/shop.tar")) / 1e6,
                double(std::filesystem::file_size(top + "/floor.tar")) / 1e6);
    if (!waits.empty())
        std::printf("%-40s %7.1f ms (median %.2f ms, 99th %.1f ms, %zu sales)  target <= 100 ms\n",
                    "a till's wait for the lock, longest", waits.back(), waits[waits.size() / 2],
                    waits[waits.size() * 99 / 100], waits.size());
    return 0;
}

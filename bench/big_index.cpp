// tavora-shop's commands on a shop whose "index.txt" has grown to M megabytes of
// whitespace around its few entries (argv[1], default 1024), in a temporary
// directory under argv[2] (default the system's): for each command its time, its
// peak resident memory (the kernel's high-water mark of the child, as
// /proc/PID/status shows it in VmHWM, taken from wait4 when it ends) and the
// longest sale of a till beside it, which is at least as long as any hold of the
// shop lock that the sale had to wait for. check may meet the till's temporary
// file in the middle of a sale, report it and exit 1; its figures stand.
#include <sys/resource.h>
#include <sys/statvfs.h>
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

namespace {

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "big_index: %s: %s\n", what, std::strerror(errno));
        std::exit(1);
    }
}

struct Run {
    double millis;
    double peakMiB;
    int status;
};

// Runs tavora-shop in the shop, its output thrown away.
Run runTool(const std::vector<std::string>& args) {
    std::fflush(stdout);  // or the child writes what is buffered once more
    const shopsupport::Run run = shopsupport::runTool(args, "/dev/null", "/dev/null");
    check(run.status >= 0, "wait4");
    return {run.millis, run.peakMiB, run.status};
}

// A till selling book 111 every 5 ms, as a sale does: one locked read, change
// and write. longest() is the longest sale since the last reset.
class Till {
public:
    Till() : thread_([this] { sell(); }) {}
    ~Till() {
        running_ = false;
        thread_.join();
    }
    void reset() { longestMicros_ = 0; }
    double longest() const { return longestMicros_ / 1000.0; }

private:
    void sell() {
        while (running_) {
            const auto start = Clock::now();
            updateBookRecord("111", [](BookRecord& r, bool) {
                std::snprintf(r.quantity, kFieldSize, "%ld", std::atol(r.quantity) - 1);
                return UpdateAction::write;
            });
            const auto micros = static_cast<long>(millisSince(start) * 1000);
            long seen = longestMicros_;
            while (micros > seen && !longestMicros_.compare_exchange_weak(seen, micros)) {}
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::atomic<bool> running_{true};
    std::atomic<long> longestMicros_{0};
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
    const long megabytes = argc > 1 ? std::atol(argv[1]) : 1024;
    const std::string base = argc > 2 ? argv[2] : std::filesystem::temp_directory_path().string();
    std::string top = base + "/tavora_big_index.XXXXXX";
    check(mkdtemp(top.data()) != nullptr, "temporary directory");
    // The index, the copy remove writes, and room to spare.
    struct statvfs fs {};
    check(statvfs(top.c_str(), &fs) == 0, "statvfs");
    const double needMiB = 2.2 * double(megabytes);
    if (double(fs.f_bavail) * double(fs.f_frsize) / (1024.0 * 1024.0) < needMiB) {
        std::fprintf(stderr, "big_index: %s has less than %.0f MiB free\n", top.c_str(), needMiB);
        std::filesystem::remove_all(top);
        return 1;
    }
    check(chdir(top.c_str()) == 0, "shop");

    // "111 222 ", the spaces, " 333 \n": the spaces written a megabyte at a time.
    FILE* index = std::fopen("index.txt", "wb");
    check(index != nullptr, "index.txt");
    const std::string spaces(1024 * 1024, ' ');
    bool written = std::fputs("111 222 ", index) >= 0;
    for (long i = 0; written && i < megabytes; ++i)
        written = std::fwrite(spaces.data(), 1, spaces.size(), index) == spaces.size();
    written = written && std::fputs(" 333 \n", index) >= 0;
    check(std::fclose(index) == 0 && written, "index.txt");
    const char* const books[] = {"111", "222", "333"};
    for (const char* isbn : books) {
        BookRecord r{};
        std::snprintf(r.name, kFieldSize, "Book|%s", isbn);
        std::snprintf(r.price, kFieldSize, "1");
        std::snprintf(r.quantity, kFieldSize, "1000000");
        std::snprintf(r.author, kFieldSize, "A");
        std::snprintf(r.publisher, kFieldSize, "B");
        check(writeBookRecord(isbn, r), "book");
    }
    FILE* csv = std::fopen((top + ".csv").c_str(), "wb");
    check(
        csv &&
            std::fputs("isbn,name,price,quantity,author,publisher\n444,New,1,1,A,B\n", csv) >= 0 &&
            std::fclose(csv) == 0,
        "csv");

    struct Command {
        const char* label;
        std::vector<std::string> args;
    };
    const Command commands[] = {
        {"list", {"list", top}},
        {"find", {"find", "book", top}},
        {"export", {"export", top}},
        {"check", {"check", top}},
        {"remove (one listed book)", {"remove", "-C", top, "222"}},
        {"import (one new book)", {"import", top + ".csv", top}},
    };
    std::printf("tavora-shop on an index of %ld MiB (whitespace around 3 entries)\n", megabytes);
    std::printf("%-28s %10s %12s %16s %18s\n", "", "time", "peak memory", "longest sale",
                "per 100 MB index");
    {
        Till till;
        for (const Command& c : commands) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            till.reset();
            const Run run = runTool(c.args);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const double sale = till.longest();
            std::printf("%-28s %8.2f s %8.1f MiB %13.1f ms %15.1f ms%s\n", c.label,
                        run.millis / 1000, run.peakMiB, sale, sale * 100.0 / double(megabytes),
                        run.status == 0 ? "" : "  (exit status not 0)");
        }
    }
    std::printf("targets: peak memory under 64 MiB; the shop lock held under 1 s per 100 MB\n");
    std::filesystem::remove_all(top);
    std::filesystem::remove(top + ".csv");
    return 0;
}

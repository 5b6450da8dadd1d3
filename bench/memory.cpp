// tavora-shop's peak memory as the shop's data grows: a journal of N lines
// (argv[1], default 1000000) and a CSV of R rows (argv[2], default 1000000) in a
// temporary shop of 5,000 books, each command's peak resident memory (the
// kernel's high-water mark of the child, from wait4) beside a floor that reads
// the same file (cat), against the target of 64 MiB.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bookstore.h"

namespace {

constexpr double kTargetMiB = 64;

// Runs the program with the arguments in dir, its output thrown away: its peak
// memory in MiB and its exit status.
double peakOf(const std::vector<std::string>& argv, int* status) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int raw = 0;
    rusage usage{};
    if (wait4(pid, &raw, 0, &usage) != pid) std::exit(1);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

bool write(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    return f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() &&
           std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    const long rows = argc > 2 ? std::atol(argv[2]) : 1000000;
    std::string top = (std::filesystem::temp_directory_path() / "tavora_bench_memory.XXXXXX");
    if (mkdtemp(top.data()) == nullptr) return 1;
    const std::string shop = top + "/shop";
    std::filesystem::create_directory(shop);

    constexpr int kBooks = 5000;
    std::string index;
    for (int b = 0; b < kBooks; ++b) {
        const std::string isbn = std::to_string(9780000000000L + b);
        index.append(isbn).append(" ");
        if (!write(std::string(shop).append("/").append(isbn),
                   "A|Book|of|Some|Length 19.99 100 Ann|Ong Bay|Press\n"))
            return 1;
    }
    if (!write(shop + "/index.txt", index)) return 1;

    // Sales of the books that leave each at its stock: a sale and a return in turn.
    std::mt19937 random(20261225);
    std::uniform_int_distribution<int> book(0, kBooks - 1);
    std::string journal;
    journal.reserve(static_cast<size_t>(lines) * 100);
    for (long i = 0; i < lines; ++i) {
        const bool sale = i % 2 == 0;
        const std::string isbn = std::to_string(9780000000000L + (i / 2) % kBooks);
        std::int64_t cents = 0;
        saleAmountCents("19.99", sale ? 1 : -1, &cents);
        journal += formatJournalLine({i + 1, journalTime(1767225600 + i), "front",
                                      sale ? JournalKind::sale : JournalKind::returned, isbn,
                                      sale ? 1 : -1, "19.99", cents, sale ? "100" : "99",
                                      sale ? "99" : "100", "A|Book|of|Some|Length", 0});
    }
    if (!write(shop + "/" + kJournalName, journal)) return 1;
    journal.clear();
    journal.shrink_to_fit();

    std::string csv = "isbn,name,price,quantity,author,publisher\n";
    for (long r = 0; r < rows; ++r)
        csv += std::to_string(9790000000000L + r) + ",Book " + std::to_string(book(random)) +
               ",1.00,1,A,B\n";
    const std::string csvPath = top + "/books.csv";
    if (!write(csvPath, csv)) return 1;
    csv.clear();
    csv.shrink_to_fit();

    struct Command {
        const char* what;
        std::vector<std::string> args;
    };
    const std::string tool = TAVORA_SHOP_PROGRAM;
    const Command commands[] = {
        {"floor: cat of the journal", {"cat", shop + "/" + kJournalName}},
        {"journal (table)", {tool, "journal", "-C", shop}},
        {"journal --csv", {tool, "journal", "--csv", "-C", shop}},
        {"journal --tail 10", {tool, "journal", "--tail", "10", "-C", shop}},
        {"sales (the year)", {tool, "sales", "--from", "2026-01-01", "-C", shop}},
        {"check", {tool, "check", "-C", shop}},
        {"list", {tool, "list", "-C", shop}},
        {"export", {tool, "export", "-C", shop}},
        {"floor: cat of the CSV", {"cat", csvPath}},
        {"import -n", {tool, "import", "-n", csvPath, "-C", shop}},
    };
    std::printf("tavora-shop peak memory: a journal of %ld lines, a CSV of %ld rows, %d books\n",
                lines, rows, kBooks);
    for (const Command& c : commands) {
        int status = 0;
        const double peak = peakOf(c.args, &status);
        std::printf("%-28s %8.1f MiB  %s%s\n", c.what, peak,
                    c.args[0] == "cat"  ? ""
                    : peak < kTargetMiB ? "(under 64 MiB)"
                                        : "(OVER 64 MiB)",
                    status == 0 || c.args[0] == "cat" ? "" : "  [exit status not 0]");
    }
    std::filesystem::remove_all(top);
    return 0;
}

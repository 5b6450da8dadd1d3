// tavora-shop's peak memory as the shop's data grows: a journal of N lines
// (argv[1], default 1000000), a CSV of R rows (argv[2], default 1000000) and an
// index of E entries (argv[3], default 2000000; argv[4] names in the second
// index, default E / 10) in a temporary shop of 5,000 books, each command's peak
// resident memory (the kernel's high-water mark of the child, from wait4) beside
// a floor that reads the same file (cat), against the target of 64 MiB.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bookstore.h"
#include "shop_support.h"

namespace {

constexpr double kTargetMiB = 64;

bool write(const std::string& path, const std::string& bytes) {
    return shopsupport::putBytes(path, bytes);
}

struct Command {
    const char* what;
    std::vector<std::string> args;
    int status = 0;  // the exit status it should end with (1: it names problems)
};

void measure(const Command& c) {
    const shopsupport::Run run =
        shopsupport::waitFor(shopsupport::startProgram(c.args, "/dev/null", "/dev/null"));
    const int status = run.status;
    const double peak = run.peakMiB;
    std::printf("%-28s %8.1f MiB %8.1f s  %s%s\n", c.what, peak, run.millis / 1000,
                c.args[0] == "cat"  ? ""
                : peak < kTargetMiB ? "(under 64 MiB)"
                                    : "(OVER 64 MiB)",
                status == c.status || c.args[0] == "cat" ? "" : "  [unexpected exit status]");
}

// An index of `entries` entries over `names` names, in turn (the first 5,000 the
// shop's books, the rest books with no file), written as made.
bool writeIndex(const std::string& path, long entries, long names) {
    FILE* index = std::fopen(path.c_str(), "wb");
    if (index == nullptr) return false;
    for (long e = 0; e < entries; ++e)
        if (std::fprintf(index, "%ld ", 9780000000000L + e % names) < 0) return false;
    return std::fclose(index) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    const long rows = argc > 2 ? std::atol(argv[2]) : 1000000;
    const long indexEntries = argc > 3 ? std::atol(argv[3]) : 2000000;
    const long indexNames = argc > 4 ? std::atol(argv[4]) : indexEntries / 10;
    const shopsupport::TempDir dir("tavora_bench_memory");
    if (dir.path().empty()) return 1;
    const std::string& top = dir.path();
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
    // Written as made, so that this process stays small: a child's peak counts
    // what it had before its exec.
    FILE* journal = std::fopen((shop + "/" + kJournalName).c_str(), "wb");
    if (journal == nullptr) return 1;
    for (long i = 0; i < lines; ++i) {
        const bool sale = i % 2 == 0;
        const std::string isbn = std::to_string(9780000000000L + (i / 2) % kBooks);
        std::int64_t cents = 0;
        saleAmountCents("19.99", sale ? 1 : -1, &cents);
        const std::string line = formatJournalLine(
            {i + 1, journalTime(1767225600 + i), "front",
             sale ? JournalKind::sale : JournalKind::returned, isbn, sale ? 1 : -1, "19.99", cents,
             sale ? "100" : "99", sale ? "99" : "100", "A|Book|of|Some|Length", 0});
        if (std::fputs(line.c_str(), journal) < 0) return 1;
    }
    if (std::fclose(journal) != 0) return 1;

    const std::string csvPath = top + "/books.csv";
    FILE* csv = std::fopen(csvPath.c_str(), "wb");
    if (csv == nullptr) return 1;
    std::fputs("isbn,name,price,quantity,author,publisher\n", csv);
    for (long r = 0; r < rows; ++r)
        std::fprintf(csv, "%ld,Book %d,1.00,1,A,B\n", 9790000000000L + r, book(random));
    if (std::fclose(csv) != 0) return 1;

    const std::string tool = shopsupport::shopProgram();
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
    for (const Command& c : commands) measure(c);

    // A long index: first the shop's books listed again and again, as the update
    // screen lists a book each time it takes a record for a new one; then as many
    // entries over more names than one pass over the index holds, most of them
    // books with no file, which check, list and export name one line each. An
    // import of 1,000 rows changing listed books looks up the index's names.
    const std::string changes = top + "/changes.csv";
    FILE* few = std::fopen(changes.c_str(), "wb");
    if (few == nullptr) return 1;
    std::fputs("isbn,name,price,quantity,author,publisher\n", few);
    for (int r = 0; r < 1000; ++r)
        std::fprintf(few, "%ld,Book %d,2.00,100,A,B\n", 9780000000000L + r, r);
    if (std::fclose(few) != 0) return 1;
    const std::string indexPath = shop + "/index.txt";
    for (const long names : {static_cast<long>(kBooks), indexNames}) {
        if (!writeIndex(indexPath, indexEntries, names)) return 1;
        std::printf("\nan index of %ld entries over %ld names (%ld books)\n", indexEntries, names,
                    std::min<long>(names, kBooks));
        // Listed more than once, or with no file: problems, named.
        const Command indexCommands[] = {
            {"floor: cat of the index", {"cat", indexPath}},
            {"check", {tool, "check", "-C", shop}, 1},
            {"list --all", {tool, "list", "--all", "-C", shop}, names > kBooks ? 1 : 0},
            {"export --all", {tool, "export", "--all", "-C", shop}, names > kBooks ? 1 : 0},
            {"import -n (1,000 rows)", {tool, "import", "-n", changes, "-C", shop}},
            {"import (1,000 rows)", {tool, "import", changes, "-C", shop}},
        };
        for (const Command& c : indexCommands) measure(c);
    }
    return 0;
}

// tavora-shop's peak memory as the shop's data grows: a journal of N lines
// (argv[1], default 1000000), a CSV of R rows (argv[2], default 1000000) of new
// books, one of them given twice (R / 2 books, then the same again) and one of as
// many rows of the shop's own books, CSVs with one cell of C
// MB (argv[3], default 100) in a row and in the header, and an index of E entries
// (argv[4], default 2000000; argv[5] names in the second index, default E / 10),
// in a temporary shop of 5,000 books, each command's peak resident memory (the
// kernel's high-water mark of the child, from wait4) and time beside a floor that
// reads the same file (cat), against the target of 64 MiB; over each index the
// search catalog is made, searched by find, and compared with the books by check.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bookstore.h"
#include "catalog.h"
#include "shop_support.h"

namespace {

constexpr double kTargetMiB = 64;

bool write(const std::string& path, const std::string& bytes) {
    return shopsupport::putBytes(path, bytes);
}

struct Command {
    const char* what;
    std::vector<std::string> args;
    int status = 0;  // as it should end: 1 for problems named, a cell too long refused
    std::vector<std::string> first = {};  // run before, not measured
};

void measure(const Command& c) {
    if (!c.first.empty())
        shopsupport::waitFor(shopsupport::startProgram(c.first, "/dev/null", "/dev/null"));
    const shopsupport::Run run =
        shopsupport::waitFor(shopsupport::startProgram(c.args, "/dev/null", "/dev/null"));
    const int status = run.status;
    const double peak = run.peakMiB;
    std::printf(
        "%-28s %8.1f MiB %8.1f s  %s%s\n", c.what, peak, run.millis / 1000,
        c.args[0] == "cat"  ? ""
        : peak < kTargetMiB ? "(under 64 MiB)"
                            : "(OVER 64 MiB)",
        status == c.status || c.args[0] == "cat" ? "" : "  [exit status not as it should be]");
}

// A book listed only at the index's very end, of a name no other book holds.
constexpr long kLastBook = 9789999999999L;
constexpr const char* kLastTitle = "The|Last|Title";

// An index of `entries` entries over `names` names, in turn (the first 5,000 the
// shop's books, the rest books with no file), and last the book listed only
// there, written as made.
bool writeIndex(const std::string& path, long entries, long names) {
    FILE* index = std::fopen(path.c_str(), "wb");
    if (index == nullptr) return false;
    for (long e = 0; e + 1 < entries; ++e)
        if (std::fprintf(index, "%ld ", 9780000000000L + e % names) < 0) return false;
    return std::fprintf(index, "%ld ", kLastBook) > 0 && std::fclose(index) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    const long rows = argc > 2 ? std::atol(argv[2]) : 1000000;
    const long cellMB = argc > 3 ? std::atol(argv[3]) : 100;
    const long indexEntries = argc > 4 ? std::atol(argv[4]) : 2000000;
    const long indexNames = argc > 5 ? std::atol(argv[5]) : indexEntries / 10;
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

    // A CSV of the rows, under the header import knows, written as made.
    auto writeCsv = [rows](const std::string& path, const std::function<void(FILE*, long)>& row) {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return false;
        std::fputs("isbn,name,price,quantity,author,publisher\n", f);
        for (long r = 0; r < rows; ++r) row(f, r);
        return std::fclose(f) == 0;
    };
    const std::string csvPath = top + "/books.csv";
    if (!writeCsv(csvPath, [&](FILE* f, long r) {
            std::fprintf(f, "%ld,Book %d,1.00,1,A,B\n", 9790000000000L + r, book(random));
        }))
        return 1;
    // The shop's own books again, as they are, and in the last 5,000 rows with a
    // new price: the real import reads every row and changes 5,000 books.
    const std::string ownPath = top + "/own.csv";
    if (!writeCsv(ownPath, [&](FILE* f, long r) {
            std::fprintf(f, "%ld,A Book of Some Length,%s,100,Ann Ong,Bay Press\n",
                         9780000000000L + r % kBooks, r >= rows - kBooks ? "18.99" : "19.99");
        }))
        return 1;
    // A price list given twice, one after the other: every ISBN's rows far apart.
    const std::string twicePath = top + "/twice.csv";
    if (!writeCsv(twicePath, [&](FILE* f, long r) {
            std::fprintf(f, "%ld,Book %ld,1.00,1,A,B\n", 9790000000000L + r % (rows / 2 + 1),
                         r % (rows / 2 + 1));
        }))
        return 1;
    // One cell of C MB, in a row and in the header: each refused by its start.
    // Written a piece at a time, as this process's size is its children's start.
    auto writeWithCell = [cellMB](const std::string& path, const char* before, const char* after) {
        FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr) return false;
        std::fputs(before, out);
        const std::string piece(1000000, 'x');
        for (long mb = 0; mb < cellMB; ++mb) std::fputs(piece.c_str(), out);
        std::fputs(after, out);
        return std::fclose(out) == 0;
    };
    const std::string longCellPath = top + "/long-cell.csv";
    const std::string longHeaderPath = top + "/long-header.csv";
    if (!writeWithCell(longCellPath, "isbn,name,price,quantity,author,publisher\n9790000000000,",
                       ",1.00,1,A,B\n") ||
        !writeWithCell(longHeaderPath, "isbn,", "\n9790000000000,A\n"))
        return 1;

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
        {"import -n", {tool, "import", "-n", csvPath, "-C", shop}, 0},
        {"import -n, a list twice", {tool, "import", "-n", twicePath, "-C", shop}, 0},
        {"import -n, one long cell", {tool, "import", "-n", longCellPath, "-C", shop}, 1},
        {"import -n, long header cell", {tool, "import", "-n", longHeaderPath, "-C", shop}, 1},
        {"import of the shop's books", {tool, "import", ownPath, "-C", shop}, 0},
    };
    std::printf(
        "tavora-shop peak memory: a journal of %ld lines, CSVs of %ld rows and of a %ld MB cell, "
        "%d books\n",
        lines, rows, cellMB, kBooks);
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
    if (!write(shop + "/" + std::to_string(kLastBook),
               std::string(kLastTitle) + " 9.99 1 Ann|Ong Bay|Press\n"))
        return 1;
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
            // The search catalog made over this index, then searched: for a text no
            // book holds, and for the title of the book listed last.
            {"catalog", {tool, "catalog", "-C", shop}},
            {"find, a text no book holds", {tool, "find", "No Such Title", "-C", shop}, 1},
            {"find, the book listed last",
             {tool, "find", "The Last Title", "-C", shop},
             names > kBooks ? 1 : 0},
            // The catalog made first, over this index, then compared with every book.
            {"check (with a catalog)",
             {tool, "check", "-C", shop},
             1,
             {tool, "catalog", "-C", shop}},
        };
        for (const Command& c : indexCommands) measure(c);
        // The other rows run without one, as a shop that never searched.
        std::filesystem::remove(shop + "/" + kCatalogName);
    }
    return 0;
}

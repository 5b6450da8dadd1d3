// tavora-shop sales over a journal of N lines (argv[1], default 1000000) in a
// temporary shop: sales, returns and voids of 5,000 books at four tills spread
// over the year 2026, timed beside a floor that reads the same file once and
// sums its amount column (awk), median of 5 runs each, in turn. Then the
// journal's size per line, and a year of 1,000 changes a day at that size.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bookstore.h"
#include "shop_support.h"

namespace {

// Runs the program with the arguments, standard output to outPath; its time in ms.
double timed(const std::vector<std::string>& argv, const std::string& outPath) {
    const shopsupport::Run run = shopsupport::waitFor(shopsupport::startProgram(argv, outPath, ""));
    if (run.status != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0].c_str());
        std::exit(1);
    }
    return run.millis;
}

std::string firstLine(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    char line[256] = {};
    if (f) {
        if (!std::fgets(line, sizeof line, f)) line[0] = '\0';
        std::fclose(f);
    }
    std::string text = line;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    std::string top = (std::filesystem::temp_directory_path() / "tavora_bench_journal.XXXXXX");
    if (mkdtemp(top.data()) == nullptr) return 1;
    const std::string journal = top + "/" + kJournalName;

    // The lines as the store writes them, in time order over the year.
    std::mt19937 random(20261225);
    std::uniform_int_distribution<int> book(0, 4999), copies(1, 3), kind(0, 99);
    const char* const tills[] = {"front-1", "front-2", "cafe", "upstairs"};
    const std::int64_t yearStart = 1767225600;  // 2026-01-01T00:00:00Z
    const double step = 365.0 * 86400 / double(lines);
    std::string text;
    text.reserve(static_cast<size_t>(lines) * 100);
    for (long i = 0; i < lines; ++i) {
        const int k = kind(random);
        const JournalKind what = k < 94   ? JournalKind::sale
                                 : k < 98 ? JournalKind::returned
                                          : JournalKind::voided;
        long quantity = copies(random);
        if (what != JournalKind::sale) quantity = -quantity;
        std::int64_t cents = 0;
        saleAmountCents("19.99", quantity, &cents);
        const std::string isbn = std::to_string(9780000000000L + book(random));
        text += formatJournalLine({i + 1, journalTime(yearStart + std::int64_t(double(i) * step)),
                                   tills[i % 4], what, isbn, quantity, "19.99", cents, "100", "99",
                                   "A|Book|of|Some|Length", what == JournalKind::voided ? i : 0});
    }
    FILE* f = std::fopen(journal.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0)
        return 1;

    const std::vector<std::string> sales{shopsupport::shopProgram(),
                                         "sales",
                                         "--from",
                                         "2026-01-01",
                                         "--to",
                                         "2026-12-31",
                                         "--by",
                                         "till",
                                         "--csv",
                                         "-C",
                                         top};
    const std::vector<std::string> awk{"awk", "-F\t", "{ s += $8 } END { printf \"%.2f\\n\", s }",
                                       journal};
    std::vector<double> tool, floor;
    for (int run = 0; run < 5; ++run) {
        tool.push_back(timed(sales, top + "/sales.csv"));
        floor.push_back(timed(awk, top + "/awk.txt"));
    }
    std::sort(tool.begin(), tool.end());
    std::sort(floor.begin(), floor.end());
    // The report's last line is the Total row, whose last cell is the net.
    std::string total;
    if (FILE* csv = std::fopen((top + "/sales.csv").c_str(), "rb")) {
        char row[256];
        while (std::fgets(row, sizeof row, csv)) total = row;
        std::fclose(csv);
    }
    total = total.substr(total.rfind(',') + 1);
    while (!total.empty() && (total.back() == '\n' || total.back() == '\r')) total.pop_back();

    const double perLine = double(text.size()) / double(lines);
    std::printf("tavora-shop sales over a journal of %ld lines (%.1f MB), median of 5 (TZ=%s)\n",
                lines, double(text.size()) / 1e6, std::getenv("TZ") ? std::getenv("TZ") : "local");
    std::printf("%-40s %9.1f ms\n", "sales --from --to --by till", tool[2]);
    std::printf("%-40s %9.1f ms\n", "floor: awk summing the amount column", floor[2]);
    std::printf("%-40s %9.2f  (target <= 2)\n", "sales / floor", tool[2] / floor[2]);
    std::printf("%-40s %9s  %s (awk)\n", "net of the year", total.c_str(),
                firstLine(top + "/awk.txt").c_str());
    std::printf("%-40s %9.1f bytes\n", "journal line, mean", perLine);
    std::printf("%-40s %9.1f MB  (target < 100 MB)\n", "a year of 1,000 changes a day",
                perLine * 365000 / 1e6);
    std::filesystem::remove_all(top);
    return 0;
}

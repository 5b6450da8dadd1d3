// journal and void: the shop's changes on record shown line by line and taken
// back, and the reading of the journal that sales and check share.
#include <ctime>
#include <deque>

#include "shop.h"

namespace shop {

std::string journalProblem(JournalRead state) {
    switch (state) {
        case JournalRead::ok:
        case JournalRead::missing: break;
        case JournalRead::notRegular: return "not a regular file (a link, a directory or a FIFO)";
        case JournalRead::linked: return "has a second hard link";
        case JournalRead::unreadable: return "cannot be read";
    }
    return "";
}

bool readForReport(const std::function<void(const JournalLine& line)>& visit) {
    const JournalRead state = readJournal(visit, [](long long lineNumber, const char* why) {
        say(kJournalName, "text line " + std::to_string(lineNumber) + " is not a journal line (" +
                              why + "), skipped");
    });
    if (state == JournalRead::ok || state == JournalRead::missing) return true;
    say(kJournalName, journalProblem(state));
    return false;
}

std::string cents(std::int64_t amount) {
    char text[kCentsTextSize];
    formatCents(amount, text, sizeof text);
    return text;
}

namespace {

int digitsAt(std::string_view text, size_t at, size_t length) {
    int n = 0;
    for (size_t i = at; i < at + length; ++i) n = n * 10 + (text[i] - '0');
    return n;
}

}  // namespace

std::string LocalTimes::of(std::string_view utc) {
    if (utc.substr(0, 16) != minute_) {
        minute_ = std::string(utc.substr(0, 16));
        std::tm t{};
        t.tm_year = digitsAt(utc, 0, 4) - 1900;
        t.tm_mon = digitsAt(utc, 5, 2) - 1;
        t.tm_mday = digitsAt(utc, 8, 2);
        t.tm_hour = digitsAt(utc, 11, 2);
        t.tm_min = digitsAt(utc, 14, 2);
        const std::time_t when = ::timegm(&t);
        std::tm local{};
        ::localtime_r(&when, &local);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
        local_ = text;
    }
    return local_ + ":" + std::string(utc.substr(17, 2));
}

int showJournal(long tail, bool csv, Encoding encoding) {
    LocalTimes local;
    std::deque<Row> rows;
    CsvWriter writer(stdout);
    const Row csvHeader{"seq",   "time",   "till",   "kind",  "isbn", "quantity",
                        "price", "amount", "before", "after", "name", "ref"};
    // A CSV of the whole journal needs no column widths: each line goes out as it
    // is read, so a journal of years is written in the memory of one line.
    const bool stream = csv && tail <= 0;
    bool headed = false;
    auto put = [&](Row row) {
        if (!stream) {
            rows.push_back(std::move(row));
            return;
        }
        if (!headed) writer.row(csvHeader);
        headed = true;
        writer.row(row);
    };
    auto stock = [](std::string_view before, std::string_view after) {
        return std::string(before.empty() ? "-" : before) + " -> " +
               std::string(after.empty() ? "-" : after);
    };
    const bool ok = readForReport([&](const JournalLine& l) {
        const bool book = journalKindTouchesBook(l.kind);
        // A drawer's line has an amount, the cash, and touches no book's stock.
        const bool counts = journalKindCounts(l.kind) || !book;
        const std::string copies = journalKindHasQuantity(l.kind) ? std::to_string(l.quantity) : "";
        // A till's name is the environment's bytes, already in the session's
        // character set; only book names are the shop's Latin-1.
        const std::string till(l.till);
        if (csv) {
            put({std::to_string(l.seq), std::string(l.time), till, journalKindName(l.kind),
                 std::string(l.isbn), copies, std::string(l.price), counts ? cents(l.cents) : "",
                 std::string(l.before), std::string(l.after), shownText(l.name, encoding),
                 l.ref ? std::to_string(l.ref) : ""});
        } else {
            put({std::to_string(l.seq), local.of(l.time), till, journalKindName(l.kind),
                 std::string(l.isbn), copies, counts ? std::string(l.price) : "",
                 counts ? cents(l.cents) : "", book ? stock(l.before, l.after) : "",
                 shownText(l.name, encoding) +
                     (l.ref ? " (voids " + std::to_string(l.ref) + ")" : "")});
        }
        if (tail > 0 && rows.size() > static_cast<size_t>(tail)) rows.pop_front();
    });
    if (!ok) {
        writer.finish();
        return kExitProblem;
    }
    if (csv) {
        if (!headed) writer.row(csvHeader);
        for (const Row& row : rows) writer.row(row);
        return writer.finish() ? kExitOk : kExitProblem;
    }
    std::vector<Row> table{
        {"Line", "Time", "Till", "Kind", "ISBN", "Copies", "Price", "Amount", "Stock", "Name"}};
    table.insert(table.end(), rows.begin(), rows.end());
    printTable(table, {true, false, false, false, false, true, true, true, false, false});
    return std::fflush(stdout) == 0 ? kExitOk : kExitProblem;
}

int voidLine(long long seq) {
    long long voidSeq = 0;
    bool stockBack = true;
    const std::string refusal = voidJournalLine(seq, &voidSeq, &stockBack);
    if (!refusal.empty()) {
        say("void", refusal);
        return kExitProblem;
    }
    say("journal line " + std::to_string(seq),
        "void (journal line " + std::to_string(voidSeq) + ")" +
            (stockBack ? "" : "; it had not reached its book, whose stock is unchanged"));
    return kExitOk;
}

}  // namespace shop

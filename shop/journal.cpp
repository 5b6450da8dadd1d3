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

// Turns an amount into text for a table or CSV cell; the text is copied out of the local buffer on
// return.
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

namespace {

// The journal's line as the table or the CSV shows it.
Row journalRow(const JournalLine& l, bool csv, Encoding encoding, LocalTimes* local) {
    // A payment's copies and total are figures too, though no takings; a drawer's
    // line has the cash as its amount; a delivery has its copies alone.
    const bool paid = l.kind == JournalKind::paid;
    const bool book = journalKindTouchesBook(l.kind);
    const bool counts = journalKindCounts(l.kind) || !book;
    const bool copies = journalKindHasQuantity(l.kind) || paid;
    // A till's name is the environment's bytes, already in the session's
    // character set; only book names are the shop's Latin-1.
    const std::string till(l.till);
    if (csv)
        return {std::to_string(l.seq),
                std::string(l.time),
                till,
                journalKindName(l.kind),
                std::string(l.isbn),
                copies ? std::to_string(l.quantity) : "",
                std::string(l.price),
                counts ? cents(l.cents) : "",
                std::string(l.before),
                std::string(l.after),
                shownText(l.name, encoding),
                l.ref ? std::to_string(l.ref) : ""};
    const auto stock = [](std::string_view before, std::string_view after) {
        return std::string(before.empty() ? "-" : before) + " -> " +
               std::string(after.empty() ? "-" : after);
    };
    return {std::to_string(l.seq),
            local->of(l.time),
            till,
            journalKindName(l.kind),
            std::string(l.isbn),
            copies ? std::to_string(l.quantity) : "",
            counts ? std::string(l.price) : "",
            counts ? cents(l.cents) : "",
            book ? stock(l.before, l.after) : "",
            paid ? "sale " + std::to_string(l.sale) + ", " + journalPaymentName(l.payment)
                 : shownText(l.name, encoding) +
                       (l.ref ? (l.kind == JournalKind::settle ? " (settles " : " (voids ") +
                                    std::to_string(l.ref) + ")"
                              : "")};
}

const Row kTableHeader{"Line",   "Time",  "Till",   "Kind",  "ISBN",
                       "Copies", "Price", "Amount", "Stock", "Name"};
const std::vector<bool> kTableRight{true, false, false, false, false,
                                    true, true,  true,  false, false};

}  // namespace

int showJournal(long tail, bool csv, Encoding encoding) {
    LocalTimes local;
    if (tail <= 0 && !csv) {
        // The whole table in two reads of the journal, the widths first, so that a
        // journal of years is shown in the memory of one line. The second read
        // stops where the first did.
        std::vector<size_t> widths;
        measureRow(kTableHeader, &widths);
        long long lines = 0;
        off_t end = 0;
        const JournalRead state = readJournalFrom(
            0, &end,
            [&](const JournalLine& l) {
                measureRow(journalRow(l, false, encoding, &local), &widths);
                ++lines;
            },
            [](long long, const char*) {});
        if (state != JournalRead::ok && state != JournalRead::missing) {
            say(kJournalName, journalProblem(state));
            return kExitProblem;
        }
        printRow(kTableHeader, widths, kTableRight);
        long long shown = 0;
        readForReport([&](const JournalLine& l) {
            if (shown++ < lines)
                printRow(journalRow(l, false, encoding, &local), widths, kTableRight);
        });
        return std::fflush(stdout) == 0 ? kExitOk : kExitProblem;
    }
    std::deque<Row> rows;
    CsvWriter writer(stdout);
    const Row csvHeader{"seq",   "time",   "till",   "kind",  "isbn", "quantity",
                        "price", "amount", "before", "after", "name", "ref"};
    // A CSV of the whole journal needs no column widths: each line goes out as it
    // is read, so a journal of years is written in the memory of one line.
    const bool stream = csv && tail <= 0;
    bool headed = false;
    const bool ok = readForReport([&](const JournalLine& l) {
        Row row = journalRow(l, csv, encoding, &local);
        if (stream) {
            if (!headed) writer.row(csvHeader);
            headed = true;
            writer.row(row);
            return;
        }
        rows.push_back(std::move(row));
        if (rows.size() > static_cast<size_t>(tail)) rows.pop_front();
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
    std::vector<Row> table{kTableHeader};
    table.insert(table.end(), rows.begin(), rows.end());
    printTable(table, kTableRight);
    return std::fflush(stdout) == 0 ? kExitOk : kExitProblem;
}

int voidLine(long long seq) {
    long long voidSeq = 0;
    bool stockBack = true;
    bool settled = false;
    const std::string refusal = voidJournalLine(seq, &voidSeq, &stockBack, &settled);
    if (!refusal.empty()) {
        say("void", refusal);
        return kExitProblem;
    }
    if (settled) {
        say("journal line " + std::to_string(seq),
            "void already; its void had not reached its book, and is settled now (journal line " +
                std::to_string(voidSeq) + ")");
        return kExitOk;
    }
    say("journal line " + std::to_string(seq),
        "void (journal line " + std::to_string(voidSeq) + ")" +
            (stockBack ? "" : "; it had not reached its book, whose stock is unchanged"));
    return kExitOk;
}

int settleLine(long long seq) {
    long long settleSeq = 0;
    const std::string refusal = settleJournalLine(seq, &settleSeq);
    if (!refusal.empty()) {
        say("settle", refusal);
        return kExitProblem;
    }
    say("journal line " + std::to_string(seq),
        "settled: its change is in its book now (journal line " + std::to_string(settleSeq) + ")");
    return kExitOk;
}

}  // namespace shop

// sales, journal, void and the journal's part of check: the shop's changes on
// record, summed in cents per till, book, day or hour, shown line by line, taken
// back, and compared with the books.
#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <set>
#include <unordered_map>

#include "shop.h"

namespace shop {

namespace {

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

// Reads the journal, warning of each line that is not a journal line; false
// (said) when the journal can't be read.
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

// Local time of a journal time, "2026-12-25 14:03:09", through the C library's
// time zone. The journal is in time order, so the last minute is kept.
class LocalTimes {
public:
    std::string of(std::string_view utc) {
        if (utc.substr(0, 16) != minute_) {
            minute_ = std::string(utc.substr(0, 16));
            std::tm t{};
            t.tm_year = number(utc, 0, 4) - 1900;
            t.tm_mon = number(utc, 5, 2) - 1;
            t.tm_mday = number(utc, 8, 2);
            t.tm_hour = number(utc, 11, 2);
            t.tm_min = number(utc, 14, 2);
            const std::time_t when = ::timegm(&t);
            std::tm local{};
            ::localtime_r(&when, &local);
            char text[32];
            std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
            local_ = text;
        }
        return local_ + ":" + std::string(utc.substr(17, 2));
    }

private:
    static int number(std::string_view text, size_t at, size_t length) {
        int n = 0;
        for (size_t i = at; i < at + length; ++i) n = n * 10 + (text[i] - '0');
        return n;
    }
    std::string minute_;
    std::string local_;
};

// The UTC journal time at which a local day (YYYY-MM-DD) begins; false for a
// text that is no date.
bool dayStart(const std::string& date, int addDays, std::string* utc) {
    int y, m, d;
    char extra;
    if (std::sscanf(date.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &extra) != 3 || m < 1 || m > 12 ||
        d < 1 || d > 31)
        return false;
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d + addDays;
    t.tm_isdst = -1;
    const std::time_t when = std::mktime(&t);
    if (when == static_cast<std::time_t>(-1)) return false;
    *utc = journalTime(when);
    return true;
}

std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// Whether the terminal (the locale's character set) takes UTF-8.
bool utf8Terminal() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// A stored name for people: "|" as space, in the terminal's character set.
std::string shownName(std::string_view stored, bool utf8) {
    std::string text(stored);
    std::replace(text.begin(), text.end(), '|', ' ');
    return utf8 ? latin1ToUtf8(text) : text;
}

size_t widthOf(const std::string& text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

using Row = std::vector<std::string>;

// Columns apart by two spaces; those marked right-aligned (the figures) are.
void printTable(const std::vector<Row>& rows, const std::vector<bool>& right) {
    std::vector<size_t> widths(right.size(), 0);
    for (const Row& row : rows)
        for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], widthOf(row[c]));
    for (const Row& row : rows) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) {
            const std::string pad(widths[c] - widthOf(row[c]), ' ');
            line += right[c] ? pad + row[c] : row[c] + pad;
            if (c + 1 < row.size()) line += "  ";
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        std::printf("%s\n", line.c_str());
    }
}

void printCsv(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) {
            if (c > 0) line += ',';
            line += csvCell(row[c]);
        }
        line += "\r\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
}

// The drawer's figures of a till, a day or an hour.
struct Takings {
    long long sales = 0;
    long long copies = 0;     // sold
    long long netCopies = 0;  // sold, less those returned and voided
    std::int64_t takings = 0;
    std::int64_t returns = 0;
    std::int64_t voids = 0;

    void add(const JournalLine& line) {
        netCopies += line.quantity;
        switch (line.kind) {
            case JournalKind::sale:
                ++sales;
                copies += line.quantity;
                takings += line.cents;
                break;
            case JournalKind::returned: returns += line.cents; break;
            case JournalKind::voided: voids += line.cents; break;
            default: break;
        }
    }
    Row row(const std::string& key) const {
        return {key,
                std::to_string(sales),
                std::to_string(copies),
                cents(takings),
                cents(returns),
                cents(voids),
                cents(takings + returns + voids)};
    }
};

struct BookTotal {
    std::string name;  // as stored, from the book's last line in the report
    long long copies = 0;
    std::int64_t amount = 0;
};

}  // namespace

int salesReport(const SalesOptions& o) {
    std::string from = o.day.empty() ? today() : o.day;
    std::string to = from;
    if (!o.from.empty() || !o.to.empty()) {
        from = o.from.empty() ? "1970-01-01" : o.from;
        to = o.to.empty() ? today() : o.to;
    }
    std::string start, end;
    if (!dayStart(from, 0, &start) || !dayStart(to, 1, &end)) {
        say(!dayStart(from, 0, &start) ? from : to, "not a date (YYYY-MM-DD)");
        return kExitUsage;
    }
    const bool utf8 = o.csv || utf8Terminal();

    std::map<std::string, Takings> groups;  // till, day or hour
    std::unordered_map<std::string, BookTotal> books;
    std::vector<std::string> bookOrder;
    Takings total;
    LocalTimes local;
    const bool byBook = o.by == "book";
    const bool byTill = o.by.empty() || o.by == "till";
    std::string key;
    const bool ok = readForReport([&](const JournalLine& line) {
        if (!journalKindCounts(line.kind)) return;
        if (line.time < start || line.time >= end) return;
        if (!o.till.empty() && line.till != o.till) return;
        total.add(line);
        if (o.by.empty() || byBook) {
            key.assign(line.isbn);
            auto [it, added] = books.try_emplace(key);
            if (added) bookOrder.push_back(key);
            it->second.name.assign(line.name);
            it->second.copies += line.quantity;
            it->second.amount += line.cents;
        }
        if (byTill)
            groups[std::string(line.till)].add(line);
        else if (o.by == "day")
            groups[local.of(line.time).substr(0, 10)].add(line);
        else if (o.by == "hour")
            groups[local.of(line.time).substr(0, 13) + ":00"].add(line);
    });
    if (!ok) return kExitProblem;

    std::vector<Row> tables[2];
    if (!byBook) {
        const char* heading = byTill ? "Till" : o.by == "day" ? "Day" : "Hour";
        tables[0].push_back({heading, "Sales", "Copies", "Takings", "Returns", "Voids", "Net"});
        for (const auto& [name, takings] : groups) tables[0].push_back(takings.row(name));
        tables[0].push_back(total.row("Total"));
    }
    if (o.by.empty() || byBook) {
        tables[1].push_back({"ISBN", "Name", "Copies", "Amount"});
        std::sort(bookOrder.begin(), bookOrder.end());
        for (const std::string& isbn : bookOrder) {
            const BookTotal& b = books[isbn];
            tables[1].push_back(
                {isbn, shownName(b.name, utf8), std::to_string(b.copies), cents(b.amount)});
        }
        tables[1].push_back({"Total", "", std::to_string(total.netCopies),
                             cents(total.takings + total.returns + total.voids)});
    }
    if (o.csv) {
        // One table: the one asked for, or the tills'.
        printCsv(tables[byBook ? 1 : 0]);
        return std::fflush(stdout) == 0 ? kExitOk : kExitProblem;
    }
    std::printf("Sales %s%s%s (local time)%s%s\n\n", from.c_str(), from == to ? "" : " to ",
                from == to ? "" : to.c_str(), o.till.empty() ? "" : ", till ", o.till.c_str());
    bool first = true;
    for (const std::vector<Row>& table : tables) {
        if (table.empty()) continue;
        if (!first) std::printf("\n");
        first = false;
        std::vector<bool> right(table[0].size(), true);
        right[0] = false;
        if (&table == &tables[1]) right[1] = false;
        printTable(table, right);
    }
    return kExitOk;
}

int showJournal(long tail, bool csv) {
    const bool utf8 = csv || utf8Terminal();
    LocalTimes local;
    std::deque<Row> rows;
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
        if (!headed) printCsv({csvHeader});
        headed = true;
        printCsv({row});
    };
    auto stock = [](std::string_view before, std::string_view after) {
        return std::string(before.empty() ? "-" : before) + " -> " +
               std::string(after.empty() ? "-" : after);
    };
    const bool ok = readForReport([&](const JournalLine& l) {
        const bool counts = journalKindCounts(l.kind);
        // A till's name is the environment's bytes, already in the session's
        // character set; only book names are the shop's Latin-1.
        const std::string till(l.till);
        if (csv) {
            put({std::to_string(l.seq), std::string(l.time), till, journalKindName(l.kind),
                 std::string(l.isbn), counts ? std::to_string(l.quantity) : "",
                 std::string(l.price), counts ? cents(l.cents) : "", std::string(l.before),
                 std::string(l.after), shownName(l.name, true),
                 l.ref ? std::to_string(l.ref) : ""});
        } else {
            put({std::to_string(l.seq), local.of(l.time), till, journalKindName(l.kind),
                 std::string(l.isbn), counts ? std::to_string(l.quantity) : "",
                 counts ? std::string(l.price) : "", counts ? cents(l.cents) : "",
                 stock(l.before, l.after),
                 shownName(l.name, utf8) +
                     (l.ref ? " (voids " + std::to_string(l.ref) + ")" : "")});
        }
        if (tail > 0 && rows.size() > static_cast<size_t>(tail)) rows.pop_front();
    });
    if (!ok) return kExitProblem;
    if (stream) {
        if (!headed) printCsv({csvHeader});
        return std::fflush(stdout) == 0 ? kExitOk : kExitProblem;
    }
    std::vector<Row> table;
    if (csv)
        table.push_back(csvHeader);
    else
        table.push_back(
            {"Line", "Time", "Till", "Kind", "ISBN", "Copies", "Price", "Amount", "Stock", "Name"});
    table.insert(table.end(), rows.begin(), rows.end());
    if (csv) {
        printCsv(table);
    } else {
        printTable(table, {true, false, false, false, false, true, true, true, false, false});
    }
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

namespace {

struct LastLine {
    long long seq;
    JournalKind kind;
    std::string before;
    std::string after;
};

}  // namespace

void checkJournal(const std::function<void(const std::string&, const std::string&)>& report) {
    std::map<std::string, LastLine> last;
    std::vector<std::pair<long long, std::string>> notReached;  // line, what
    std::set<long long> voided;
    long long previous = 0;
    auto cut = [](const LastLine& line, const std::string& isbn) {
        return std::string("the ") + journalKindName(line.kind) + " did not reach " + isbn;
    };
    const JournalRead state = readJournal(
        [&](const JournalLine& l) {
            if (l.seq <= previous)
                report(kJournalName, "journal line " + std::to_string(l.seq) + " follows line " +
                                         std::to_string(previous));
            previous = l.seq;
            if (l.kind == JournalKind::voided) voided.insert(l.ref);
            const std::string isbn(l.isbn);
            auto known = last.find(isbn);
            // A line whose next one starts from the stock before it: its change never
            // reached the book (a till cut off in between).
            if (known != last.end() && known->second.kind != JournalKind::remove &&
                changeDidNotReach(known->second.before, known->second.after, l.before))
                notReached.push_back({known->second.seq, cut(known->second, isbn)});
            last[isbn] = LastLine{l.seq, l.kind, std::string(l.before), std::string(l.after)};
        },
        [&](long long lineNumber, const char* why) {
            report(kJournalName, "text line " + std::to_string(lineNumber) +
                                     " is not a journal line (" + why + ")");
        });
    if (state != JournalRead::ok) {
        if (state != JournalRead::missing) report(kJournalName, journalProblem(state));
        return;
    }
    // A cut sale once voided is settled: its amount is off the takings.
    for (const auto& [seq, what] : notReached)
        if (voided.count(seq) == 0) report("journal line " + std::to_string(seq), what);
    // Only books with lines are compared: changes made before the journal are
    // not on record, and are no problem.
    for (const auto& [isbn, line] : last) {
        BookRecord record;
        int fields = 0;
        const FileState file = inspectBookFile(isbn.c_str(), &record, &fields);
        if (file == FileState::notRegular || file == FileState::unreadable) continue;  // said above
        const bool present = file == FileState::ok && fields > 0;
        const std::string at = "journal line " + std::to_string(line.seq);
        const std::string notReached = cut(line, isbn);
        if (line.kind == JournalKind::remove) {
            if (present) report(at, notReached);
            continue;
        }
        if (!present) {
            if (line.before.empty())
                report(at, notReached);
            else
                report(isbn, "no book, stock " + line.after + " after " + at);
            continue;
        }
        const std::string stock = fields >= 3 ? record.quantity : "";
        if (sameStockText(stock, line.after)) continue;
        if (changeDidNotReach(line.before, line.after, stock)) {
            if (voided.count(line.seq) == 0) report(at, notReached);
        } else {
            std::string what = "stock " + stock;
            what += " in the book, " + line.after;
            what += " after " + at;
            report(isbn, what);
        }
    }
}

}  // namespace shop

// check's part for the journal: its numbering, the money of each line by the
// till's rule, each void against the line it takes back, and the books whose
// stock, name or price is not what their last line left, less the cut changes
// settled or made again.
#include <chrono>
#include <map>
#include <set>

#include "shop.h"

namespace shop {

namespace {

// A group of books compared under one hold of the lock: this many, or this long.
constexpr size_t kGroupBooks = 64;
constexpr std::chrono::milliseconds kGroupTime{10};

std::string at(long long seq) { return "journal line " + std::to_string(seq); }

struct LastLine {
    long long seq;
    JournalKind kind;
    std::string before;
    std::string after;
    std::string name;
    std::string price;
};

// A void as it was read, waiting for the line it takes back.
struct VoidLine {
    long long seq;
    std::string isbn;
    long quantity;
    std::int64_t cents;
    bool matched = false;
};

// The money of a sale or return: a sale sells, a return takes back, and the
// amount is the price times the copies as the till reckons it.
void checkMoney(const JournalLine& l, const Report& report) {
    if (l.kind == JournalKind::sale && l.quantity <= 0)
        report(at(l.seq), "a sale of " + std::to_string(l.quantity) + " copies");
    if (l.kind == JournalKind::returned && l.quantity >= 0)
        report(at(l.seq), "a return of " + std::to_string(l.quantity) + " copies");
    std::int64_t expected = 0;
    const std::string price(l.price);
    switch (saleAmountCents(price.c_str(), l.quantity, &expected)) {
        case AmountStatus::ok:
            if (expected != l.cents)
                report(at(l.seq), "amount " + cents(l.cents) + " is not " + price + " x " +
                                      std::to_string(l.quantity) + " (" + cents(expected) + ")");
            break;
        case AmountStatus::priceNotValid:
            report(at(l.seq), "price \"" + latin1ToUtf8(price) + "\" is not a price");
            break;
        case AmountStatus::tooLarge:
            report(at(l.seq), "amount of " + price + " x " + std::to_string(l.quantity) +
                                  " is too large for the till");
            break;
    }
}

// Each void against the line it names, read again: a sale or return before it,
// of the same book, voided once, with its copies and amount negated.
void checkVoids(std::map<long long, std::vector<VoidLine>>* voids, const Report& report) {
    if (voids->empty()) return;
    readJournal(
        [&](const JournalLine& l) {
            auto named = voids->find(l.seq);
            if (named == voids->end()) return;
            for (VoidLine& v : named->second) {
                // The first line of that number before the void (a number written
                // twice is told apart).
                if (v.matched || l.seq >= v.seq) continue;
                v.matched = true;
                if (l.kind != JournalKind::sale && l.kind != JournalKind::returned)
                    report(at(v.seq), "voids line " + std::to_string(l.seq) + ", a " +
                                          journalKindName(l.kind) + ", not a sale or return");
                else if (l.isbn != v.isbn)
                    report(at(v.seq), "voids line " + std::to_string(l.seq) + " of " +
                                          std::string(l.isbn) + " but names " + v.isbn);
                else if (v.quantity != -l.quantity || v.cents != -l.cents)
                    report(at(v.seq), "voids line " + std::to_string(l.seq) + " with " +
                                          std::to_string(v.quantity) + " copies and " +
                                          cents(v.cents) + ", not " + std::to_string(-l.quantity) +
                                          " and " + cents(-l.cents));
            }
        },
        [](long long, const char*) {});
    for (const auto& [ref, lines] : *voids)
        for (const VoidLine& v : lines)
            if (!v.matched)
                report(at(v.seq),
                       "voids line " + std::to_string(ref) + ", which is no line before it");
}

}  // namespace

void checkJournal(const Report& report) {
    std::map<std::string, LastLine> last;
    std::vector<std::pair<long long, std::string>> notReached;  // line, what
    std::set<long long> voided;
    std::set<long long> settled;            // cut lines made good by a settle line
    std::map<long long, long long> voidOf;  // a line voided: the void's number
    std::map<long long, std::vector<VoidLine>> voids;
    long long previous = 0;
    auto cut = [](const LastLine& line, const std::string& isbn) {
        return std::string("the ") + journalKindName(line.kind) + " did not reach " + isbn;
    };
    auto visit = [&](const JournalLine& l) {
        if (previous != 0 && l.seq != previous + 1)
            report(kJournalName, at(l.seq) + " follows line " + std::to_string(previous));
        previous = l.seq;
        if (l.kind == JournalKind::sale || l.kind == JournalKind::returned) checkMoney(l, report);
        if (l.kind == JournalKind::voided) {
            voided.insert(l.ref);
            auto [first, once] = voidOf.emplace(l.ref, l.seq);
            if (!once)
                report(at(l.seq), "voids line " + std::to_string(l.ref) + " again (" +
                                      at(first->second) + " voided it)");
            else
                voids[l.ref].push_back({l.seq, std::string(l.isbn), l.quantity, l.cents});
        }
        if (l.kind == JournalKind::settle) {
            settled.insert(l.ref);
            if (l.ref >= l.seq)
                report(at(l.seq),
                       "settles line " + std::to_string(l.ref) + ", which is no line before it");
        }
        if (!journalKindTouchesBook(l.kind)) return;  // a payment, a drawer's count
        const std::string isbn(l.isbn);
        auto known = last.find(isbn);
        // A cut save or import made again: the book has what it meant.
        const auto madeAgain = [&](const LastLine& cut) {
            return journalKindPrices(cut.kind) && journalKindPrices(l.kind) &&
                   l.kind != JournalKind::settle && sameStockText(cut.after, l.after);
        };
        // A line whose next one starts from the stock before it: its change never
        // reached the book (a till cut off in between).
        if (known != last.end() && known->second.kind != JournalKind::remove &&
            changeDidNotReach(known->second.before, known->second.after, l.before) &&
            !madeAgain(known->second))
            notReached.push_back({known->second.seq, cut(known->second, isbn)});
        last[isbn] = LastLine{l.seq,
                              l.kind,
                              std::string(l.before),
                              std::string(l.after),
                              std::string(l.name),
                              std::string(l.price)};
    };
    off_t end = 0;
    const JournalRead state =
        readJournalFrom(0, &end, visit, [&](long long number, const char* why) {
            report(kJournalName,
                   "text line " + std::to_string(number) + " is not a journal line (" + why + ")");
        });
    if (state != JournalRead::ok) {
        if (state != JournalRead::missing) report(kJournalName, journalProblem(state));
        return;
    }

    // A book is compared with its last line under the shop lock, and with the
    // lines added since the journal was read: no change is then half made, and
    // what differs is no sale in progress. Books go in short groups, so that a
    // till waits for the lock a few milliseconds at most.
    std::vector<std::pair<std::string, std::string>> found;  // where, what
    auto compare = [&](const std::string& isbn, const LastLine& line) {
        BookRecord record;
        int fields = 0;
        const FileState file = inspectBookFile(isbn.c_str(), &record, &fields);
        if (file == FileState::notRegular || file == FileState::linked ||
            file == FileState::unreadable)
            return;  // said above
        const bool present = file == FileState::ok && fields > 0;
        const std::string notReachedWhat = cut(line, isbn);
        if (line.kind == JournalKind::remove) {
            if (present) found.emplace_back(at(line.seq), notReachedWhat);
            return;
        }
        if (!present) {
            if (line.before.empty())
                found.emplace_back(at(line.seq), notReachedWhat);
            else
                found.emplace_back(isbn, "no book, stock " + line.after + " after " + at(line.seq));
            return;
        }
        const std::string stock = fields >= 3 ? record.quantity : "";
        const bool made = voided.count(line.seq) != 0 || settled.count(line.seq) != 0;
        if (sameStockText(stock, line.after)) {
            // A save or an import that changed only the name or the price, cut off.
            if (journalKindPrices(line.kind) && !made &&
                (line.name != record.name || (!line.price.empty() && line.price != record.price)))
                found.emplace_back(at(line.seq), notReachedWhat);
            return;
        }
        if (changeDidNotReach(line.before, line.after, stock)) {
            if (!made) found.emplace_back(at(line.seq), notReachedWhat);
        } else {
            found.emplace_back(
                isbn, "stock " + stock + " in the book, " + line.after + " after " + at(line.seq));
        }
    };
    const auto ignore = [](long long, const char*) {};
    // Only books with lines are compared: changes made before the journal are
    // not on record, and are no problem.
    for (auto book = last.begin(); book != last.end();) {
        // What came since is read before the lock too, so that the lock covers
        // only the last few lines.
        readJournalFrom(end, &end, visit, ignore);
        ShopLookLock lock;
        if (!lock.held()) {
            report(".", "the shop lock was kept by another program: books from " + book->first +
                            " on were not compared with the journal");
            break;
        }
        readJournalFrom(end, &end, visit, ignore);
        const auto start = std::chrono::steady_clock::now();
        for (size_t n = 0; book != last.end() && n < kGroupBooks &&
                           std::chrono::steady_clock::now() - start < kGroupTime;
             ++book, ++n)
            compare(book->first, book->second);
    }

    checkVoids(&voids, report);
    // A cut sale once voided is settled: its amount is off the takings. A cut
    // change with a settle line has reached its book at last.
    for (const auto& [seq, what] : notReached)
        if (voided.count(seq) == 0 && settled.count(seq) == 0) report(at(seq), what);
    for (const auto& [where, what] : found) report(where, what);
}

}  // namespace shop

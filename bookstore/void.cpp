// The void of a sale or return, under the shop lock, and the stock comparisons it
// rests on.
#include "void.h"

#include <cstdio>
#include <limits>
#include <vector>

#include "decimal.h"
#include "journal.h"
#include "lockfile.h"
#include "store.h"

bool sameStockText(std::string_view a, std::string_view b) {
    double x, y;
    const std::string first(a), second(b);
    if (readWholeNumber(first.c_str(), &x) && readWholeNumber(second.c_str(), &y)) return x == y;
    return a == b;
}

bool changeDidNotReach(std::string_view before, std::string_view after, std::string_view now) {
    return !before.empty() && !sameStockText(before, after) && sameStockText(now, before);
}

namespace {

// A void line's reference: the number, and what the line it takes back carried.
struct VoidOf {
    std::string isbn;
    long quantity;
    std::int64_t cents;
};

// What the journal says of the line to void, gathered line by line.
struct VoidLook {
    long long seq = 0;
    int carriers = 0;  // lines that carry the number (more than one: edited by hand)
    JournalKind kind = JournalKind::save;
    std::string isbn, till, price, before, after;
    long quantity = 0;
    std::int64_t cents = 0;
    long long sale = 0;
    bool followed = false;  // a later line of the same book tells whether it reached
    bool reached = true;
    std::vector<VoidOf> voids;  // the void lines that refer to the number

    void visit(const JournalLine& l) {
        if (carriers > 0 && !followed && l.isbn == isbn) {
            followed = true;
            reached = !changeDidNotReach(before, after, l.before);
        }
        if (l.seq == seq && carriers++ == 0) {
            kind = l.kind;
            isbn = l.isbn;
            till = l.till;
            price = l.price;
            before = l.before;
            after = l.after;
            quantity = l.quantity;
            cents = l.cents;
            sale = l.sale;
        }
        if (l.kind == JournalKind::voided && l.ref == seq)
            voids.push_back({std::string(l.isbn), l.quantity, l.cents});
    }

    // A void takes the line back when it names it by number and matches its content:
    // the same book, the quantity and the amount negated.
    bool alreadyVoid() const {
        for (const VoidOf& v : voids)
            if (v.isbn == isbn && v.quantity == -quantity && v.cents == -cents) return true;
        return false;
    }
};

std::string journalProblem(JournalRead state) {
    switch (state) {
        case JournalRead::ok: break;
        case JournalRead::missing: return "the shop has no journal";
        case JournalRead::notRegular: return std::string(kJournalName) + " is not a regular file";
        case JournalRead::linked: return std::string(kJournalName) + " has a second hard link";
        case JournalRead::unreadable: return std::string(kJournalName) + " cannot be read";
    }
    return "";
}

// Reads what the journal says of line seq into *look. The journal is read whole
// before the shop lock, while tills go on selling; under it only the lines
// appended since are read, so a till waits for the void no longer however long
// the journal has grown. "" when read, else the reason.
std::string lookUp(long long seq, VoidLook* look, JournalPlace* place, bool locked) {
    const auto visit = [&](const JournalLine& l) { look->visit(l); };
    const auto ignore = [](long long, const char*) {};
    if (!locked) {
        *look = VoidLook{};
        look->seq = seq;
    }
    JournalRead state = readJournalSince(place, visit, ignore);
    if (state == JournalRead::ok && place->fromStart && locked) {
        // Cut back or replaced since the first read: read whole again, under the lock.
        *look = VoidLook{};
        look->seq = seq;
        *place = JournalPlace{};
        state = readJournalSince(place, visit, ignore);
    }
    return journalProblem(state);
}

}  // namespace

std::string voidJournalLine(long long seq, long long* voidSeq, bool* stockBack) {
    const std::string line = "journal line " + std::to_string(seq);
    VoidLook look;
    JournalPlace place;
    if (std::string problem = lookUp(seq, &look, &place, false); !problem.empty()) return problem;
    ShopLock lock;
    if (!lock.held()) return "the shop is locked by another program";
    // Under the lock: no other void of the line can come between the look and
    // the change.
    if (std::string problem = lookUp(seq, &look, &place, true); !problem.empty()) return problem;

    const JournalKind kind = look.kind;
    const std::string& isbn = look.isbn;
    const long quantity = look.quantity;
    const std::int64_t cents = look.cents;
    bool reached = look.reached;
    if (look.carriers == 0) return line + " does not exist";
    if (look.carriers > 1)
        return line + " is not one line: " + std::to_string(look.carriers) +
               " lines carry that number (edited by hand); check names them";
    if (kind != JournalKind::sale && kind != JournalKind::returned)
        return line + (kind == JournalKind::import ? " is an " : " is a ") + journalKindName(kind) +
               ", not a sale or return";
    if (look.alreadyVoid()) return line + " is already void";
    // Only a line edited by hand can hold these; their negation has no 64-bit form.
    if (cents == std::numeric_limits<std::int64_t>::min() ||
        quantity == std::numeric_limits<long>::min())
        return line + " holds an amount that can't be taken back";

    ChangeNote note;
    note.kind = JournalKind::voided;
    note.quantity = -quantity;
    note.cents = -cents;
    note.ref = seq;
    // It belongs to the sale's customer sale, whose payment it takes back from.
    note.sale = look.sale;
    // The void belongs to the drawer that took the sale's money.
    note.till = look.till;
    note.price = look.price;
    std::string refusal;
    const auto status = updateBookRecord(
        isbn.c_str(),
        [&](BookRecord& record, const StoredBook& stored) {
            if (!stored.exists) {
                refusal = isbn + " is no longer in the shop";
                return UpdateAction::keep;
            }
            double stock;
            if (!readWholeNumber(record.quantity, &stock) ||
                stock != static_cast<long long>(stock)) {
                refusal = isbn + ": stock \"" + record.quantity + "\" is not a whole number";
                return UpdateAction::keep;
            }
            // The last line of the book: the book itself tells.
            if (!look.followed)
                reached = !changeDidNotReach(look.before, look.after, record.quantity);
            if (!reached) return UpdateAction::write;  // the stock never moved
            const long long back = static_cast<long long>(stock) + quantity;
            std::snprintf(record.quantity, kFieldSize, "%lld", back);
            return UpdateAction::write;
        },
        &note);
    switch (status) {
        case UpdateStatus::written:
            if (voidSeq) *voidSeq = note.seq;
            if (stockBack) *stockBack = reached;
            return "";
        case UpdateStatus::unchanged: return refusal;
        case UpdateStatus::recordNotValid: return isbn + ": book record not valid";
        case UpdateStatus::invalidName: return isbn + " is not a valid book name";
        case UpdateStatus::writeFailed: break;
    }
    return "not voided: write failed";
}

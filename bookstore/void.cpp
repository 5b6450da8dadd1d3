// The void of a sale or return, under the shop lock, and the stock comparisons it
// rests on.
#include "void.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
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
    long long seq;
    std::string isbn;
    long quantity;
    std::int64_t cents;
};

// What the journal says of the line to void, gathered line by line.
struct VoidLook {
    long long seq = 0;
    int carriers = 0;  // lines that carry the number (more than one: edited by hand)
    JournalKind kind = JournalKind::save;
    std::string isbn, till, price, before, after, name;
    long quantity = 0;
    std::int64_t cents = 0;
    long long sale = 0;
    bool followed = false;  // a later line of the same book tells whether it reached
    bool reached = true;
    std::vector<VoidOf> voids;  // the void lines that refer to the number
    long long settledBy = 0;    // the settle line that refers to it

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
            name = l.name;
            quantity = l.quantity;
            cents = l.cents;
            sale = l.sale;
        }
        if (l.kind == JournalKind::voided && l.ref == seq)
            voids.push_back({l.seq, std::string(l.isbn), l.quantity, l.cents});
        if (l.kind == JournalKind::settle && l.ref == seq && carriers > 0) settledBy = l.seq;
    }

    // A void takes the line back when it names it by number and matches its content:
    // the same book, the quantity and the amount negated.
    // The number of the void that takes the line back, 0 for none.
    long long voidedBy() const {
        for (const VoidOf& v : voids)
            if (v.isbn == isbn && v.quantity == -quantity && v.cents == -cents) return v.seq;
        return 0;
    }
    bool alreadyVoid() const { return voidedBy() != 0; }

    // Whether the line, the book's last, left the book it now finds: its stock,
    // and for a save or an import the name and the price it wrote.
    bool reachedBook(const BookRecord& record) const {
        if (changeDidNotReach(before, after, record.quantity)) return false;
        if (!journalKindPrices(kind)) return true;
        return name == record.name && (price.empty() || price == record.price);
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

// How often a void reads the journal again before the shop lock when it finds it
// cut back under the lock (a change that failed took its line back), before it
// reads it whole under the lock.
constexpr int kReadsBeforeLock = 3;

// Reads the journal's lines since *place into *look: all of it for a place never
// read, and for a journal cut back or replaced since, into a look begun again.
// "" when read, else the reason.
std::string readOn(long long seq, VoidLook* look, JournalPlace* place) {
    bool begunAgain = false;
    const auto beginAgain = [&] {
        *look = VoidLook{};
        look->seq = seq;
        begunAgain = true;
    };
    if (!place->file.exists) beginAgain();
    const auto visit = [&](const JournalLine& l) {
        if (place->fromStart && !begunAgain) beginAgain();
        look->visit(l);
    };
    const auto ignore = [](long long, const char*) {};
    const JournalRead state = readJournalSince(place, visit, ignore);
    if (state == JournalRead::ok && place->fromStart && !begunAgain) beginAgain();
    return journalProblem(state);
}

// Looks line seq up before the shop lock and again under it, which *lock holds
// after: no other void or settle of the line can come between the look and the
// change. The journal is read whole before the lock, while tills go on selling,
// then once more for the lines they appended meanwhile; under the lock only the
// last moment's lines are left to read, so a till waits for the void no longer
// however long the journal has grown. "" when the line is one line on record,
// else the reason.
std::string lookLocked(long long seq, VoidLook* look, std::optional<ShopLock>* lock) {
    const std::string line = "journal line " + std::to_string(seq);
    JournalPlace place;
    for (int pass = 0; pass < 2; ++pass)
        if (std::string problem = readOn(seq, look, &place); !problem.empty()) return problem;
    for (int reads = 1;; ++reads) {
        lock->emplace();
        if (!(*lock)->held()) return "the shop is locked by another program";
        if (journalGoesOn(place) || reads == kReadsBeforeLock) break;
        lock->reset();
        if (std::string problem = readOn(seq, look, &place); !problem.empty()) return problem;
    }
    if (std::string problem = readOn(seq, look, &place); !problem.empty()) return problem;
    if (look->carriers == 0) return line + " does not exist";
    if (look->carriers > 1)
        return line + " is not one line: " + std::to_string(look->carriers) +
               " lines carry that number (edited by hand); check names them";
    return "";
}

}  // namespace

std::string voidJournalLine(long long seq, long long* voidSeq, bool* stockBack, bool* settled) {
    const std::string line = "journal line " + std::to_string(seq);
    VoidLook look;
    std::optional<ShopLock> lock;
    if (std::string problem = lookLocked(seq, &look, &lock); !problem.empty()) return problem;

    const JournalKind kind = look.kind;
    const std::string& isbn = look.isbn;
    const long quantity = look.quantity;
    const std::int64_t cents = look.cents;
    bool reached = look.reached;
    if (kind != JournalKind::sale && kind != JournalKind::returned)
        return line + (kind == JournalKind::import ? " is an " : " is a ") + journalKindName(kind) +
               ", not a sale or return";
    if (long long by = look.voidedBy(); by != 0) {
        // The void itself may have been cut off before the book: made again, it
        // settles that void, so the stock comes back once. The settle looks its
        // line up itself, the journal read whole before it takes the lock, so this
        // lock is let go first.
        lock.reset();
        long long settleSeq = 0;
        const std::string refusal = settleJournalLine(by, &settleSeq);
        if (refusal.empty()) {
            if (voidSeq) *voidSeq = settleSeq;
            if (settled) *settled = true;
            return "";
        }
        const bool reached = refusal.find("nothing to settle") != std::string::npos ||
                             refusal.find("already settled") != std::string::npos;
        return reached ? line + " is already void" : refusal;
    }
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

namespace {

// The stock a settle leaves: now moved as the cut line moved its stock, or, where
// the stock is no whole number, the line's stock after when the book still holds
// the one before. False when neither can be told.
bool settledStock(const VoidLook& look, const char* now, char* out) {
    double before, after, stock;
    if (readWholeNumber(look.before.c_str(), &before) &&
        readWholeNumber(look.after.c_str(), &after) && readWholeNumber(now, &stock)) {
        const double moved = stock + (after - before);
        if (moved != static_cast<long long>(moved)) return false;
        std::snprintf(out, kFieldSize, "%lld", static_cast<long long>(moved));
        return true;
    }
    if (!sameStockText(now, look.before)) return false;
    std::snprintf(out, kFieldSize, "%s", look.after.c_str());
    return true;
}

}  // namespace

std::string settleJournalLine(long long seq, long long* settleSeq) {
    const std::string line = "journal line " + std::to_string(seq);
    VoidLook look;
    std::optional<ShopLock> lock;
    if (std::string problem = lookLocked(seq, &look, &lock); !problem.empty()) return problem;
    if (look.kind == JournalKind::remove || look.kind == JournalKind::paid)
        return line + " is a " + journalKindName(look.kind) + ", which can't be settled";
    if (look.alreadyVoid())
        return line + " is void: its amount is off the takings, and its stock stays";
    if (look.settledBy != 0)
        return line + " is already settled (journal line " + std::to_string(look.settledBy) + ")";
    if (look.followed && look.reached) return line + " reached its book: nothing to settle";

    ChangeNote note;
    note.kind = JournalKind::settle;
    note.ref = seq;
    std::string refusal;
    const auto status = updateBookRecord(
        look.isbn.c_str(),
        [&](BookRecord& record, const StoredBook& stored) {
            if (!stored.exists) {
                refusal = look.isbn + " is no longer in the shop: make the change again";
                return UpdateAction::keep;
            }
            if (!look.followed && look.reachedBook(record)) {
                refusal = line + " reached its book: nothing to settle";
                return UpdateAction::keep;
            }
            char stock[kFieldSize];
            if (!settledStock(look, record.quantity, stock)) {
                refusal = look.isbn + ": stock \"" + record.quantity +
                          "\" can't be moved as the line moved it";
                return UpdateAction::keep;
            }
            std::memcpy(record.quantity, stock, kFieldSize);
            // Only the last line's name and price are the book's still; a later
            // line has written its own.
            if (!look.followed && journalKindPrices(look.kind)) {
                std::snprintf(record.name, kFieldSize, "%s", look.name.c_str());
                if (!look.price.empty())
                    std::snprintf(record.price, kFieldSize, "%s", look.price.c_str());
            }
            return UpdateAction::write;
        },
        &note);
    switch (status) {
        case UpdateStatus::written:
            if (settleSeq) *settleSeq = note.seq;
            return "";
        case UpdateStatus::unchanged: return refusal;
        case UpdateStatus::recordNotValid: return look.isbn + ": book record not valid";
        case UpdateStatus::invalidName: return look.isbn + " is not a valid book name";
        case UpdateStatus::writeFailed: break;
    }
    return "not settled: write failed";
}

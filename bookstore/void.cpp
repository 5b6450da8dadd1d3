// The void of a sale or return, under the shop lock, and the stock comparisons it
// rests on.
#include "void.h"

#include <cstdio>
#include <limits>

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

std::string voidJournalLine(long long seq, long long* voidSeq, bool* stockBack) {
    const std::string line = "journal line " + std::to_string(seq);
    ShopLock lock;
    if (!lock.held()) return "the shop is locked by another program";

    // Under the lock: no other void of the line can come between the look and
    // the change.
    bool found = false;
    bool alreadyVoid = false;
    JournalKind kind = JournalKind::save;
    std::string isbn;
    std::string till;
    std::string price;
    std::string before, after;
    long quantity = 0;
    std::int64_t cents = 0;
    long long sale = 0;
    bool followed = false;  // a later line of the same book tells whether it reached
    bool reached = true;
    const JournalRead state = readJournal(
        [&](const JournalLine& l) {
            if (found && !followed && l.isbn == isbn) {
                followed = true;
                reached = !changeDidNotReach(before, after, l.before);
            }
            if (l.seq == seq && !found) {
                found = true;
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
            if (l.kind == JournalKind::voided && l.ref == seq) alreadyVoid = true;
        },
        [](long long, const char*) {});
    switch (state) {
        case JournalRead::ok: break;
        case JournalRead::missing: return "the shop has no journal";
        case JournalRead::notRegular: return std::string(kJournalName) + " is not a regular file";
        case JournalRead::linked: return std::string(kJournalName) + " has a second hard link";
        case JournalRead::unreadable: return std::string(kJournalName) + " cannot be read";
    }
    if (!found) return line + " does not exist";
    if (kind != JournalKind::sale && kind != JournalKind::returned)
        return line + (kind == JournalKind::import ? " is an " : " is a ") + journalKindName(kind) +
               ", not a sale or return";
    if (alreadyVoid) return line + " is already void";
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
    note.sale = sale;
    // The void belongs to the drawer that took the sale's money.
    note.till = till;
    note.price = price;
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
            if (!followed) reached = !changeDidNotReach(before, after, record.quantity);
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

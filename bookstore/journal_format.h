// The shop journal's line format: ".tavora-journal" holds one tab-separated line
// for every change the suite makes to a book; its fields, kinds, and the writing
// and reading of one line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr const char* kJournalName = ".tavora-journal";

// seq, time, till, kind, isbn, quantity, price, amount, before, after, name, ref;
// then, on the lines of a customer sale and its payment only, sale and payment.
constexpr int kJournalFields = 12;
constexpr int kCustomerSaleFields = 14;

// A line longer than this is no journal line; the reader skips it, for this
// reason ("longer than 4096 bytes").
constexpr std::size_t kMaxJournalLine = 4096;
extern const std::string kLineTooLong;

// The highest line number an append goes on from: 15 digits, far beyond the lines
// of any shop, and far below the 18 the reader takes. A line edited by hand to a
// higher number is read, but the next line is numbered from the good lines.
constexpr long long kLargestLineNumber = 999999999999999LL;

enum class JournalKind {
    sale,           // copies sold at a till
    returned,       // copies brought back at a till (a sale of a negative quantity)
    save,           // a book saved in the update screen
    import,         // a book created or changed by the shop tool's import
    remove,         // a book taken out of the shop
    voided,         // a sale or return taken back; ref names its line
    delivery,       // copies received from a publisher (below zero: sent back)
    drawerFloat,    // a till's float: the cash put in its drawer at the start
    drawerCounted,  // the cash counted in a till's drawer at the end
    paid,           // a customer sale ended: how it was paid, its copies and total
    settle,         // a change cut off before its book, made to it at last; ref names its line
};
const char* journalKindName(JournalKind kind);  // "sale", "return", ..., "void"
bool journalKindFromName(std::string_view name, JournalKind* kind);
// Whether lines of the kind carry a quantity, a price and an amount that the
// takings sum (a payment's total sums lines that are counted already).
bool journalKindCounts(JournalKind kind);
// Whether lines of the kind carry a quantity: those that count, and deliveries,
// which carry the copies and no price or amount.
bool journalKindHasQuantity(JournalKind kind);
// Whether lines of the kind are changes of a book. A payment touches none, nor do
// a drawer's float and count: their ISBN, copies, price and stocks are empty, and
// their amount is the cash.
bool journalKindTouchesBook(JournalKind kind);
// Whether lines of the kind carry the book's price though they count nothing: a
// save, an import and a settle, so that a change of the price alone is on record.
bool journalKindPrices(JournalKind kind);

// How a customer sale was paid, as its payment line tells.
enum class JournalPayment { none, cash, card };
const char* journalPaymentName(JournalPayment payment);  // "cash", "card"; "" for none

// One line of the journal as read back. The views point into the reader's
// buffer and last only for the visit.
struct JournalLine {
    long long seq = 0;
    std::string_view time;  // UTC, "2026-12-25T14:03:09Z"
    std::string_view till;
    JournalKind kind = JournalKind::save;
    std::string_view isbn;
    long quantity = 0;        // for the kinds that count, and a delivery's copies
    std::string_view price;   // the unit price text as the book held it
    std::int64_t cents = 0;   // the amount to the cent
    std::string_view before;  // the stock text before the change ("" for a new book)
    std::string_view after;   // the stock text after it ("" for a removed book)
    std::string_view name;    // the name as stored ("|" for space)
    long long ref = 0;        // void: the line taken back; settle: the line made good
    long long sale = 0;       // the customer sale it belongs to (0: none, as in older lines)
    JournalPayment payment = JournalPayment::none;  // paid: how
};

// The till that this program's lines name: TAVORA_TILL when set and not empty,
// else the host name, as shownTill gives it.
std::string journalTill();

// A till's name as lines carry it: read as UTF-8 when it is valid UTF-8, else as
// Latin-1; each control character (C0, Delete and C1: tabs, line ends, the
// terminal's escapes) becomes "_", and it is cut to 49 bytes on a character's
// boundary, so a report never shows half a letter.
std::string shownTill(const std::string& name);

// The line's text, ending in "\n". Fields are written as given, less tabs and
// line ends (which would split the line), each turned into "_".
struct JournalFields {
    long long seq;
    std::string time;
    std::string till;
    JournalKind kind;
    std::string isbn;
    long quantity;
    std::string price;
    std::int64_t cents;
    std::string before;
    std::string after;
    std::string name;
    long long ref;
    long long sale = 0;
    JournalPayment payment = JournalPayment::none;
};
std::string formatJournalLine(const JournalFields& fields);

// Reads one line (without its "\n"). False, with the reason in *why, for text
// that is not a journal line.
bool parseJournalLine(std::string_view text, JournalLine* line, const char** why = nullptr);

// The time as a journal line writes it.
std::string journalTime(std::int64_t secondsSinceEpoch);

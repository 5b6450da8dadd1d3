// The shop journal ".tavora-journal": one tab-separated line for every change the
// suite makes to a book, appended under the shop lock before the change itself,
// and its reader for the reports, the check and the void.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

constexpr const char* kJournalName = ".tavora-journal";

// seq, time, till, kind, isbn, quantity, price, amount, before, after, name, ref;
// then, on the lines of a customer sale and its payment only, sale and payment.
constexpr int kJournalFields = 12;
constexpr int kCustomerSaleFields = 14;

// A line longer than this is no journal line; the reader skips it.
constexpr std::size_t kMaxJournalLine = 4096;

enum class JournalKind {
    sale,      // copies sold at a till
    returned,  // copies brought back at a till (a sale of a negative quantity)
    save,      // a book saved in the update screen
    import,    // a book created or changed by the shop tool's import
    remove,    // a book taken out of the shop
    voided,    // a sale or return taken back; ref names its line
    paid,      // a customer sale ended: how it was paid, its copies and total
};
const char* journalKindName(JournalKind kind);  // "sale", "return", ..., "void"
bool journalKindFromName(std::string_view name, JournalKind* kind);
// Whether lines of the kind carry a quantity, a price and an amount that the
// takings sum (a payment's total sums lines that are counted already).
bool journalKindCounts(JournalKind kind);

// How a customer sale was paid, as its payment line tells.
enum class JournalPayment { none, cash, card };
const char* journalPaymentName(JournalPayment payment);  // "cash", "card"; "" for none

// ChangeNote::sale of the first line of a customer sale: the sale is numbered by
// that line, so it takes the line's own number.
constexpr long long kStartsCustomerSale = -1;

// What a change puts on record besides the book's own fields, which the store
// takes from the record it reads and writes. The kind of a till's line follows
// its quantity's sign: a negative one is a return.
struct ChangeNote {
    JournalKind kind = JournalKind::save;
    long quantity = 0;       // sale, return, void: the copies sold (returns below zero)
    std::int64_t cents = 0;  // their amount, as the till showed it
    long long ref = 0;       // void: the line taken back
    long long sale = 0;      // the customer sale the line belongs to; 0 for none
    std::string till;        // empty: this till (journalTill())
    std::string price;       // empty: the book's price
    long long seq = 0;       // set by the store: the number of the line written
};

// One line of the journal as read back. The views point into the reader's
// buffer and last only for the visit.
struct JournalLine {
    long long seq = 0;
    std::string_view time;  // UTC, "2026-12-25T14:03:09Z"
    std::string_view till;
    JournalKind kind = JournalKind::save;
    std::string_view isbn;
    long quantity = 0;        // for the kinds that count
    std::string_view price;   // the unit price text as the book held it
    std::int64_t cents = 0;   // the amount to the cent
    std::string_view before;  // the stock text before the change ("" for a new book)
    std::string_view after;   // the stock text after it ("" for a removed book)
    std::string_view name;    // the name as stored ("|" for space)
    long long ref = 0;        // void: the line taken back
    long long sale = 0;       // the customer sale it belongs to (0: none, as in older lines)
    JournalPayment payment = JournalPayment::none;  // paid: how
};

// The till that this program's lines name: TAVORA_TILL when set and not empty,
// else the host name; tabs, line ends and other control bytes become "_", and it
// is cut to 49 bytes.
std::string journalTill();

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

enum class JournalRead {
    read,        // every line was visited (or reported as bad)
    missing,     // no journal: the shop has no recorded change yet
    notRegular,  // a link, a directory, a FIFO or the like: not read
    linked,      // a regular file with a second hard link: not read
    unreadable,  // it could not be opened or read to its end
};

// Reads the journal from its first line, visiting each journal line in order;
// every other line goes to bad with its line number (from 1) and the reason.
// Never follows a link or blocks on a FIFO; reads the file once.
JournalRead readJournal(const std::function<void(const JournalLine& line)>& visit,
                        const std::function<void(long long lineNumber, const char* why)>& bad);

// Whether two stock texts are the same stock: as numbers where both are ("7."
// and "7"), else byte for byte.
bool sameStockText(std::string_view a, std::string_view b);

// Whether a change from stock `before` to `after` did not reach a book that now
// holds `now` (the next line's stock before, or the book's stock): the stock is
// still the one before, and the change moved it.
bool changeDidNotReach(std::string_view before, std::string_view after, std::string_view now);

// Takes back sale or return `seq`: under the shop lock the book's stock as it
// is now gets the line's quantity back, and a void line referring to seq is
// appended first. A sale that did not reach its book (its till cut off between
// the line and the book) is taken off the takings only: the stock stays, and
// *stockBack is false. Returns "" when done, else the reason ("journal line 7
// is already void", "journal line 7 is a save, not a sale or return", ...).
std::string voidJournalLine(long long seq, long long* voidSeq = nullptr, bool* stockBack = nullptr);

// Ends customer sale `sale` (the number of its first line) with its payment line:
// how it was paid, its copies and its total, under the shop lock, synced. The
// sale's own lines are on record already; this line only says how it ended.
// False when the journal could not be written. *seq and *time: the line's number
// and time.
bool recordPayment(long long sale, JournalPayment payment, long copies, std::int64_t cents,
                   long long* seq = nullptr, std::string* time = nullptr);

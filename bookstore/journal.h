// The shop journal: the append of a change's lines under the shop lock, before the
// change itself, and the reader for the reports, the check and the void.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "journal_format.h"
#include "record.h"
#include "shopfile.h"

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

enum class JournalRead {
    ok,          // every line was visited (or reported as bad)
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
// The same from byte `from` (the end of an earlier read) to the journal's size as
// it is opened; *end gets where the next read goes on: after the last whole line.
// Line numbers count from the first line read. For a reader that looks again at
// what was added since, under the shop lock or not.
JournalRead readJournalFrom(off_t from, off_t* end,
                            const std::function<void(const JournalLine& line)>& visit,
                            const std::function<void(long long lineNumber, const char* why)>& bad);

// Ends customer sale `sale` (the number of its first line) with its payment line:
// how it was paid, its copies and its total, under the shop lock, synced. The
// sale's own lines are on record already; this line only says how it ended.
// False when the journal could not be written. *seq and *time: the line's number
// and time.
bool recordPayment(long long sale, JournalPayment payment, long copies, std::int64_t cents,
                   long long* seq = nullptr, std::string* time = nullptr);

// Where a read of the journal ended: the file and the offset after its last whole
// line, so that a later read takes only the lines appended since.
struct JournalPlace {
    shopfile::FileId file;
    off_t end = 0;
    bool fromStart = false;  // set when a later read had to begin again
};
// readJournalFrom *place (the start, for a place never read), leaving *place at
// the new end. A journal cut back or replaced since is read from its first line,
// and fromStart set. Line numbers given to bad count from where the read began.
JournalRead readJournalSince(JournalPlace* place,
                             const std::function<void(const JournalLine& line)>& visit,
                             const std::function<void(long long lineNumber, const char* why)>& bad);
// Whether a readJournalSince from *place now would read only lines appended since,
// not the journal again from its first line.
bool journalGoesOn(const JournalPlace& place);

// Puts a till's drawer on record, touching no book: its float (the cash put in at
// the start) or the cash counted at the end, in cents, for the till named. False
// when the journal could not be written (or the lock had); *seq gets the line.
bool recordDrawer(JournalKind kind, const std::string& till, std::int64_t cents,
                  long long* seq = nullptr);

namespace shopfile {

// The journal line of a change of the book: the kind and the sale's figures from
// the note (a plain save without one), price, name and stock from the records
// (before null for a new book, after null for a removed one).
JournalFields changeLine(const char* isbn, const ChangeNote* note, const BookRecord* before,
                         const BookRecord* after);
// Where an append put its lines: the journal's size before and after them.
struct JournalMark {
    off_t before = 0;
    off_t after = 0;
};
// Under the shop lock: numbers the lines on from the journal's last one, stamps
// them with the time, and appends them in one write, synced, creating the
// journal with the first change. False on any failure (the lock found lost
// included), the journal as it was. *mark: where the lines went, for
// withdrawJournal.
bool appendJournal(std::vector<JournalFields>* lines, JournalMark* mark = nullptr);
// Under the same hold of the lock, after the change the lines record failed:
// cuts the journal back to its size before them. Only the lines this append made
// are cut: a journal that grew past them (another program appended while this
// one's lock was lost) keeps them, and a line on standard error says so.
void withdrawJournal(const JournalMark& mark);

}  // namespace shopfile

// The void: a sale or return taken back, on record as a line of its own, and the
// rules that tell whether a change reached its book.
#pragma once

#include <string>
#include <string_view>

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
// *stockBack is false. A line void already whose void did not reach its book
// (the void cut off in turn) has that void settled instead: *settled is true and
// *voidSeq the settle line's number. Returns "" when done, else the reason
// ("journal line 7 is already void", "journal line 7 is a save, not a sale or
// return", ...).
std::string voidJournalLine(long long seq, long long* voidSeq = nullptr, bool* stockBack = nullptr,
                            bool* settled = nullptr);

// Settles line `seq`, a change on record that never reached its book (its program
// cut off between the line and the book): under the shop lock the book's stock
// moves as the line moved it, and when it is the book's last line a save's or an
// import's name and price are put in too; a settle line referring to seq is
// appended first. It counts no money: the line's own amount is on the takings.
// Returns "" when done (*settleSeq: the settle line's number), else the reason
// ("journal line 7 reached its book: nothing to settle", ...).
std::string settleJournalLine(long long seq, long long* settleSeq = nullptr);

// The save of a book from typed texts, as the update screen and the shop tool's
// import make it: the checks of typed texts, the merge with the stored record,
// and one locked write. It returns a status, which the screens turn into text.
#pragma once

#include "journal.h"
#include "record.h"
#include "store.h"

// Typed texts in file order: name, price, quantity, author, publisher, with
// spaces (not "|") in name, author and publisher.
constexpr int kTypedBookFields = kBookFields;

enum class SaveStatus {
    saved,              // "File saved!"
    invalidIsbn,        // "Not saved: invalid ISBN"
    textTooLong,        // "Not saved: text too long"
    invalidCharacters,  // "Not saved: invalid characters"
    priceNotValid,      // "Not saved: price not valid"
    quantityNotValid,   // "Not saved: quantity not valid"
    fillInEveryField,   // "Not saved: fill in every field"
    recordNotValid,     // "Not saved: book record not valid"
    writeFailed,        // "Not saved: write failed"
};
// The status as the update screen shows it.
const char* saveStatusText(SaveStatus status);

// Which stocks a save takes. The update screen's, none below zero; an import's
// also one below zero ("-3.": copies sold that were never counted in), so that
// every shop an export wrote comes back as it was.
enum class StockRule { noneBelowZero, belowZeroToo };

// Creates the book, listing it in the index, or replaces the fields typed here
// (an empty text keeps the stored field), as one locked read-modify-write after
// the checks of typed texts. With keepEqualNumbers a typed price or quantity of
// the stored number's value ("13.5" over "13.50") keeps the stored text. Returns
// saved or the first reason it was not saved. The journal names the change by
// kind (an import's saves are "import").
SaveStatus saveTypedBook(const char* isbn, const char* const typed[kTypedBookFields],
                         bool keepEqualNumbers = false, JournalKind kind = JournalKind::save,
                         StockRule stocks = StockRule::noneBelowZero);

// saveTypedBook, but with same given a book whose five fields the texts leave as
// they are is not written (nor put on record): saved, with *same set.
SaveStatus saveTypedBookUnlessSame(const char* isbn, const char* const typed[kTypedBookFields],
                                   bool keepEqualNumbers, JournalKind kind, bool* same,
                                   StockRule stocks = StockRule::noneBelowZero);

// The first reason why typed texts cannot be saved, or saved when there is none.
// An empty price or quantity is no reason here: it keeps the stored field of an
// existing book, and a new book is refused for it once the record is read.
SaveStatus typedBookRefusal(const char* isbn, const char* const typed[kTypedBookFields],
                            StockRule stocks = StockRule::noneBelowZero);

// The save's change of a record read from its file (exists: the file held a token);
// keepEqualNumbers as for saveTypedBook.
UpdateAction mergeTypedBook(BookRecord& record, bool exists,
                            const char* const typed[kTypedBookFields],
                            bool keepEqualNumbers = false);

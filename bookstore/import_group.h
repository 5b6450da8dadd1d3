// The import's saves in groups: many books read, merged and written aside at once,
// then renamed into place under one hold of the shop lock.
#pragma once

#include <cstddef>
#include <string>

#include "save.h"

struct TypedBook {
    std::string isbn;
    std::string typed[kTypedBookFields];  // as for saveTypedBook
};
enum class SaveOutcome { created, changed, unchanged, refused };
struct SaveResult {
    SaveOutcome outcome;
    SaveStatus status;  // saveTypedBook's status; saved when not refused
};

// Saves books in order, each exactly as saveTypedBook with keepEqualNumbers and
// the import's StockRule::belowZeroToo would (a spreadsheet's "13.5" leaves a
// stored "13.50" alone; an exported "-3." comes back), as one group: each
// book is read, merged and its new file written aside, then one sync of the file
// system; then under the shop lock the group's new ISBNs are appended to the
// index in one write, each book still as it was read is renamed into place (one
// that changed meanwhile is saved again as a single save), and the directory is
// synced. Stops after maxMillis of work or before an ISBN the group already
// holds; returns how many books it took (at least one), or 0 when the import's
// lock or the shop lock could not be had within the lock's wait, in which case
// nothing was written and no result filled. With write false nothing
// is written (and no lock taken) and the results say what would happen, a second
// book of one ISBN seeing what the first would leave.
size_t saveTypedBooks(const TypedBook* books, size_t count, bool write, int maxMillis,
                      SaveResult* results);

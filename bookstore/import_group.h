// The import's saves in groups: many books read, merged and written aside at once,
// then renamed into place under one hold of the shop lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "save.h"
#include "sortaside.h"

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
// synced. A group whose files can't be trusted (the import's lock lost, or the
// sync refused) is saved book by book instead, each a single save with a hold of
// the lock of its own. Stops after maxMillis of work or before an ISBN the group
// already holds; returns how many books it took (at least one), or 0 when the
// import's lock or the shop lock could not be had within the lock's wait, in
// which case nothing was written and no result filled. With write false nothing
// is written (and no lock taken) and the results say what would happen, a second
// book of one ISBN seeing what the first would leave; given a DryRunMemory, that
// holds over the calls of one dry run.
class DryRunMemory;
size_t saveTypedBooks(const TypedBook* books, size_t count, bool write, int maxMillis,
                      SaveResult* results, DryRunMemory* memory = nullptr);

// What the earlier groups of a dry run would leave, for the later ones: kept only
// for an ISBN that comes again, from its row until its last row. A first look
// over every ISBN of the run, in the order the books will be given (mark), is
// sorted aside (in a temporary file, a run of fixed size at a time) into which
// rows are followed by another of their ISBN, so that the memory grows neither
// with the rows nor with the ISBNs, only with those given again further on.
class DryRunMemory {
public:
    DryRunMemory();
    void mark(const std::string& isbn);
    // Whether the next book's ISBN (in the order marked) comes again after it;
    // true when that is not known.
    bool comesAgain();
    std::unordered_map<std::string, std::pair<BookRecord, int>> wouldHold;

private:
    // A book as marked: its ISBN's hash and its place, sorted by both.
    struct Mark {
        std::uint64_t hash, place;
        bool operator<(const Mark& other) const {
            return hash != other.hash ? hash < other.hash : place < other.place;
        }
    };
    void sortMarks();
    std::unique_ptr<SortAside<Mark>> marks_;
    std::unique_ptr<SortAside<std::uint64_t>> again_;  // the places followed by their ISBN
    std::uint64_t marked_ = 0;
    std::uint64_t asked_ = 0;
    std::uint64_t nextAgain_ = 0;
    bool moreAgain_ = false;
    bool sorted_ = false;
};

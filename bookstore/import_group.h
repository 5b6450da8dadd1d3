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

#include "record.h"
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
// holds over the calls of one dry run (each book given once, in the order marked),
// and the dry run stops before the book that finds the memory lost (then it may
// take none).
class DryRunMemory;
size_t saveTypedBooks(const TypedBook* books, size_t count, bool write, int maxMillis,
                      SaveResult* results, DryRunMemory* memory = nullptr);

// What the earlier rows of a dry run would leave, for the later rows of their
// ISBN, in a fixed memory however many rows come again and however far apart. A
// first look over every ISBN of the run, in the order the books will be given
// (mark), is sorted aside (in a temporary file, a run of fixed size at a time),
// which tells each row the place of its ISBN's next row; what a row would leave
// then waits in a queue held the same way, under that place, until that row
// comes. Where the next row is not known (a temporary file of the marks or links
// failed, or a row past those marked), what the row leaves is kept in memory by
// its ISBN instead. When the queue's file can't be read back what waited in it is
// lost, and lost() says so: the rows from then on can't be judged.
class DryRunMemory {
public:
    // heldBooks: how many of the books the rows leave are held before they are
    // put aside (about 5 MiB of them: TAVORA_DRY_RUN_HELD_BOOKS when set to fewer);
    // markRunItems: how many marks are sorted at a time.
    explicit DryRunMemory(size_t heldBooks = dryRunHeldBooks(),
                          size_t markRunItems = size_t{1} << 19);
    static size_t dryRunHeldBooks();
    void mark(const std::string& isbn);

    // The next row, in the order marked: true, with what the earlier rows of its
    // ISBN would leave it, when there are such rows.
    bool startRow(const std::string& isbn, BookRecord* record, int* fields);
    // What this row would leave its ISBN, when it would change it.
    void leave(const BookRecord& record, int fields);
    // Done with the row: what its ISBN holds goes on to its next row.
    void endRow();

    // Whether what earlier rows would leave was lost, and why: the errno of the
    // read that failed, or 0 when the queue's file was found cut short.
    bool lost() const { return queue_.failed(); }
    int lostError() const { return queue_.readError(); }

    // How many runs what the rows leave was put aside in (only for tests to see).
    size_t runsPutAside() const { return queue_.runsPutAside(); }

private:
    // A row as marked: its ISBN packed, or by name when it can't be.
    struct Mark {
        std::uint64_t key, place;
        bool operator<(const Mark& other) const {
            return key != other.key ? key < other.key : place < other.place;
        }
    };
    struct NamedMark {
        char name[kFieldSize];
        std::uint64_t place;
        bool operator<(const NamedMark& other) const;
    };
    // A row and its ISBN's next row.
    struct Link {
        std::uint64_t place, next;
        bool operator<(const Link& other) const { return place < other.place; }
    };
    // What a row leaves, waiting for the row at place.
    struct Left {
        std::uint64_t place;
        int fields;
        char isbn[kFieldSize];
        BookRecord record;
        bool operator<(const Left& other) const { return place < other.place; }
    };
    void cutFromEnvironment();
    void sortMarks();
    void linkRow(std::uint64_t place, std::uint64_t next);

    std::unique_ptr<SortAside<Mark>> marks_;
    std::unique_ptr<SortAside<NamedMark>> named_;
    std::unique_ptr<SortAside<Link>> links_;  // null when the links are not known
    QueueAside<Left> queue_;
    std::unordered_map<std::string, std::pair<BookRecord, int>> unknown_;
    std::uint64_t marked_ = 0;
    std::uint64_t asked_ = 0;
    Link nextLink_{0, 0};
    bool moreLinks_ = false;
    bool sorted_ = false;

    // The row between startRow and endRow.
    std::string isbn_;
    std::uint64_t place_ = 0;
    std::uint64_t next_ = 0;
    bool known_ = false;  // whether the next row of its ISBN is known
    bool hasNext_ = false;
    bool holds_ = false;  // whether held_ is what its ISBN would hold after it
    BookRecord held_{};
    int heldFields_ = 0;
};

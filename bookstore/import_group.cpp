// The import's group: the books prepared aside without the shop lock, then
// confirmed, put on record, listed and renamed into place under it.
#include "import_group.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "index.h"
#include "journal.h"
#include "listed.h"
#include "lockfile.h"
#include "survey.h"
#include "tempfile.h"

using namespace shopfile;

namespace {

// A group's book between its preparation and its confirmation under the lock.
struct Prepared {
    size_t book;
    BookRecord seen;  // the record the merge was made from
    int seenFields;
    BookRecord merged;
    Temporary temp;  // its new file, waiting under its group name (none: name empty)
};

// ---------------------------------------------------------------- the listed ISBNs

// Whether the index lists the group's ISBNs, as the last group read it. An
// import's groups follow each other within one process, and between them only
// an append by another program changes the index; reading 100,000 entries again
// for every group would cost more than the group's own writes. Kept per process
// because the groups of one import share it.
ListedLookup listedIndex;

// The lookup made current for the group's ISBNs: what the index gained since it
// was last read is read, and all of it only when it was written anew.
ListedLookup& listedNow(const TypedBook* books, const std::vector<Prepared>& prepared) {
    std::vector<std::string> isbns;
    isbns.reserve(prepared.size());
    for (const Prepared& p : prepared) isbns.push_back(books[p.book].isbn);
    listedIndex.refresh(isbns);
    return listedIndex;
}

// ---------------------------------------------------------------- the first pass

const SaveResult kWriteFailed{SaveOutcome::refused, SaveStatus::writeFailed};

struct TypedTexts {
    const char* texts[kTypedBookFields];
    explicit TypedTexts(const TypedBook& book) {
        for (int f = 0; f < kTypedBookFields; ++f) texts[f] = book.typed[f].c_str();
    }
};

// A text's zero byte would end it there, and the rest would be lost.
bool holdsZeroByte(const TypedBook& book) {
    return std::any_of(std::begin(book.typed), std::end(book.typed),
                       [](const std::string& t) { return t.find('\0') != std::string::npos; }) ||
           book.isbn.find('\0') != std::string::npos;
}

// Reads and merges one book as a save would, and (writing) puts its new file
// aside under its group name; a dry run's row starts from what its earlier rows
// would leave, when earlier (p->seen holds it then). *result says what the save makes of it; true
// when the book goes on to the locked pass.
bool prepareBook(const TypedBook& book, bool write, DryRunMemory* dryRun, bool earlier, Prepared* p,
                 SaveResult* result) {
    const TypedTexts typed(book);
    if (holdsZeroByte(book)) {
        *result = {SaveOutcome::refused, SaveStatus::invalidCharacters};
        return false;
    }
    const SaveStatus refusal =
        typedBookRefusal(book.isbn.c_str(), typed.texts, StockRule::belowZeroToo);
    if (refusal != SaveStatus::saved) {
        *result = {SaveOutcome::refused, refusal};
        return false;
    }
    FileState state = FileState::ok;
    bool whole = true;
    if (!earlier) state = inspectBookFile(book.isbn.c_str(), &p->seen, &p->seenFields, &whole);
    // Only a regular file with this one name is replaced, as by a single save.
    struct stat old;
    bool replacing = false;
    if (state == FileState::notRegular || state == FileState::linked ||
        state == FileState::unreadable ||
        (write && !replaceable(book.isbn.c_str(), &old, &replacing) && replacing)) {
        *result = kWriteFailed;
        return false;
    }
    // Saved from what was read, a cut field or a sixth token would be lost.
    if (!whole) {
        *result = {SaveOutcome::refused, SaveStatus::recordNotValid};
        return false;
    }
    p->merged = p->seen;
    const UpdateAction action = mergeTypedBook(p->merged, p->seenFields > 0, typed.texts, true);
    if (action == UpdateAction::keep) {
        *result = {SaveOutcome::refused, SaveStatus::fillInEveryField};
        return false;
    }
    SaveOutcome outcome = SaveOutcome::changed;
    if (action == UpdateAction::writeAndIndex)
        outcome = SaveOutcome::created;
    else if (p->seenFields == kTypedBookFields && sameFields(p->seen, p->merged))
        outcome = SaveOutcome::unchanged;
    *result = {outcome, SaveStatus::saved};
    if (write && outcome != SaveOutcome::unchanged) {
        char line[kBookLineSize];
        const size_t size = formatBookLine(p->merged, line);
        if (!writeTemporary(&p->temp, groupTemporaryName(book.isbn.c_str()), line, size,
                            replacing ? &old : nullptr, false)) {
            *result = kWriteFailed;
            return false;
        }
    }
    if (dryRun != nullptr) dryRun->leave(p->merged, kTypedBookFields);
    return true;
}

// ---------------------------------------------------------------- under the lock

// Whether the name holds the very file the group read (or still nothing), the
// same record, whole: then the rename replaces only a record it has seen.
bool unchangedSince(const TypedBook& book, const Prepared& p, int* nowFields) {
    BookRecord now;
    bool nowWhole = true;
    FileId nowFile;
    const FileState state = inspectFile(book.isbn.c_str(), &now, nowFields, &nowWhole, &nowFile);
    return (state == FileState::ok || state == FileState::missing) && nowWhole &&
           stillHolds(book.isbn.c_str(), nowFile) && *nowFields == p.seenFields &&
           sameFields(now, p.seen);
}

// A book that changed since it was read (a sale) is saved again, alone, from what
// it holds now; a row that changes nothing of it now is neither written nor put
// on record.
SaveResult saveAlone(const TypedBook& book, int nowFields) {
    const TypedTexts typed(book);
    bool same = false;
    const SaveStatus status = saveTypedBookUnlessSame(
        book.isbn.c_str(), typed.texts, true, JournalKind::import, &same, StockRule::belowZeroToo);
    if (status != SaveStatus::saved) return {SaveOutcome::refused, status};
    if (same) return {SaveOutcome::unchanged, status};
    return {nowFields > 0 ? SaveOutcome::changed : SaveOutcome::created, status};
}

// The renames of the group, on record first and listed next, as for a single save:
// a crash before the renames leaves lines whose books did not change, which the
// check names, and entries whose books read empty, never a book the index does
// not list. False when the lines or the entries could not be written.
bool recordAndList(const TypedBook* books, const std::vector<const Prepared*>& renames,
                   const std::string& newEntries) {
    std::vector<JournalFields> lines;
    ChangeNote note;
    note.kind = JournalKind::import;
    for (const Prepared* p : renames)
        lines.push_back(changeLine(books[p->book].isbn.c_str(), &note,
                                   p->seenFields > 0 ? &p->seen : nullptr, &p->merged));
    JournalMark journalMark;
    if (!appendJournal(&lines, &journalMark)) return false;
    // A lock lost since the append may have let other changes in: nothing more is
    // written.
    if ((newEntries.empty() || appendIndexEntries(newEntries.data(), newEntries.size())) &&
        ShopLock::stillHeld())
        return true;
    withdrawJournal(journalMark);
    return false;
}

// Under the shop lock: each book still as it was read gets its new file by a
// rename; one that changed meanwhile is saved alone. The group's files reached
// the disk.
void commitGroup(const TypedBook* books, const std::vector<Prepared>& prepared,
                 SaveResult* results) {
    ListedLookup& listed = listedNow(books, prepared);
    std::vector<const Prepared*> renames;
    std::string newEntries;
    bool unsure = false;  // a single save failed, perhaps after listing its book
    for (const Prepared& p : prepared) {
        const TypedBook& book = books[p.book];
        int nowFields = 0;
        if (!unchangedSince(book, p, &nowFields)) {
            abandonTemporary(p.temp);
            results[p.book] = saveAlone(book, nowFields);
            if (results[p.book].status == SaveStatus::saved) listed.add(book.isbn);
            unsure = unsure || results[p.book].status == SaveStatus::writeFailed;
            continue;
        }
        if (results[p.book].outcome == SaveOutcome::created && !listed.lists(book.isbn)) {
            newEntries += book.isbn + ' ';
            listed.add(book.isbn);
        }
        if (!p.temp.name.empty()) renames.push_back(&p);
    }

    const bool ok = recordAndList(books, renames, newEntries);
    // Under the lock the index changed only by this group's appends, which the set
    // holds, so the file is remembered as it is now and the next group reads it
    // no more. After a failed append whether any of it landed is not known: it is
    // read again next time.
    if (!ok || unsure)
        listed.forget();
    else
        listed.remember();
    for (const Prepared* p : renames) {
        if (!ok) {
            abandonTemporary(p->temp);
            results[p->book] = kWriteFailed;
        } else if (!commitTemporary(p->temp, books[p->book].isbn.c_str())) {
            results[p->book] = kWriteFailed;
        }
    }
    if (!renames.empty() && !syncDirectory())
        for (const Prepared* p : renames) results[p->book] = kWriteFailed;
}

// A group whose files can't be trusted has each book saved alone, each in a hold
// of the shop lock of its own: the single save of a new book looks the index
// through for it, and one hold for the group would last as long as all their
// looks. Returns how many books were taken: those before the first whose lock
// could not be had.
size_t saveEachAlone(const TypedBook* books, const std::vector<Prepared>& prepared, size_t taken,
                     SaveResult* results) {
    for (const Prepared& p : prepared) abandonTemporary(p.temp);
    // The saves append to the index between holds, as any other program may.
    listedIndex.forget();
    for (const Prepared& p : prepared) {
        const TypedBook& book = books[p.book];
        ShopLock lock;
        if (!lock.held()) return p.book;
        BookRecord now;
        int nowFields = 0;
        bool whole = true;
        inspectBookFile(book.isbn.c_str(), &now, &nowFields, &whole);
        results[p.book] = saveAlone(book, nowFields);
    }
    return taken;
}

}  // namespace

size_t DryRunMemory::dryRunHeldBooks() {
    return countFromEnvironment("TAVORA_DRY_RUN_HELD_BOOKS", size_t{1} << 14);
}

DryRunMemory::DryRunMemory(size_t heldBooks, size_t markRunItems)
    : marks_(std::make_unique<SortAside<Mark>>(markRunItems)),
      named_(std::make_unique<SortAside<NamedMark>>(
          std::max<size_t>(markRunItems * sizeof(Mark) / sizeof(NamedMark), 2))),
      links_(std::make_unique<SortAside<Link>>(markRunItems)),
      queue_(heldBooks) {
    cutFromEnvironment();
}

// For tests of a temporary file that can't be read back: TAVORA_DRY_RUN_CUT_READ
// set to FILE:N (FILE one of marks, named, links, queue) has that file found cut
// where its Nth read begins.
void DryRunMemory::cutFromEnvironment() {
    const char* set = std::getenv("TAVORA_DRY_RUN_CUT_READ");
    const char* colon = set != nullptr ? std::strchr(set, ':') : nullptr;
    if (colon == nullptr) return;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(colon + 1, &end, 10);
    if (*end != '\0' || n == 0) return;
    const std::string file(set, colon);
    if (file == "marks") marks_->cutAtRead(n);
    if (file == "named") named_->cutAtRead(n);
    if (file == "links") links_->cutAtRead(n);
    if (file == "queue") queue_.cutAtRead(n);
}

bool DryRunMemory::NamedMark::operator<(const NamedMark& other) const {
    const int order = std::strcmp(name, other.name);
    return order != 0 ? order < 0 : place < other.place;
}

namespace {

// Whether a name can stand whole in a field: its rows are the only ones that
// may leave a book.
bool fitsField(const std::string& isbn) {
    return isbn.size() < static_cast<size_t>(kFieldSize) && isbn.find('\0') == std::string::npos;
}

}  // namespace

void DryRunMemory::mark(const std::string& isbn) {
    const std::uint64_t place = marked_++;
    std::uint64_t key;
    if (packIsbnName(isbn.c_str(), isbn.size(), &key)) {
        marks_->add({key, place});
    } else if (fitsField(isbn)) {
        NamedMark named{};
        std::memcpy(named.name, isbn.c_str(), isbn.size() + 1);
        named.place = place;
        named_->add(named);
    }
    // A longer name, or one with a zero byte, names no book: its rows are
    // refused and leave nothing.
}

void DryRunMemory::sortMarks() {
    sorted_ = true;
    // In the sorted order, each mark but the last of its name is followed by the
    // next row of that name.
    Mark mark;
    for (bool have = marks_->next(&mark); have;) {
        Mark following;
        have = marks_->next(&following);
        if (have && following.key == mark.key) links_->add({mark.place, following.place});
        mark = following;
    }
    NamedMark named;
    for (bool have = named_->next(&named); have;) {
        NamedMark following;
        have = named_->next(&following);
        if (have && std::strcmp(following.name, named.name) == 0)
            links_->add({named.place, following.place});
        named = following;
    }
    const bool failed = marks_->failed() || named_->failed();
    marks_.reset();
    named_.reset();
    if (failed) {
        // Not known: every row's ISBN is kept.
        links_.reset();
        return;
    }
    moreLinks_ = links_->next(&nextLink_);
}

bool DryRunMemory::startRow(const std::string& isbn, BookRecord* record, int* fields) {
    if (!sorted_) sortMarks();
    isbn_ = isbn;
    place_ = asked_++;
    known_ = links_ != nullptr && !links_->failed() && place_ < marked_;
    if (known_) {
        while (moreLinks_ && nextLink_.place < place_) moreLinks_ = links_->next(&nextLink_);
        known_ = !links_->failed();
    }
    hasNext_ = known_ && moreLinks_ && nextLink_.place == place_;
    next_ = nextLink_.next;
    holds_ = false;
    // What waits for this row, checked to be of its ISBN: a CSV that changed
    // between the reads gives its rows in other places.
    Left left;
    while (queue_.top(&left) && left.place <= place_) {
        queue_.pop();
        if (left.place == place_ && fitsField(isbn) && std::strcmp(left.isbn, isbn.c_str()) == 0) {
            held_ = left.record;
            heldFields_ = left.fields;
            holds_ = true;
        }
    }
    if (!holds_) {
        const auto kept = unknown_.find(isbn);
        if (kept != unknown_.end()) {
            std::tie(held_, heldFields_) = kept->second;
            holds_ = true;
        }
    }
    if (holds_) {
        *record = held_;
        *fields = heldFields_;
    }
    return holds_;
}

void DryRunMemory::leave(const BookRecord& record, int fields) {
    held_ = record;
    heldFields_ = fields;
    holds_ = true;
}

void DryRunMemory::endRow() {
    if (!holds_) return;
    if (!known_) {
        unknown_[isbn_] = {held_, heldFields_};
    } else if (hasNext_ && fitsField(isbn_)) {
        Left left{};
        left.place = next_;
        left.fields = heldFields_;
        std::memcpy(left.isbn, isbn_.c_str(), isbn_.size() + 1);
        left.record = held_;
        queue_.push(left);
    }
    // Its last row: what it would leave is needed no more.
    holds_ = false;
}

size_t saveTypedBooks(const TypedBook* books, size_t count, bool write, int maxMillis,
                      SaveResult* results, DryRunMemory* memory) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();

    // First, without the shop lock: each book is read and merged as a save would,
    // and its new file written aside. The files then reach the disk with one sync
    // of the file system, while tills go on selling. An import that can't have
    // its lock within the wait stops here, writing nothing.
    std::unique_ptr<ImportLock> importLock;
    if (write) {
        importLock = std::make_unique<ImportLock>();
        if (importLock->opened() && !importLock->held()) return 0;
    }
    std::vector<Prepared> prepared;
    std::unordered_set<std::string> seen;
    // A dry run writes nothing, so a second row of one ISBN sees the first
    // one's result here instead.
    std::optional<DryRunMemory> ownMemory;
    DryRunMemory* dryRun = nullptr;
    if (!write) dryRun = memory != nullptr ? memory : &ownMemory.emplace();
    size_t n = 0;
    for (; n < count; ++n) {
        if (n > 0 && Clock::now() - start >= std::chrono::milliseconds(maxMillis)) break;
        // A second row of one ISBN must see the first one written.
        if (write && !seen.insert(books[n].isbn).second) break;
        Prepared p{n, {}, 0, {}, {}};
        const bool earlier =
            dryRun != nullptr && dryRun->startRow(books[n].isbn, &p.seen, &p.seenFields);
        // This row, or a later one, would be judged without what its ISBN's earlier
        // rows leave.
        if (dryRun != nullptr && dryRun->lost()) break;
        if (prepareBook(books[n], write, dryRun, earlier, &p, &results[n])) prepared.push_back(p);
        if (dryRun != nullptr) dryRun->endRow();
    }
    if (!write) return n;
    // A group whose import lock was lost (its file removed or replaced while it was
    // held) may share its files' names with another import's: each book is saved alone.
    if (!importLock->held() || !syncFileSystem() || !importLock->stillHeld())
        return saveEachAlone(books, prepared, n, results);

    // The index is read before the lock, while tills go on selling; under it, it is
    // read again only when another program changed it meanwhile.
    listedNow(books, prepared);
    // Then, under the lock. Without it nothing is written.
    ShopLock lock;
    if (!lock.held()) {
        for (const Prepared& p : prepared) abandonTemporary(p.temp);
        return 0;
    }
    commitGroup(books, prepared, results);
    return n;
}

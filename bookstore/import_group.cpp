// The import's group: the books prepared aside without the shop lock, then
// confirmed, put on record, listed and renamed into place under it.
#include "import_group.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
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

// What a dry run's earlier rows of an ISBN would leave: a second row sees it.
using WouldHold = std::unordered_map<std::string, std::pair<BookRecord, int>>;

// Reads and merges one book as a save would, and (writing) puts its new file
// aside under its group name. *result says what the save makes of it; true when
// the book goes on to the locked pass.
bool prepareBook(const TypedBook& book, bool write, WouldHold& wouldHold, bool comesAgain,
                 Prepared* p, SaveResult* result) {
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
    auto earlier = wouldHold.find(book.isbn);
    FileState state = FileState::ok;
    bool whole = true;
    if (earlier != wouldHold.end())
        std::tie(p->seen, p->seenFields) = earlier->second;
    else
        state = inspectBookFile(book.isbn.c_str(), &p->seen, &p->seenFields, &whole);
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
    if (!write && comesAgain) wouldHold[book.isbn] = {p->merged, kTypedBookFields};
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

DryRunMemory::DryRunMemory()
    : marks_(std::make_unique<SortAside<Mark>>(size_t{1} << 19)),
      again_(std::make_unique<SortAside<std::uint64_t>>(size_t{1} << 20)) {}

void DryRunMemory::mark(const std::string& isbn) {
    marks_->add({std::hash<std::string>{}(isbn), marked_++});
}

void DryRunMemory::sortMarks() {
    sorted_ = true;
    // In hash order, each mark but the last of its hash is followed by its ISBN
    // (two ISBNs of one 64-bit hash only keep a book more).
    Mark mark;
    bool have = marks_->next(&mark);
    while (have) {
        Mark following;
        have = marks_->next(&following);
        if (have && following.hash == mark.hash) again_->add(mark.place);
        mark = following;
    }
    const bool failed = marks_->failed();
    marks_.reset();
    if (failed) {
        // Not known: every book is kept.
        again_.reset();
        return;
    }
    moreAgain_ = again_->next(&nextAgain_);
}

bool DryRunMemory::comesAgain() {
    if (!sorted_) sortMarks();
    const std::uint64_t place = asked_++;
    if (again_ == nullptr || again_->failed() || place >= marked_) return true;
    while (moreAgain_ && nextAgain_ < place) moreAgain_ = again_->next(&nextAgain_);
    return moreAgain_ && nextAgain_ == place;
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
    WouldHold ownWouldHold;
    WouldHold& wouldHold = memory != nullptr ? memory->wouldHold : ownWouldHold;
    size_t n = 0;
    for (; n < count; ++n) {
        if (n > 0 && Clock::now() - start >= std::chrono::milliseconds(maxMillis)) break;
        // A second row of one ISBN must see the first one written.
        if (write && !seen.insert(books[n].isbn).second) break;
        Prepared p{n, {}, 0, {}, {}};
        const bool comesAgain = write || memory == nullptr || memory->comesAgain();
        if (prepareBook(books[n], write, wouldHold, comesAgain, &p, &results[n]))
            prepared.push_back(p);
        // Its last row: what it would leave is needed no more.
        if (!write && !comesAgain) wouldHold.erase(books[n].isbn);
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

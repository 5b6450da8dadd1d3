// Store operations for tools that look after a whole shop: the directory listing,
// the index and book files read as they are, removal of a book, and saves in groups.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bookstore.h"
#include "shopfile.h"

using namespace shopfile;

namespace {

constexpr const char* kIndexTemp = ".index.txt.tmp";

const BookField kFileOrder[kTypedBookFields] = {BookField::name, BookField::price,
                                                BookField::quantity, BookField::author,
                                                BookField::publisher};

// Opens a file of the shop for reading as it is: no file is created, a link is
// not followed, and anything but a regular file is refused.
FileState openExisting(const char* name, Descriptor* file, struct stat* opened = nullptr) {
    *file = Descriptor(openShopFile(name, O_RDONLY, false, nullptr, opened));
    if (file->valid()) return FileState::read;
    if (errno == ENOENT) return FileState::missing;
    // A link (not followed) or anything but a regular file.
    return errno == ELOOP || errno == EINVAL ? FileState::notRegular : FileState::unreadable;
}

// The hidden name a book's new file is written under before it is renamed.
std::string tempNameOf(const std::string& isbn) { return "." + isbn + ".tmp"; }

// Writes bytes to a fresh hidden file (a leftover of that name is removed first:
// the caller holds the lock that keeps others from writing it). With sync set the
// file is synced before it is closed; with old given it takes that file's owner
// and mode.
bool writeFresh(const char* name, const std::string& bytes, bool sync,
                const struct stat* old = nullptr) {
    if (::unlink(name) != 0 && errno != ENOENT) return false;
    Descriptor file(createExclusive(name, 0666));
    if (!file.valid()) return false;
    bool ok = !old || takeOwnerAndMode(file.get(), *old);
    ok = ok && writeAll(file.get(), bytes.data(), bytes.size());
    ok = ok && (!sync || ::fsync(file.get()) == 0);
    ok = file.close() && ok;
    if (!ok) ::unlink(name);
    return ok;
}

std::string bookLine(const BookRecord& record) {
    std::string line;
    for (BookField field : kFileOrder) {
        line += bookField(record, field);
        line += ' ';
    }
    line.back() = '\n';
    return line;
}

bool sameFields(const BookRecord& a, const BookRecord& b) {
    return std::all_of(std::begin(kFileOrder), std::end(kFileOrder), [&](BookField f) {
        return std::strcmp(bookField(a, f), bookField(b, f)) == 0;
    });
}

// One sync of the file system that holds the shop: every file written aside
// reaches the disk before any of them is renamed into place.
bool syncFileSystem() {
    Descriptor dir(openRetrying(".", O_RDONLY | O_DIRECTORY));
    return dir.valid() && ::syncfs(dir.get()) == 0;
}

}  // namespace

bool listShopEntries(std::vector<ShopEntry>* entries) {
    entries->clear();
    DIR* dir = ::opendir(".");
    if (dir == nullptr) return false;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        struct stat st;
        EntryKind kind = EntryKind::other;
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISREG(st.st_mode))
                kind = EntryKind::regular;
            else if (S_ISDIR(st.st_mode))
                kind = EntryKind::directory;
            else if (S_ISLNK(st.st_mode))
                kind = EntryKind::symlink;
        }
        entries->push_back({entry->d_name, kind});
    }
    ::closedir(dir);
    std::sort(entries->begin(), entries->end(),
              [](const ShopEntry& a, const ShopEntry& b) { return a.name < b.name; });
    return true;
}

namespace {

// inspectBookFile, and with id given the file it read, for a save that replaces it.
FileState inspectFile(const char* isbn, BookRecord* record, int* tokens, bool* whole, FileId* id) {
    std::memset(record, 0, sizeof *record);
    *tokens = 0;
    if (whole) *whole = true;
    if (id) *id = FileId{};
    if (!isValidBookName(isbn)) return FileState::unreadable;
    Descriptor file;
    struct stat opened;
    FileState state = openExisting(isbn, &file, &opened);
    if (state != FileState::read) return state;
    if (id) *id = {true, opened.st_dev, opened.st_ino};
    RecordTokens read;
    // Only a caller that asks whether the record is whole pays for the read that
    // finds the end of the file.
    if (!readRecordTokens(file.get(), record, &read, whole != nullptr, opened.st_size))
        return FileState::unreadable;
    *tokens = read.tokens;
    if (whole) *whole = read.whole;
    return FileState::read;
}

}  // namespace

FileState inspectBookFile(const char* isbn, BookRecord* record, int* tokens, bool* whole) {
    return inspectFile(isbn, record, tokens, whole, nullptr);
}

FileState readIndexTokens(std::vector<IndexToken>* tokens, bool* endsWithSeparator) {
    tokens->clear();
    *endsWithSeparator = true;
    Descriptor file;
    FileState state = openExisting(kIndexName, &file);
    if (state != FileState::read) return state;
    IndexReader reader(file.release());
    char entry[kFieldSize];
    while (size_t length = readToken(reader.source, entry))
        tokens->push_back({entry, length > kMaxToken});
    *endsWithSeparator = reader.endsWithSpace();
    return reader.source.failed ? FileState::unreadable : FileState::read;
}

namespace {

// Copies the index to `out` without the ISBN's entries, every other byte kept as
// it was; an entry's one following separator goes with it. Read and written in
// pieces of the reader's buffer, so the index is never held whole. *listed tells
// whether an entry was left out.
class IndexWithout {
public:
    IndexWithout(const std::string& isbn, int out) : isbn_(isbn), out_(out) {}

    bool copy(IndexReader& in, bool* listed) {
        ByteSource& src = in.source;
        while (src.pos < src.len || src.fill()) {
            for (; src.pos < src.len; ++src.pos) take(src.buf[src.pos]);
            if (!flushFull()) return false;
        }
        if (src.failed) return false;
        if (inToken_ && !passing_ && token_ == isbn_)
            listed_ = true;
        else
            pending_ += token_;
        *listed = listed_;
        return flush();
    }

private:
    void take(char c) {
        if (isSpace(static_cast<unsigned char>(c))) {
            const bool match = inToken_ && !passing_ && token_ == isbn_;
            if (inToken_ && !match) pending_ += token_;
            inToken_ = passing_ = false;
            token_.clear();
            if (match)
                listed_ = true;  // and its separator is dropped
            else
                pending_ += c;
            return;
        }
        inToken_ = true;
        if (passing_) {
            pending_ += c;
            return;
        }
        token_ += c;
        // Longer than the ISBN: no match, and nothing more to hold back.
        if (token_.size() > isbn_.size()) {
            pending_ += token_;
            token_.clear();
            passing_ = true;
        }
    }
    bool flushFull() { return pending_.size() < kFlushAt || flush(); }
    bool flush() {
        bool ok = writeAll(out_, pending_.data(), pending_.size());
        pending_.clear();
        return ok;
    }

    static constexpr size_t kFlushAt = 64 * 1024;
    const std::string& isbn_;
    int out_;
    std::string token_;    // the token being read, while it could still be the ISBN
    std::string pending_;  // bytes kept, not yet written
    bool inToken_ = false;
    bool passing_ = false;  // inside a token longer than the ISBN
    bool listed_ = false;
};

// The shop without the ISBN's index entries: the index's bytes less them go to
// its temporary file with the old index's owner and mode, which is renamed over
// it when it still holds the file read. *listed tells whether it listed the ISBN;
// when it did not, nothing is renamed.
bool rewriteIndexWithout(const std::string& isbn, IndexReader& index, bool* listed) {
    struct stat old;
    if (::fstat(index.file.get(), &old) != 0) return false;
    const FileId read = idOf(index.file.get());
    // The leftover of a killed remove, or anything planted under the name, goes:
    // the new file is made exclusively, and nothing of that name is written through.
    if (::unlink(kIndexTemp) != 0 && errno != ENOENT) return false;
    Descriptor temp(createExclusive(kIndexTemp, 0666));
    if (!temp.valid()) return false;
    IndexWithout without(isbn, temp.get());
    const bool copied = takeOwnerAndMode(temp.get(), old) && without.copy(index, listed);
    if (copied && !*listed) {
        ::unlink(kIndexTemp);
        return true;
    }
    bool ok = copied && ::fsync(temp.get()) == 0;
    ok = temp.close() && ok;
    ok = ok && stillHolds(kIndexName, read) && ::rename(kIndexTemp, kIndexName) == 0;
    if (!ok) ::unlink(kIndexTemp);
    return ok;
}

}  // namespace

RemoveStatus removeBook(const char* isbn) {
    if (!isValidBookName(isbn)) return RemoveStatus::invalidName;
    ShopLock lock;
    if (!lock.held()) return RemoveStatus::failed;

    Descriptor indexFile;
    FileState indexState = openExisting(kIndexName, &indexFile);
    if (indexState != FileState::read && indexState != FileState::missing)
        return RemoveStatus::failed;

    struct stat st;
    bool hasFile = ::fstatat(AT_FDCWD, isbn, &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (hasFile && !S_ISREG(st.st_mode)) return RemoveStatus::failed;
    // The book's hidden temporary file, left by a remove or a save that was cut
    // off; under the lock no save is writing it.
    const std::string wanted = isbn;
    const std::string temp = tempNameOf(wanted);
    struct stat tempSt;
    const bool leftover = ::lstat(temp.c_str(), &tempSt) == 0 && !S_ISDIR(tempSt.st_mode);

    // On record first: a remove cut off after the line leaves the book in place
    // and a line that the check names. A remove that changes nothing after all
    // takes its line back.
    // A book that can't be read as one (a second hard link, say) is still
    // removed, on record without its stock and name.
    BookRecord old{};
    int fields = 0;
    const bool seen = hasFile && inspectBookFile(isbn, &old, &fields) == FileState::read;
    ChangeNote note;
    note.kind = JournalKind::remove;
    std::vector<JournalFields> line{changeLine(isbn, &note, seen ? &old : nullptr, nullptr)};
    off_t journalSize = 0;
    if (!appendJournal(&line, &journalSize)) return RemoveStatus::failed;

    // The book goes aside first, so that a crash at any point never leaves a book
    // file the index no longer lists; the next remove of it deletes it.
    if (hasFile) {
        ::unlink(temp.c_str());
        if (::rename(isbn, temp.c_str()) != 0) {
            withdrawJournal(journalSize);
            return RemoveStatus::failed;
        }
    }
    bool listed = false;
    if (indexState == FileState::read) {
        IndexReader index(indexFile.release());
        if (!rewriteIndexWithout(wanted, index, &listed)) {
            if (!hasFile || ::rename(temp.c_str(), isbn) == 0) withdrawJournal(journalSize);
            return RemoveStatus::failed;
        }
        if (listed) syncDirectoryOrSay(kIndexName);
    }
    if (!listed && !hasFile && !leftover) {
        withdrawJournal(journalSize);
        return RemoveStatus::unknown;
    }
    // Out of the index, the book is removed; a file that stays behind under its
    // hidden name is told, and the next remove of the ISBN deletes it.
    if ((hasFile || leftover) && ::unlink(temp.c_str()) != 0)
        std::fprintf(stderr, "%s: removed, but its old record is left in %s: %s\n", isbn,
                     temp.c_str(), std::strerror(errno));
    else if (hasFile || leftover)
        syncDirectoryOrSay(isbn);
    return RemoveStatus::removed;
}

namespace {

// A group's book between its preparation and its confirmation under the lock.
struct Prepared {
    size_t book;
    BookRecord seen;  // the record the merge was made from
    int seenFields;
    BookRecord merged;
    bool hasTemp;  // its new file waits under its group name
};

bool sameState(const BookRecord& a, int aFields, const BookRecord& b, int bFields) {
    return aFields == bFields && sameFields(a, b);
}

// The ISBNs the index lists, as the last group read them. An import's groups
// follow each other within one process, and between them only an append by
// another program changes the index; reading 100,000 entries again for every
// group would cost more than the group's own writes. Kept per process because
// the groups of one import share it; a changed file (another inode, size or
// time) is read again whole.
struct ListedIndex {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    std::unordered_set<std::string> listed;
};
ListedIndex listedIndex;

bool sameIndexFile(const struct stat& st) {
    return listedIndex.known && st.st_dev == listedIndex.device && st.st_ino == listedIndex.inode &&
           st.st_size == listedIndex.size && st.st_mtim.tv_sec == listedIndex.modified.tv_sec &&
           st.st_mtim.tv_nsec == listedIndex.modified.tv_nsec;
}

void rememberIndexFile() {
    struct stat st;
    listedIndex.known = ::lstat(kIndexName, &st) == 0;
    if (!listedIndex.known) return;
    listedIndex.device = st.st_dev;
    listedIndex.inode = st.st_ino;
    listedIndex.size = st.st_size;
    listedIndex.modified = st.st_mtim;
}

// Called under the lock: the listed ISBNs, read again only when the file changed.
std::unordered_set<std::string>& listedNow() {
    struct stat st;
    if (::lstat(kIndexName, &st) == 0 && sameIndexFile(st)) return listedIndex.listed;
    std::vector<IndexToken> tokens;
    bool endsWithSeparator;
    readIndexTokens(&tokens, &endsWithSeparator);
    listedIndex.listed.clear();
    for (const IndexToken& token : tokens)
        if (!token.tooLong) listedIndex.listed.insert(token.text);
    rememberIndexFile();
    return listedIndex.listed;
}

// Imports take this lock (tills never do) for the whole of a group, so that two
// imports never write one group file at once.
constexpr const char* kGroupLockName = ".tavora-import.lock";

// Waits for it no longer than for the shop lock: another import holds it for a
// group's few hundred milliseconds, and a hand that keeps it must not hang every
// import. False only when another program kept it for all that time; a lock file
// that can't be opened leaves *file closed, and each book is then saved alone.
bool takeGroupLock(Descriptor* file) {
    // Like the shop lock, it may belong to another user; a read-only descriptor
    // takes an flock just as well.
    int fd = openShopFile(kGroupLockName, O_RDWR, true);
    if (fd < 0) fd = openShopFile(kGroupLockName, O_RDONLY, false);
    *file = Descriptor(fd);
    if (!file->valid() || lockWithin(file->get(), kLockWaitMillis)) return true;
    file->close();
    return false;
}

// The name a group's new book file is written under before the lock is taken.
// It holds a space, which no book name holds, so it is never the single save's
// temporary file of any book.
std::string groupTempOf(const std::string& isbn) { return "." + isbn + " group.tmp"; }

}  // namespace

size_t saveTypedBooks(const TypedBook* books, size_t count, bool write, int maxMillis,
                      SaveResult* results) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const SaveResult failed{SaveOutcome::refused, "Not saved: write failed"};
    auto typedOf = [](const TypedBook& book, const char* typed[kTypedBookFields]) {
        for (int f = 0; f < kTypedBookFields; ++f) typed[f] = book.typed[f].c_str();
    };

    // First, without the shop lock: each book is read and merged as a save would,
    // and its new file written aside. The files then reach the disk with one sync
    // of the file system, while tills go on selling.
    // An import that can't have its lock within the wait stops here, writing nothing.
    Descriptor groupLock;
    if (write && !takeGroupLock(&groupLock)) return 0;
    std::vector<Prepared> prepared;
    std::unordered_set<std::string> seen;
    // A dry run writes nothing, so a second row of one ISBN sees the first
    // one's result here instead.
    std::unordered_map<std::string, std::pair<BookRecord, int>> wouldHold;
    size_t n = 0;
    for (; n < count; ++n) {
        if (n > 0 && Clock::now() - start >= std::chrono::milliseconds(maxMillis)) break;
        const TypedBook& book = books[n];
        // A second row of one ISBN must see the first one written.
        if (write && !seen.insert(book.isbn).second) break;
        const char* typed[kTypedBookFields];
        typedOf(book, typed);
        SaveResult& result = results[n];
        // A text's zero byte would end it there, and the rest would be lost.
        const bool zeroByte =
            std::any_of(std::begin(book.typed), std::end(book.typed),
                        [](const std::string& t) { return t.find('\0') != std::string::npos; }) ||
            book.isbn.find('\0') != std::string::npos;
        if (zeroByte) {
            result = {SaveOutcome::refused, "Not saved: invalid characters"};
            continue;
        }
        if (const char* refusal = typedBookRefusal(book.isbn.c_str(), typed)) {
            result = {SaveOutcome::refused, refusal};
            continue;
        }
        Prepared p{n, {}, 0, {}, false};
        auto earlier = wouldHold.find(book.isbn);
        FileState state = FileState::read;
        bool whole = true;
        if (earlier != wouldHold.end())
            std::tie(p.seen, p.seenFields) = earlier->second;
        else
            state = inspectBookFile(book.isbn.c_str(), &p.seen, &p.seenFields, &whole);
        // Only a regular file with this one name is replaced, as by a single save.
        struct stat old;
        const bool replacing = write && ::lstat(book.isbn.c_str(), &old) == 0;
        if (state == FileState::notRegular || state == FileState::unreadable ||
            (replacing && (!S_ISREG(old.st_mode) || old.st_nlink != 1))) {
            result = failed;
            continue;
        }
        // Saved from what was read, a cut field or a sixth token would be lost.
        if (!whole) {
            result = {SaveOutcome::refused, "Not saved: book record not valid"};
            continue;
        }
        p.merged = p.seen;
        UpdateAction action = mergeTypedBook(p.merged, p.seenFields > 0, typed, true);
        if (action == UpdateAction::keep) {
            result = {SaveOutcome::refused, "Not saved: fill in every field"};
            continue;
        }
        SaveOutcome outcome = SaveOutcome::changed;
        if (action == UpdateAction::writeAndIndex)
            outcome = SaveOutcome::created;
        else if (p.seenFields == kTypedBookFields && sameFields(p.seen, p.merged))
            outcome = SaveOutcome::unchanged;
        result = {outcome, "File saved!"};
        if (write && outcome != SaveOutcome::unchanged) {
            if (!writeFresh(groupTempOf(book.isbn).c_str(), bookLine(p.merged), false,
                            replacing ? &old : nullptr)) {
                result = failed;
                continue;
            }
            p.hasTemp = true;
        }
        if (!write) wouldHold[book.isbn] = {p.merged, kTypedBookFields};
        prepared.push_back(p);
    }
    if (!write) return n;
    bool synced = groupLock.valid() && syncFileSystem();

    // Then, under the lock: each book still as it was read gets its new file by
    // a rename; one that changed meanwhile (a sale) is saved again from what it
    // holds now, as a single save. Without the lock nothing is written, and the
    // index is not read.
    ShopLock lock;
    if (!lock.held()) {
        for (const Prepared& p : prepared)
            if (p.hasTemp) ::unlink(groupTempOf(books[p.book].isbn).c_str());
        return 0;
    }
    std::unordered_set<std::string>& listed = listedNow();

    std::vector<const Prepared*> renames;
    std::string newEntries;
    bool singleSaves = false;
    for (const Prepared& p : prepared) {
        const TypedBook& book = books[p.book];
        const std::string temp = groupTempOf(book.isbn);
        BookRecord now;
        int nowFields;
        bool nowWhole = true;
        FileId nowFile;
        FileState state = inspectFile(book.isbn.c_str(), &now, &nowFields, &nowWhole, &nowFile);
        // The name must hold the very file just read (or still nothing), so the
        // rename replaces only a record it has seen.
        const bool unchangedSince = (state == FileState::read || state == FileState::missing) &&
                                    nowWhole && stillHolds(book.isbn.c_str(), nowFile) &&
                                    sameState(now, nowFields, p.seen, p.seenFields);
        if (!synced || !unchangedSince) {
            if (p.hasTemp) ::unlink(temp.c_str());
            const char* typed[kTypedBookFields];
            typedOf(book, typed);
            const char* status = saveTypedBook(book.isbn.c_str(), typed, true, JournalKind::import);
            const bool saved = std::strcmp(status, "File saved!") == 0;
            results[p.book] = {!saved          ? SaveOutcome::refused
                               : nowFields > 0 ? SaveOutcome::changed
                                               : SaveOutcome::created,
                               status};
            if (saved) listed.insert(book.isbn);
            singleSaves = true;
            continue;
        }
        if (results[p.book].outcome == SaveOutcome::created && listed.count(book.isbn) == 0) {
            newEntries += book.isbn + ' ';
            listed.insert(book.isbn);
        }
        if (p.hasTemp) renames.push_back(&p);
    }

    // On record first, one line a book in one append: a crash before the renames
    // leaves lines whose books did not change, which the check names.
    std::vector<JournalFields> lines;
    ChangeNote note;
    note.kind = JournalKind::import;
    for (const Prepared* p : renames)
        lines.push_back(changeLine(books[p->book].isbn.c_str(), &note,
                                   p->seenFields > 0 ? &p->seen : nullptr, &p->merged));
    off_t journalSize = 0;
    bool ok = appendJournal(&lines, &journalSize);
    // Listed next, as for a single save: a crash before the renames leaves an
    // entry whose book reads empty, never a book the index does not list.
    const bool onRecord = ok;
    ok = ok && (newEntries.empty() || appendIndexEntries(newEntries.data(), newEntries.size()));
    if (onRecord && !ok) withdrawJournal(journalSize);
    // After a failed append whether any of it landed is not known, and a single
    // save's append is not in the file's remembered state: read it again next time.
    if (!ok || singleSaves)
        listedIndex.known = false;
    else if (!newEntries.empty())
        rememberIndexFile();
    for (const Prepared* p : renames) {
        const std::string temp = groupTempOf(books[p->book].isbn);
        if (!ok || ::rename(temp.c_str(), books[p->book].isbn.c_str()) != 0) {
            ::unlink(temp.c_str());
            results[p->book] = failed;
        }
    }
    if (!renames.empty() && !syncDirectory())
        for (const Prepared* p : renames) results[p->book] = failed;
    return n;
}

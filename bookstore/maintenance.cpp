// Store operations for tools that look after a whole shop: the directory listing,
// the index and book files read as they are, removal of a book, and saves in groups.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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
FileState openExisting(const char* name, Descriptor* file) {
    *file = Descriptor(openShopFile(name, O_RDONLY, false));
    if (file->valid()) return FileState::read;
    if (errno == ENOENT) return FileState::missing;
    // A link (not followed) or anything but a regular file.
    return errno == ELOOP || errno == EINVAL ? FileState::notRegular : FileState::unreadable;
}

FileState readIndexBytes(std::string* bytes) {
    bytes->clear();
    Descriptor file;
    FileState state = openExisting(kIndexName, &file);
    if (state != FileState::read) return state;
    char buf[64 * 1024];
    for (;;) {
        ssize_t n = ::read(file.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return FileState::unreadable;
        if (n == 0) return FileState::read;
        bytes->append(buf, static_cast<size_t>(n));
    }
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

FileState inspectBookFile(const char* isbn, BookRecord* record, int* tokens, bool* whole) {
    std::memset(record, 0, sizeof *record);
    *tokens = 0;
    if (whole) *whole = true;
    if (!isValidBookName(isbn)) return FileState::unreadable;
    Descriptor file;
    FileState state = openExisting(isbn, &file);
    if (state != FileState::read) return state;
    RecordTokens read;
    // Only a caller that asks whether the record is whole pays for the read that
    // finds the end of the file.
    if (!readRecordTokens(file.get(), record, &read, whole != nullptr))
        return FileState::unreadable;
    *tokens = read.tokens;
    if (whole) *whole = read.whole;
    return FileState::read;
}

FileState readIndexTokens(std::vector<IndexToken>* tokens, bool* endsWithSeparator) {
    tokens->clear();
    std::string bytes;
    FileState state = readIndexBytes(&bytes);
    *endsWithSeparator = bytes.empty() || isSpace(static_cast<unsigned char>(bytes.back()));
    size_t i = 0;
    while (i < bytes.size()) {
        while (i < bytes.size() && isSpace(static_cast<unsigned char>(bytes[i]))) ++i;
        size_t start = i;
        while (i < bytes.size() && !isSpace(static_cast<unsigned char>(bytes[i]))) ++i;
        if (i > start) {
            size_t length = i - start;
            tokens->push_back({bytes.substr(start, std::min<size_t>(length, kFieldSize - 1)),
                               length > kFieldSize - 1});
        }
    }
    return state;
}

RemoveStatus removeBook(const char* isbn) {
    if (!isValidBookName(isbn)) return RemoveStatus::invalidName;
    ShopLock lock;
    if (!lock.held()) return RemoveStatus::failed;

    std::string index;
    FileState indexState = readIndexBytes(&index);
    if (indexState != FileState::read && indexState != FileState::missing)
        return RemoveStatus::failed;
    // The index without the ISBN's entries, every other byte kept as it was; an
    // entry's one following separator goes with it.
    const std::string wanted = isbn;
    std::string kept;
    bool listed = false;
    size_t i = 0;
    while (i < index.size()) {
        size_t start = i;
        while (i < index.size() && !isSpace(static_cast<unsigned char>(index[i]))) ++i;
        if (i > start && index.compare(start, i - start, wanted) == 0) {
            listed = true;
            if (i < index.size()) ++i;
            continue;
        }
        if (i == start) ++i;  // a separator
        kept.append(index, start, i - start);
    }

    struct stat st;
    bool hasFile = ::fstatat(AT_FDCWD, isbn, &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!listed && !hasFile) return RemoveStatus::unknown;
    if (hasFile && !S_ISREG(st.st_mode)) return RemoveStatus::failed;

    // On record first: a remove cut off after the line leaves the book in place
    // and a line that the check names.
    BookRecord old{};
    int fields = 0;
    if (hasFile && inspectBookFile(isbn, &old, &fields) != FileState::read)
        return RemoveStatus::failed;
    ChangeNote note;
    note.kind = JournalKind::remove;
    std::vector<JournalFields> line{changeLine(isbn, &note, hasFile ? &old : nullptr, nullptr)};
    off_t journalSize = 0;
    if (!appendJournal(&line, &journalSize)) return RemoveStatus::failed;

    // The book goes aside first, so that a crash at any point never leaves a book
    // file the index no longer lists; a hidden leftover is reused by the next write.
    const std::string temp = tempNameOf(wanted);
    if (hasFile) {
        ::unlink(temp.c_str());
        if (::rename(isbn, temp.c_str()) != 0) {
            withdrawJournal(journalSize);
            return RemoveStatus::failed;
        }
    }
    if (listed) {
        if (!writeFresh(kIndexTemp, kept, true) || ::rename(kIndexTemp, kIndexName) != 0) {
            ::unlink(kIndexTemp);
            if (hasFile && ::rename(temp.c_str(), isbn) == 0) withdrawJournal(journalSize);
            return RemoveStatus::failed;
        }
        if (!syncDirectory()) return RemoveStatus::failed;
    }
    if (hasFile && ::unlink(temp.c_str()) != 0) return RemoveStatus::failed;
    return syncDirectory() ? RemoveStatus::removed : RemoveStatus::failed;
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

bool takeGroupLock(Descriptor* file) {
    *file = Descriptor(openShopFile(kGroupLockName, O_RDWR, true));
    if (!file->valid()) return false;
    int rc;
    do rc = ::flock(file->get(), LOCK_EX);
    while (rc < 0 && errno == EINTR);
    if (rc != 0) file->close();
    return rc == 0;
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
    Descriptor groupLock;
    if (write) takeGroupLock(&groupLock);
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
    // holds now, as a single save.
    ShopLock lock;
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
        FileState state = inspectBookFile(book.isbn.c_str(), &now, &nowFields, &nowWhole);
        struct stat st;
        const bool present = ::lstat(book.isbn.c_str(), &st) == 0;
        const bool unchangedSince = (state == FileState::read || state == FileState::missing) &&
                                    nowWhole &&
                                    (!present || (S_ISREG(st.st_mode) && st.st_nlink == 1)) &&
                                    sameState(now, nowFields, p.seen, p.seenFields);
        if (!lock.held() || !synced || !unchangedSince) {
            if (p.hasTemp) ::unlink(temp.c_str());
            if (!lock.held()) {
                results[p.book] = failed;
                continue;
            }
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

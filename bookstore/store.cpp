// The book record files: tokenised reads, atomic writes, index appends, the
// locked read-modify-write, and the index walk.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bookstore.h"
#include "readahead.h"
#include "shopfile.h"

using namespace shopfile;

namespace {

void clearRecord(BookRecord* record) { std::memset(record, 0, sizeof *record); }

// What a read of a book file found besides its fields.
struct RecordRead : RecordTokens {
    bool missing = false;  // no file of that name
    FileId file;           // the file read, for a write that replaces it
};

// Reads a book file already checked by name: up to its fifth token, never more
// than kBookReadLimit bytes (a longer token is cut and the record not whole).
// Returns false (record empty) when it can't be opened or read. With checkWhole
// set, it also looks past the fifth token for a sixth.
bool readRecordFile(const char* isbn, BookRecord* record, bool create, RecordRead* read,
                    bool checkWhole = false) {
    clearRecord(record);
    *read = RecordRead{};
    struct stat opened;
    Descriptor file(openShopFile(isbn, O_RDONLY, create, nullptr, &opened));
    read->missing = !file.valid() && errno == ENOENT;
    if (!file.valid()) return false;
    read->file = {true, opened.st_dev, opened.st_ino};
    return readRecordTokens(file.get(), record, read, checkWhole, opened.st_size);
}

// The book's own hidden temporary file: one fixed name per book, so a crash
// leaves at most one leftover, which the next write removes. The leading "."
// keeps it from passing for a book.
void temporaryName(const char* isbn, char temp[kFieldSize + 8]) {
    temp[0] = '.';
    size_t n = strnlen(isbn, kMaxToken);
    std::memcpy(temp + 1, isbn, n);
    std::memcpy(temp + 1 + n, ".tmp", 5);
}

// Writes the book line to the book's own hidden temporary file, synced, to be
// renamed over the book file by commitRecordFile, so that a reader, or the file
// after a crash, holds the old line or the new one and never a part of either.
// With `read` given, the name must still hold the file read (or still nothing),
// so that a file put in its place since is never replaced by a record it did not
// hold. Called under the shop lock.
bool prepareRecordFile(const char* isbn, const BookRecord& record, char temp[kFieldSize + 8],
                       const FileId* read = nullptr) {
    const char* fields[] = {record.name, record.price, record.quantity, record.author,
                            record.publisher};
    char line[5 * kFieldSize];
    size_t size = 0;
    for (const char* field : fields) {
        size_t n = strnlen(field, kMaxToken);
        std::memcpy(line + size, field, n);
        size += n;
        line[size++] = ' ';
    }
    line[size - 1] = '\n';

    // Only a regular file with this one name is replaced: a rename would turn a
    // symbolic link or a second hard link into a book of its own, leaving the
    // other name with the old record.
    struct stat old;
    const bool replacing = ::lstat(isbn, &old) == 0;
    if (!replacing && errno != ENOENT) return false;
    if (replacing && (!S_ISREG(old.st_mode) || old.st_nlink != 1)) return false;
    if (read && !stillHolds(isbn, *read)) return false;

    // Whatever holds the temporary name, a leftover or a planted link, FIFO or
    // hard link, is removed, and the new file made exclusively: nothing of that
    // name is ever written through.
    temporaryName(isbn, temp);
    if (::unlink(temp) != 0 && errno != ENOENT) return false;
    Descriptor file(createExclusive(temp, 0666));
    if (!file.valid()) return false;
    bool ok = !replacing || takeOwnerAndMode(file.get(), old);
    ok = ok && writeAll(file.get(), line, size) && ::fsync(file.get()) == 0;
    ok = file.close() && ok;
    if (!ok) ::unlink(temp);
    return ok;
}

// Renames the prepared file into place.
bool commitRecordFile(const char* isbn, const char* temp) {
    if (::rename(temp, isbn) != 0) {
        ::unlink(temp);
        return false;
    }
    // The book is written once the rename is done; a directory that refuses
    // its sync leaves the rename to the file system's own time.
    syncDirectoryOrSay(isbn);
    return true;
}

bool writeRecordFile(const char* isbn, const BookRecord& record) {
    char temp[kFieldSize + 8];
    return prepareRecordFile(isbn, record, temp) && commitRecordFile(isbn, temp);
}

// Appends "ISBN " in one write, beginning with a space when the index's last
// byte is not whitespace (as an editor that trims trailing blanks leaves it).
// A short write is cut back off, so no half entry is left for the next one to
// join. Called under the shop lock, which keeps the length read here the end.
bool appendIndexEntry(const char* isbn) {
    char entry[kFieldSize + 1];
    size_t n = strnlen(isbn, kMaxToken);
    std::memcpy(entry, isbn, n);
    entry[n] = ' ';
    return appendIndexEntries(entry, n + 1);
}

}  // namespace

namespace shopfile {

// Gives the new file the old one's owner and group, where this program may (root
// may; an owner may keep a group it belongs to), then its permission bits, so a
// sale changes nothing about who can read the book. A change of owner can clear
// bits, hence the order.
bool takeOwnerAndMode(int fd, const struct stat& old) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        // Not permitted: the file stays the writer's, with the old bits.
    }
    return ::fchmod(fd, old.st_mode & 0777) == 0;
}

void syncDirectoryOrSay(const char* written) {
    if (!syncDirectory())
        std::fprintf(stderr, "%s: written, but the shop directory could not be synced: %s\n",
                     written, std::strerror(errno));
}

// The entries, each followed by its separator, appended in one write; an index
// whose last entry lacks its separator gets one first.
bool appendIndexEntries(const char* entries, size_t size) {
    bool created = false;
    Descriptor index(openShopFile(kIndexName, O_RDWR | O_APPEND, true, &created));
    if (!index.valid()) return false;
    struct stat st;
    if (::fstat(index.get(), &st) != 0) return false;

    std::string text;
    if (st.st_size > 0) {
        char last;
        if (::pread(index.get(), &last, 1, st.st_size - 1) != 1) return false;
        if (!isSpace(static_cast<unsigned char>(last))) text += ' ';
    }
    text.append(entries, size);

    // One write on an O_APPEND descriptor: concurrent appends never interleave.
    ssize_t written;
    do written = ::write(index.get(), text.data(), text.size());
    while (written < 0 && errno == EINTR);
    if (written != static_cast<ssize_t>(text.size())) {
        if (written > 0 && ::ftruncate(index.get(), st.st_size) != 0)
            std::fprintf(stderr, "index.txt: a half-written entry could not be removed\n");
        return false;
    }
    bool ok = ::fsync(index.get()) == 0;
    ok = index.close() && ok;
    if (ok && created) syncDirectoryOrSay(kIndexName);
    return ok;
}

}  // namespace shopfile

// ---------------------------------------------------------------- records

char* bookField(BookRecord& record, BookField field) {
    switch (field) {
        case BookField::name: return record.name;
        case BookField::price: return record.price;
        case BookField::quantity: return record.quantity;
        case BookField::author: return record.author;
        case BookField::publisher: return record.publisher;
    }
    return record.name;
}

const char* bookField(const BookRecord& record, BookField field) {
    return bookField(const_cast<BookRecord&>(record), field);
}

// ---------------------------------------------------------------- names

bool isValidBookName(const char* isbn) {
    if (isbn == nullptr) return false;
    size_t length = strnlen(isbn, kFieldSize);
    if (length == 0 || length > kMaxToken) return false;
    // A leading "." rules out "." and "..", and keeps the store's own hidden
    // lock and temporary files out of reach.
    if (isbn[0] == '.') return false;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(isbn[i]);
        if (c <= ' ' || c == 127 || c == '/') return false;
    }
    // In any letter case: a file system that ignores case would fold "INDEX.TXT"
    // onto the index.
    return strcasecmp(isbn, kIndexName) != 0;
}

// ---------------------------------------------------------------- book files

bool readBookRecord(const char* isbn, BookRecord* record, bool create) {
    clearRecord(record);
    if (!isValidBookName(isbn)) return false;
    RecordRead read;
    return readRecordFile(isbn, record, create, &read);
}

bool writeBookRecord(const char* isbn, const BookRecord& record) {
    if (!isValidBookName(isbn)) return false;
    // Two writers of one book share its temporary file; the lock keeps them apart.
    ShopLock lock;
    return lock.held() && writeRecordFile(isbn, record);
}

bool appendToIndex(const char* isbn) {
    if (!isValidBookName(isbn)) return false;
    // O_APPEND alone is not atomic on NFS.
    ShopLock lock;
    return lock.held() && appendIndexEntry(isbn);
}

// ---------------------------------------------------------------- the index

namespace {

IndexReader* openIndexFile(bool create) {
    int fd = openForReading(kIndexName, create);
    return fd < 0 ? nullptr : new IndexReader(fd);
}

// The next index entry that can name a book file; entries longer than a field
// and entries failing the name check are passed over.
bool readBookEntry(IndexReader* reader, char entry[kFieldSize]) {
    for (;;) {
        size_t length = readToken(reader->source, entry);
        if (length == 0) return false;
        if (length <= kMaxToken && isValidBookName(entry)) return true;
    }
}

}  // namespace

IndexReader* openIndex() { return openIndexFile(true); }

bool readIndexEntry(IndexReader* reader, char entry[kFieldSize]) {
    return reader != nullptr && readToken(reader->source, entry) > 0;
}

void closeIndex(IndexReader* reader) { delete reader; }

bool indexLists(const char* isbn) {
    if (!isValidBookName(isbn)) return false;
    IndexReader* reader = openIndexFile(false);
    if (reader == nullptr) return false;
    char entry[kFieldSize];
    bool listed = false;
    while (!listed && readBookEntry(reader, entry)) listed = std::strcmp(entry, isbn) == 0;
    closeIndex(reader);
    return listed;
}

bool findBookByField(BookField field, const char* key, char isbn[kFieldSize], BookRecord* record,
                     WalkReads reads) {
    // A token is 1 to 49 bytes, so an empty or longer key matches nothing; the
    // walk still runs, with its usual effect of creating missing listed files.
    size_t keyLength = key == nullptr ? 0 : strnlen(key, kFieldSize);
    bool keyCanMatch = keyLength > 0 && keyLength <= kMaxToken;

    IndexReader* reader = openIndex();
    if (reader == nullptr) return false;
    char entry[kFieldSize];
    BookRecord candidate;
    bool found = false;
    {
        // Readers ahead only read. Each entry is still decided here, in index
        // order: a book they could not read (missing, say) is read now, as if
        // nothing had been read ahead, and created when missing.
        prefetch::Books books([reader](char* next) { return readBookEntry(reader, next); },
                              reads == WalkReads::ahead ? prefetch::poolSize() : 0);
        bool readAhead;
        while (!found && books.next(entry, &candidate, &readAhead)) {
            RecordRead read;
            if (!readAhead && !readRecordFile(entry, &candidate, true, &read)) continue;
            // An empty field was not supplied by the file and equals no key.
            found = keyCanMatch && std::strcmp(bookField(candidate, field), key) == 0;
        }
    }  // the reads still queued are dropped, and the readers joined
    closeIndex(reader);
    if (found) {
        std::memcpy(isbn, entry, kFieldSize);
        *record = candidate;
    }
    return found;
}

// ---------------------------------------------------------------- the locked update

UpdateStatus updateBookRecord(
    const char* isbn,
    const std::function<UpdateAction(BookRecord& record, const StoredBook& stored)>& change,
    ChangeNote* note) {
    if (!isValidBookName(isbn)) return UpdateStatus::invalidName;
    ShopLock lock;

    BookRecord record;
    RecordRead read;
    if (!readRecordFile(isbn, &record, false, &read, true) && !read.missing) {
        // The file is there but can't be read: a change that took it for a new
        // book would overwrite a record it never saw.
        return UpdateStatus::writeFailed;
    }
    const StoredBook stored{read.tokens > 0, read.whole};
    const BookRecord before = record;
    UpdateAction action = change(record, stored);
    if (action == UpdateAction::keep) return UpdateStatus::unchanged;
    // Written from what was read, the cut end of a field or a sixth token would
    // be lost for good.
    if (!stored.whole) return UpdateStatus::recordNotValid;
    // Never write without the lock: the change could be lost, or a write torn.
    if (!lock.held()) return UpdateStatus::writeFailed;
    // A new book is listed first, then written: a save cut off between the two
    // leaves a listed ISBN with no file, which the walk passes over and which the
    // next save of it, finding no token, completes without listing it again.
    if (action == UpdateAction::writeAndIndex && !indexLists(isbn) && !appendIndexEntry(isbn))
        return UpdateStatus::writeFailed;
    char temp[kFieldSize + 8];
    if (!prepareRecordFile(isbn, record, temp, &read.file)) return UpdateStatus::writeFailed;
    // On record before it is made: the line is synced, then the new file renamed
    // into place. A change cut off between the two leaves a line whose book did
    // not change, which the check names; a change without its line can't happen.
    std::vector<JournalFields> line{
        changeLine(isbn, note, stored.exists ? &before : nullptr, &record)};
    off_t journalSize = 0;
    if (!appendJournal(&line, &journalSize)) {
        ::unlink(temp);
        return UpdateStatus::writeFailed;
    }
    if (note) note->seq = line[0].seq;
    // A rename that fails takes its line back: the journal holds what was made.
    if (!commitRecordFile(isbn, temp)) {
        withdrawJournal(journalSize);
        return UpdateStatus::writeFailed;
    }
    return UpdateStatus::written;
}

// ---------------------------------------------------------------- field forms

namespace {

void convertField(const char* src, char dst[kFieldSize], char from, char to) {
    size_t length = strnlen(src, kMaxToken);
    for (size_t i = 0; i < length; ++i) dst[i] = src[i] == from ? to : src[i];
    std::memset(dst + length, 0, kFieldSize - length);
}

}  // namespace

void fieldToDisplay(const char* src, char dst[kFieldSize]) { convertField(src, dst, '|', ' '); }

void fieldToStore(const char* src, char dst[kFieldSize]) { convertField(src, dst, ' ', '|'); }

// ---------------------------------------------------------------- the self-test's files

bool isSelfTestName(const char* name) {
    const size_t prefix = std::strlen(kSelfTestPrefix);
    const size_t length = strnlen(name, kFieldSize);
    if (length <= prefix || length > kMaxToken || std::strncmp(name, kSelfTestPrefix, prefix) != 0)
        return false;
    for (size_t i = prefix; i < length; ++i) {
        const char c = name[i];
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!allowed) return false;
    }
    return true;
}

struct SelfTestLock::Held {
    ShopLock lock;
};

SelfTestLock::SelfTestLock() : held_(new Held) {}
SelfTestLock::~SelfTestLock() { delete held_; }
bool SelfTestLock::held() const { return held_->lock.held(); }

FileState readSelfTestFile(const char* name, BookRecord* record, int* tokens) {
    *tokens = 0;
    clearRecord(record);
    if (!isSelfTestName(name)) {
        errno = EINVAL;
        return FileState::unreadable;
    }
    RecordRead read;
    if (readRecordFile(name, record, false, &read, true)) {
        *tokens = read.tokens;
        return FileState::read;
    }
    if (read.missing) return FileState::missing;
    return errno == ELOOP || errno == EINVAL ? FileState::notRegular : FileState::unreadable;
}

bool writeSelfTestFile(const char* name, const BookRecord& record) {
    return isSelfTestName(name) && writeRecordFile(name, record);
}

bool createSelfTestFile(const char* name) {
    if (!isSelfTestName(name)) return false;
    Descriptor file(createExclusive(name, 0666));
    return file.valid() && file.close();
}

bool removeSelfTestFile(const char* name) {
    return isSelfTestName(name) && (::unlink(name) == 0 || errno == ENOENT);
}

StaleOpens staleOpens() {
    const StaleCounts counts = staleCounts();
    return {counts.retried, counts.failed};
}

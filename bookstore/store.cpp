// The book record files: tokenised reads, atomic writes, index appends, the
// locked read-modify-write, and the index walk.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bookstore.h"
#include "readahead.h"
#include "shopfile.h"

using namespace shopfile;

namespace {

void clearRecord(BookRecord* record) { std::memset(record, 0, sizeof *record); }

// Reads a book file already checked by name. Returns false (record empty) when
// it can't be opened or read; `missing` tells a file that isn't there apart.
// `tokens` receives how many fields the file supplied.
bool readRecordFile(const char* isbn, BookRecord* record, bool create, int* tokens, bool* missing) {
    clearRecord(record);
    *tokens = 0;
    Descriptor file(openForReading(isbn, create));
    if (missing) *missing = !file.valid() && errno == ENOENT;
    if (!file.valid()) return false;

    // A book line is at most 250 bytes; one read takes a whole record.
    char buf[512];
    ByteSource src{file.get(), buf, sizeof buf};
    char* fields[] = {record->name, record->price, record->quantity, record->author,
                      record->publisher};
    for (char* field : fields) {
        if (readToken(src, field) == 0) break;
        ++*tokens;
    }
    if (src.failed) {
        clearRecord(record);
        *tokens = 0;
        return false;
    }
    return true;
}

// Writes the book line through the book's own hidden temporary file and
// renames it over the book file, so that a reader, or the file after a crash,
// holds the old line or the new one and never a part of either.
bool writeRecordFile(const char* isbn, const BookRecord& record) {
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

    // One fixed name per book: a crash leaves at most one leftover, which the
    // next write reuses. The leading "." keeps it from passing for a book.
    char temp[kFieldSize + 8];
    temp[0] = '.';
    size_t n = strnlen(isbn, kMaxToken);
    std::memcpy(temp + 1, isbn, n);
    std::memcpy(temp + 1 + n, ".tmp", 5);

    Descriptor file(openRetrying(temp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666));
    if (!file.valid()) return false;
    bool ok = writeAll(file.get(), line, size) && ::fsync(file.get()) == 0;
    ok = file.close() && ok;
    ok = ok && ::rename(temp, isbn) == 0;
    if (!ok) {
        ::unlink(temp);
        return false;
    }
    return syncDirectory();
}

bool appendIndexEntry(const char* isbn) {
    char entry[kFieldSize + 1];
    size_t n = strnlen(isbn, kMaxToken);
    std::memcpy(entry, isbn, n);
    entry[n] = ' ';

    bool created = false;
    Descriptor index(openRetrying(kIndexName, O_WRONLY | O_APPEND));
    if (!index.valid() && errno == ENOENT) {
        index = Descriptor(openRetrying(kIndexName, O_WRONLY | O_APPEND | O_CREAT, 0666));
        created = true;
    }
    if (!index.valid()) return false;
    // One write on an O_APPEND descriptor: concurrent appends never interleave.
    ssize_t written;
    do written = ::write(index.get(), entry, n + 1);
    while (written < 0 && errno == EINTR);
    bool ok = written == static_cast<ssize_t>(n + 1) && ::fsync(index.get()) == 0;
    ok = index.close() && ok;
    return ok && (!created || syncDirectory());
}

}  // namespace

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
    return std::strcmp(isbn, kIndexName) != 0;
}

// ---------------------------------------------------------------- book files

bool readBookRecord(const char* isbn, BookRecord* record, bool create) {
    clearRecord(record);
    if (!isValidBookName(isbn)) return false;
    int tokens;
    return readRecordFile(isbn, record, create, &tokens, nullptr);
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

struct IndexReader {
    Descriptor file;
    ByteSource source;
    char buf[64 * 1024];

    explicit IndexReader(int fd) : file(fd), source{fd, buf, sizeof buf} {}
};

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
            int tokens;
            if (!readAhead && !readRecordFile(entry, &candidate, true, &tokens, nullptr)) continue;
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
    const char* isbn, const std::function<UpdateAction(BookRecord& record, bool exists)>& change) {
    if (!isValidBookName(isbn)) return UpdateStatus::invalidName;
    ShopLock lock;

    BookRecord record;
    int tokens;
    bool missing;
    if (!readRecordFile(isbn, &record, false, &tokens, &missing) && !missing) {
        // The file is there but can't be read: a change that took it for a new
        // book would overwrite a record it never saw.
        return UpdateStatus::writeFailed;
    }
    UpdateAction action = change(record, tokens > 0);
    if (action == UpdateAction::keep) return UpdateStatus::unchanged;
    // Never write without the lock: the change could be lost, or a write torn.
    if (!lock.held() || !writeRecordFile(isbn, record)) return UpdateStatus::writeFailed;
    if (action == UpdateAction::writeAndIndex && !indexLists(isbn) && !appendIndexEntry(isbn))
        return UpdateStatus::writeFailed;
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

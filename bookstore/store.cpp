// The book record files: tokenised reads, atomic writes, index appends, the
// shop lock that serialises read-modify-write, and the index walk.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bookstore.h"

namespace {

constexpr const char* kIndexName = "index.txt";

// One lock file for the whole shop. It is created once and never renamed,
// replaced or deleted, so every program locks the same inode; a lock on a book
// file would protect nothing, as the atomic rename swaps that file's inode.
constexpr const char* kLockName = ".tavora.lock";

constexpr int kMaxToken = kFieldSize - 1;

// ---------------------------------------------------------------- descriptors

// Owns one descriptor, so that no path out of an operation leaks it (or the
// lock held through it).
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            close();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

    // Closes now and reports whether the close succeeded: for a file just
    // written, a failing close can be the first news of a lost write.
    bool close() {
        int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_ = -1;
};

int openRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do fd = ::open(path, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Opens a file for reading; with create set, a missing file is created empty.
// An existing file is opened without O_CREAT, which spares the directory's
// write lock on the common path. O_NONBLOCK keeps a FIFO of that name from
// hanging the program; it changes nothing for regular files.
int openForReading(const char* path, bool create) {
    int fd = openRetrying(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT && create)
        fd = openRetrying(path, O_RDONLY | O_NONBLOCK | O_CREAT, 0666);
    return fd;
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool syncDirectory() {
    Descriptor dir(openRetrying(".", O_RDONLY | O_DIRECTORY));
    return dir.valid() && ::fsync(dir.get()) == 0 && dir.close();
}

// ---------------------------------------------------------------- the shop lock

// How many ShopLock scopes this process is inside. flock treats every open of
// the lock file as a separate owner, so taking the lock again from inside a
// change would wait for ourselves for ever; nested scopes share the outer lock.
int lockDepth = 0;

// An exclusive advisory lock on the shop's lock file for the scope's lifetime.
class ShopLock {
public:
    ShopLock() {
        if (lockDepth > 0) {
            held_ = true;
        } else {
            // A reader of the shop may lack write access to the lock file; a
            // read-only descriptor takes an flock just as well.
            int fd = openRetrying(kLockName, O_RDWR | O_CREAT, 0666);
            if (fd < 0) fd = openRetrying(kLockName, O_RDONLY);
            file_ = Descriptor(fd);
            if (file_.valid()) {
                int rc;
                do rc = ::flock(file_.get(), LOCK_EX);
                while (rc < 0 && errno == EINTR);
                held_ = rc == 0;
            }
        }
        if (held_) ++lockDepth;
    }
    ~ShopLock() {
        if (held_) --lockDepth;
        // Closing the descriptor releases the lock.
    }
    ShopLock(const ShopLock&) = delete;
    ShopLock& operator=(const ShopLock&) = delete;

    bool held() const { return held_; }

private:
    Descriptor file_;
    bool held_ = false;
};

// ---------------------------------------------------------------- tokens

bool isSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Buffered bytes of one open file, read with plain read() calls.
struct ByteSource {
    int fd;
    char* buf;
    size_t capacity;
    size_t pos = 0;
    size_t len = 0;
    bool ended = false;   // end of file met, or a read failed
    bool failed = false;  // a read failed

    bool fill() {
        if (ended) return false;
        ssize_t n;
        do n = ::read(fd, buf, capacity);
        while (n < 0 && errno == EINTR);
        if (n <= 0) {
            ended = true;
            failed = n < 0;
            return false;
        }
        pos = 0;
        len = static_cast<size_t>(n);
        return true;
    }
};

// Reads the next token into dst: skips whitespace, then takes bytes up to the
// next whitespace or the end. Bytes past the 49th are skipped, so a long token
// never spills into the next field. Returns the token's whole length, or 0
// when the end came first, in which case dst is left as it was.
size_t readToken(ByteSource& src, char dst[kFieldSize]) {
    for (;;) {
        while (src.pos < src.len && isSpace(static_cast<unsigned char>(src.buf[src.pos])))
            ++src.pos;
        if (src.pos < src.len) break;
        if (!src.fill()) return 0;
    }
    size_t length = 0;
    for (;;) {
        while (src.pos < src.len) {
            char c = src.buf[src.pos];
            if (isSpace(static_cast<unsigned char>(c))) {
                dst[length < kMaxToken ? length : kMaxToken] = '\0';
                return length;
            }
            if (length < kMaxToken) dst[length] = c;
            ++length;
            ++src.pos;
        }
        if (!src.fill()) break;
    }
    dst[length < kMaxToken ? length : kMaxToken] = '\0';
    return length;
}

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

bool findBookByField(BookField field, const char* key, char isbn[kFieldSize], BookRecord* record) {
    // A token is 1 to 49 bytes, so an empty or longer key matches nothing; the
    // walk still runs, with its usual effect of creating missing listed files.
    size_t keyLength = key == nullptr ? 0 : strnlen(key, kFieldSize);
    bool keyCanMatch = keyLength > 0 && keyLength <= kMaxToken;

    IndexReader* reader = openIndex();
    if (reader == nullptr) return false;
    char entry[kFieldSize];
    BookRecord candidate;
    bool found = false;
    while (!found && readBookEntry(reader, entry)) {
        int tokens;
        if (!readRecordFile(entry, &candidate, true, &tokens, nullptr)) continue;
        // An empty field was not supplied by the file and equals no key.
        found = keyCanMatch && std::strcmp(bookField(candidate, field), key) == 0;
    }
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

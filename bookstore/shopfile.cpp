// The store's access to the shop directory's files: opens, writes, the directory
// sync, the shop lock and the token reader.
#include "shopfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace shopfile {

bool Descriptor::close() {
    int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
}

int openRetrying(const char* path, int flags, mode_t mode) {
    int fd;
    do fd = ::open(path, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

namespace {

// 0 when the descriptor reaches a regular file of one name, else the errno
// the open reports.
int refusalOf(int fd, struct stat& st) {
    if (::fstat(fd, &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    // One name, or none: a file read while a write renamed its successor over it.
    return st.st_nlink <= 1 ? 0 : EMLINK;
}

// An existing file is opened without O_CREAT, which spares the directory's
// write lock on the common path.
// A descriptor that fstat found out of date is handed to *stale, open.
int openOnce(const char* path, int access, bool create, bool* created, struct stat* opened,
             Descriptor* stale) {
    const int flags = access | O_NOFOLLOW | O_NONBLOCK;
    // A second round only when another program made the file between the two opens.
    for (int round = 0; round < 2; ++round) {
        Descriptor file(openRetrying(path, flags));
        if (!file.valid() && errno == ENOENT && create) {
            file = Descriptor(openRetrying(path, flags | O_CREAT | O_EXCL, 0666));
            if (!file.valid() && errno == EEXIST) continue;
            if (created) *created = file.valid();
        }
        if (!file.valid()) return -1;
        struct stat st;
        if (int refusal = refusalOf(file.get(), st)) {
            if (refusal == ESTALE)
                *stale = std::move(file);
            else
                file.close();
            errno = refusal;
            return -1;
        }
        if (opened) *opened = st;
        return file.release();
    }
    return -1;
}

std::atomic<long> staleRetried{0};
std::atomic<long> staleFailed{0};

}  // namespace

// A network disk answers ESTALE to an open or an fstat when another machine
// replaced the file (a sale's rename) after this machine looked its name up:
// the handle it holds names a file that is gone. The name, looked up again,
// finds the new file, so the open is tried again a few times, a few
// milliseconds apart; a disk that stays out of date is told on standard error.
// The out-of-date descriptors stay open until the tries end: a FUSE client
// (GlusterFS's) then takes the next open of that file to its server, whose
// ESTALE makes the kernel look the name up anew, where a client that had no
// open of it would once more answer from its cache.
int openShopFile(const char* path, int access, bool create, bool* created, struct stat* opened) {
    if (created) *created = false;
    Descriptor stale[kStaleTries];
    for (int attempt = 1;; ++attempt) {
        const int fd = openOnce(path, access, create, created, opened, &stale[attempt - 1]);
        if (fd >= 0 || errno != ESTALE) return fd;
        if (attempt == kStaleTries) break;
        ++staleRetried;
        std::this_thread::sleep_for(std::chrono::milliseconds(kStaleWaitMillis));
    }
    ++staleFailed;
    std::fprintf(stderr,
                 "%s: %s: the shop's disk is out of date (the file was replaced on another "
                 "machine and still could not be opened)\n",
                 program_invocation_short_name, path);
    errno = ESTALE;
    return -1;
}

StaleCounts staleCounts() { return {staleRetried.load(), staleFailed.load()}; }

int openForReading(const char* path, bool create) { return openShopFile(path, O_RDONLY, create); }

FileId idOf(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return {};
    return {true, st.st_dev, st.st_ino};
}

bool stillHolds(const char* path, const FileId& read) {
    struct stat st;
    if (::lstat(path, &st) != 0) return errno == ENOENT && !read.exists;
    return read.exists && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_dev == read.device &&
           st.st_ino == read.inode;
}

int createExclusive(const char* path, mode_t mode) {
    return openRetrying(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK, mode);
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

namespace {

// How many ShopLock scopes this process is inside. flock treats every open of
// the lock file as a separate owner, so taking the lock again from inside a
// change would wait for ourselves for ever; nested scopes share the outer lock.
int lockDepth = 0;

}  // namespace

bool lockWithin(int fd, int millis) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(millis);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

ShopLock::ShopLock() {
    if (lockDepth > 0) {
        held_ = true;
    } else {
        // A reader of the shop may lack write access to the lock file; a
        // read-only descriptor takes an flock just as well.
        int fd = openShopFile(kLockName, O_RDWR, true);
        if (fd < 0) fd = openShopFile(kLockName, O_RDONLY, false);
        file_ = Descriptor(fd);
        if (file_.valid()) held_ = lockWithin(file_.get(), kLockWaitMillis);
    }
    if (held_) ++lockDepth;
}

ShopLock::~ShopLock() {
    if (held_) --lockDepth;
    // Closing the descriptor releases the lock.
}

bool isSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool ByteSource::fill() {
    if (ended) return false;
    const size_t room = limit - total < capacity ? limit - total : capacity;
    ssize_t n;
    if (room == 0) {
        // At the limit: one byte more tells a file that ends here from a longer one.
        char probe;
        do n = ::read(fd, &probe, 1);
        while (n < 0 && errno == EINTR);
        ended = true;
        failed = n < 0;
        overLimit = n > 0;
        return false;
    }
    do n = ::read(fd, buf, room);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
        ended = true;
        failed = n < 0;
        return false;
    }
    pos = 0;
    len = static_cast<size_t>(n);
    total += len;
    return true;
}

bool skipSpace(ByteSource& src) {
    for (;;) {
        while (src.pos < src.len && isSpace(static_cast<unsigned char>(src.buf[src.pos])))
            ++src.pos;
        if (src.pos < src.len) return true;
        if (!src.fill()) return false;
    }
}

size_t readToken(ByteSource& src, char dst[kFieldSize]) {
    if (!skipSpace(src)) return 0;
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

namespace {

// Whether another token follows: whitespace skipped, the end found by a read or,
// when the file's size is known, by having read that much.
bool tokenFollows(ByteSource& src, off_t knownSize) {
    for (;;) {
        while (src.pos < src.len && isSpace(static_cast<unsigned char>(src.buf[src.pos])))
            ++src.pos;
        if (src.pos < src.len) return true;
        if (knownSize >= 0 && src.total >= static_cast<size_t>(knownSize)) return false;
        if (!src.fill()) return false;
    }
}

}  // namespace

bool readRecordTokens(int fd, BookRecord* record, RecordTokens* read, bool checkWhole,
                      off_t knownSize) {
    std::memset(record, 0, sizeof *record);
    *read = RecordTokens{};
    // A book line is at most 250 bytes; one read takes a whole record.
    char buf[512];
    ByteSource src{fd, buf, sizeof buf};
    src.limit = kBookReadLimit;
    char* fields[] = {record->name, record->price, record->quantity, record->author,
                      record->publisher};
    for (char* field : fields) {
        size_t length = readToken(src, field);
        if (length == 0) break;
        ++read->tokens;
        // Cut to the field, or cut short by a zero byte inside it.
        if (length > kMaxToken || strnlen(field, kFieldSize) != length) read->whole = false;
    }
    if (src.failed) {
        std::memset(record, 0, sizeof *record);
        *read = RecordTokens{};
        return false;
    }
    // More than the limit before the fifth token ended: a token far longer than a
    // field, which is a record that does not read back whole, like any other.
    if (src.overLimit) read->whole = false;
    // A sixth token, or more bytes past the limit than can be looked at.
    if (checkWhole && read->tokens == 5 &&
        (tokenFollows(src, knownSize) || src.overLimit || src.failed))
        read->whole = false;
    return true;
}

}  // namespace shopfile

double readDecimal(const char* text, const char** end) {
    using shopfile::isSpace;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const char* p = text;
    while (isSpace(static_cast<unsigned char>(*p))) ++p;
    const char* start = p;
    if (*p == '+' || *p == '-') ++p;
    const char* digits = p;
    while (isDigit(*p)) ++p;
    bool any = p > digits;
    if (*p == '.') {
        const char* fraction = ++p;
        while (isDigit(*p)) ++p;
        any = any || p > fraction;
    }
    if (!any) {
        if (end) *end = text;
        return 0;
    }
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        if (isDigit(*q)) {
            while (isDigit(*q)) ++q;
            p = q;
        }
    }
    if (end) *end = p;
    // Only the checked prefix reaches strtod, so none of its wider forms (hexadecimal,
    // "inf", "nan") can be read; the C locale's point is the decimal point.
    const std::string prefix(start, p);
    return std::strtod(prefix.c_str(), nullptr);
}

bool readWholeNumber(const char* text, double* value) {
    const char* end = nullptr;
    *value = readDecimal(text, &end);
    return end != text && *end == '\0';
}

namespace {

// A decimal number as its significant digits (no leading or trailing zeros) and
// the power of ten of the first of them; zero has no digits.
struct DecimalValue {
    bool negative = false;
    std::string digits;
    long long exponent = 0;
};

// Only for a text readWholeNumber takes, so the grammar is already known good.
DecimalValue decimalValue(const char* text) {
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const char* p = text;
    while (shopfile::isSpace(static_cast<unsigned char>(*p))) ++p;
    DecimalValue v;
    if (*p == '+' || *p == '-') v.negative = *p++ == '-';
    std::string mantissa;
    long long pointAt = 0;  // digits before the point
    for (; isDigit(*p); ++p, ++pointAt) mantissa += *p;
    if (*p == '.')
        for (++p; isDigit(*p); ++p) mantissa += *p;
    long long written = 0;
    if (*p == 'e' || *p == 'E') {
        ++p;
        bool down = *p == '-';
        if (*p == '+' || *p == '-') ++p;
        // Past any exponent a decimal field can hold, the value is out of reach anyway.
        for (; isDigit(*p); ++p) written = std::min(written * 10 + (*p - '0'), 1000000000LL);
        if (down) written = -written;
    }
    size_t first = mantissa.find_first_not_of('0');
    if (first == std::string::npos) return DecimalValue{};  // zero, of either sign
    size_t last = mantissa.find_last_not_of('0');
    v.digits = mantissa.substr(first, last - first + 1);
    v.exponent = pointAt - static_cast<long long>(first) - 1 + written;
    return v;
}

}  // namespace

bool sameDecimal(const char* a, const char* b) {
    double ignored;
    if (!readWholeNumber(a, &ignored) || !readWholeNumber(b, &ignored)) return false;
    const DecimalValue x = decimalValue(a), y = decimalValue(b);
    return x.negative == y.negative && x.digits == y.digits && x.exponent == y.exponent;
}

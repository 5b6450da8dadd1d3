// The store's access to the shop directory's files: opens, writes, the directory
// sync, the shop lock and the token reader.
#include "shopfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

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

namespace {

// How many ShopLock scopes this process is inside. flock treats every open of
// the lock file as a separate owner, so taking the lock again from inside a
// change would wait for ourselves for ever; nested scopes share the outer lock.
int lockDepth = 0;

}  // namespace

ShopLock::ShopLock() {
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

ShopLock::~ShopLock() {
    if (held_) --lockDepth;
    // Closing the descriptor releases the lock.
}

bool isSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool ByteSource::fill() {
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

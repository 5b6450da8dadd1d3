// How the store reaches the files of the shop directory: descriptors that close
// themselves, the opens, whole writes, the directory sync, the shop lock and the
// token reader. Internal to the bookstore library: no other code opens a shop file.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "bookstore.h"

namespace shopfile {

constexpr const char* kIndexName = "index.txt";

// One lock file for the whole shop. It is created once and never renamed,
// replaced or deleted, so every program locks the same inode; a lock on a book
// file would protect nothing, as the atomic rename swaps that file's inode.
constexpr const char* kLockName = ".tavora.lock";

constexpr int kMaxToken = kFieldSize - 1;

// Owns one descriptor, so that no path out of an operation leaks it (or the
// lock held through it).
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { close(); }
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
    bool close();

private:
    int fd_ = -1;
};

// open(2) with O_CLOEXEC, retried on EINTR.
int openRetrying(const char* path, int flags, mode_t mode = 0);

// Opens a file for reading; with create set, a missing file is created empty.
int openForReading(const char* path, bool create);

// Writes every byte, retrying short writes; false on any failure.
bool writeAll(int fd, const char* data, size_t size);

// fsync of the shop directory, so that a rename or a new file survives a crash.
bool syncDirectory();

// An exclusive advisory lock on the shop's lock file for the scope's lifetime.
// Nested scopes in one process share the outer lock.
class ShopLock {
public:
    ShopLock();
    ~ShopLock();
    ShopLock(const ShopLock&) = delete;
    ShopLock& operator=(const ShopLock&) = delete;

    bool held() const { return held_; }

private:
    Descriptor file_;
    bool held_ = false;
};

bool isSpace(unsigned char c);

// Buffered bytes of one open file, read with plain read() calls.
struct ByteSource {
    int fd;
    char* buf;
    size_t capacity;
    size_t pos = 0;
    size_t len = 0;
    bool ended = false;   // end of file met, or a read failed
    bool failed = false;  // a read failed

    bool fill();
};

// Reads the next token into dst: skips whitespace, then takes bytes up to the
// next whitespace or the end. Bytes past the 49th are skipped, so a long token
// never spills into the next field. Returns the token's whole length, or 0
// when the end came first, in which case dst is left as it was.
size_t readToken(ByteSource& src, char dst[kFieldSize]);

}  // namespace shopfile

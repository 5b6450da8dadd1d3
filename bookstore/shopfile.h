// How the store reaches the files of the shop directory: descriptors that close
// themselves, the opens, whole writes, the directory sync, the shop lock and the
// token reader. Internal to the bookstore library: no other code opens a shop file.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <vector>

#include "bookstore.h"

namespace shopfile {

constexpr const char* kIndexName = "index.txt";

// One lock file for the whole shop. It is created once and never renamed,
// replaced or deleted, so every program locks the same inode; a lock on a book
// file would protect nothing, as the atomic rename swaps that file's inode.
constexpr const char* kLockName = ".tavora.lock";

constexpr int kMaxToken = kFieldSize - 1;

// A book file is read up to its fifth token, and never more than this in all:
// a book line is at most 250 bytes, so a file that holds more before its fifth
// token has ended is no book file, and a read of it must end.
constexpr size_t kBookReadLimit = 64 * 1024;

// How long a sale or a save waits for another program's lock before it fails.
constexpr int kLockWaitMillis = 5000;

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
    // Hands the descriptor to the caller, who closes it.
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

    // Closes now and reports whether the close succeeded: for a file just
    // written, a failing close can be the first news of a lost write.
    bool close();

private:
    int fd_ = -1;
};

// open(2) with O_CLOEXEC, retried on EINTR.
int openRetrying(const char* path, int flags, mode_t mode = 0);

// Every open of a file of the shop goes through openShopFile: the name is never
// followed through a symbolic link (O_NOFOLLOW), the open never blocks
// (O_NONBLOCK, so a FIFO or device of that name can't hang the program), and
// what was opened must be a regular file with this one name (fstat), or the open
// fails: a second hard link may be a file outside the shop, which no read may show
// and no write may change. A missing file is created only exclusively (O_CREAT |
// O_EXCL), with 0666 less the umask. `access` is O_RDONLY, O_WRONLY or O_RDWR,
// with O_APPEND where wanted. Returns the descriptor, or -1 with errno set: ENOENT
// for a missing file (create not set), EINVAL for a name that holds something
// other than a regular file, EMLINK for a file with more than one name.
// *created, when given, tells whether this open made the file; *opened gets the
// fstat of what was opened. An open or fstat that fails with ESTALE (a network
// disk whose file another machine replaced) is tried again by name, kStaleTries
// times in all, and then fails with errno ESTALE and a line on standard error.
int openShopFile(const char* path, int access, bool create, bool* created = nullptr,
                 struct stat* opened = nullptr);

constexpr int kStaleTries = 5;
constexpr int kStaleWaitMillis = 2;

// How many opens of this process met ESTALE and were tried again, and how many
// still failed after every try.
struct StaleCounts {
    long retried;
    long failed;
};
StaleCounts staleCounts();

// The read-only open of a book file or the index: openShopFile with O_RDONLY.
// The caller bounds a book read by kBookReadLimit (ByteSource::limit).
int openForReading(const char* path, bool create);

// Which file a name held when it was read: a write that replaces the name
// replaces only the very file it read.
struct FileId {
    bool exists = false;  // false: the name held nothing
    dev_t device = 0;
    ino_t inode = 0;
};
// The file an open descriptor reaches.
FileId idOf(int fd);
// Whether the name still holds what was read: the same regular file (device and
// inode) with this one name, or still nothing when nothing was read.
bool stillHolds(const char* path, const FileId& read);

// Makes a new file that nothing of that name may precede: no leftover file, no
// link, no FIFO. -1 with errno EEXIST when the name is taken.
int createExclusive(const char* path, mode_t mode);

// Writes every byte, retrying short writes; false on any failure.
bool writeAll(int fd, const char* data, size_t size);

// fsync of the shop directory, so that a rename or a new file survives a crash.
bool syncDirectory();

// Takes an exclusive flock on fd, polling, so that another program that keeps
// the lock (or a hand with flock(1)) makes the caller give up after `millis`
// instead of freezing it. False when the lock could not be had in that time.
bool lockWithin(int fd, int millis);

// An exclusive advisory lock on the shop's lock file for the scope's lifetime.
// Nested scopes in one process share the outer lock. A lock that another
// program holds for longer than kLockWaitMillis is given up: held() is false.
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

// Buffered bytes of one open file, read with plain read() calls, never more than
// `limit` bytes in all.
struct ByteSource {
    int fd;
    char* buf;
    size_t capacity;
    size_t limit = static_cast<size_t>(-1);
    size_t pos = 0;
    size_t len = 0;
    size_t total = 0;        // bytes read so far
    bool ended = false;      // end of file met, the limit reached, or a read failed
    bool failed = false;     // a read failed
    bool overLimit = false;  // the file holds more than `limit` bytes

    bool fill();
};

// Skips whitespace; true when a byte of a token follows, false at the end.
bool skipSpace(ByteSource& src);

// Reads the next token into dst: skips whitespace, then takes bytes up to the
// next whitespace or the end. Bytes past the 49th are skipped, so a long token
// never spills into the next field. Returns the token's whole length, or 0
// when the end came first, in which case dst is left as it was.
size_t readToken(ByteSource& src, char dst[kFieldSize]);

// What a read of a book file found besides its fields.
struct RecordTokens {
    int tokens = 0;     // how many fields the file supplied
    bool whole = true;  // every token fit its field (and, where looked for, no sixth followed)
};

// Reads an open book file's record (emptied first): up to its fifth token, never
// more than kBookReadLimit bytes. A file that holds more than the limit before its
// fifth token ends gives what was read, cut, and is not whole. False, with the
// record and read emptied, when a read fails. With checkWhole set it also looks
// past the fifth token for a sixth; with the file's size known from the open
// (knownSize, -1 when not), a file read to that size needs no read to find its end.
bool readRecordTokens(int fd, BookRecord* record, RecordTokens* read, bool checkWhole,
                      off_t knownSize = -1);

// After a rename or a new file, the directory's sync makes it survive a crash.
// A directory that can't be opened or synced (no read permission, a file system
// that refuses) does not undo what is written, so it is only told on standard
// error, naming what was written.
void syncDirectoryOrSay(const char* written);

// Shared by the store's writers (store.cpp), called under the shop lock.
// Gives a new file the old one's owner, group and permission bits where it may.
bool takeOwnerAndMode(int fd, const struct stat& old);
// Appends entries (each with its separator) to the index in one write.
bool appendIndexEntries(const char* entries, size_t size);

// The journal line of a change of the book: the kind and the sale's figures from
// the note (a plain save without one), price, name and stock from the records
// (before null for a new book, after null for a removed one).
JournalFields changeLine(const char* isbn, const ChangeNote* note, const BookRecord* before,
                         const BookRecord* after);
// Under the shop lock: numbers the lines on from the journal's last one, stamps
// them with the time, and appends them in one write, synced, creating the
// journal with the first change. False on any failure, the journal as it was.
// *sizeBefore: the journal's size before the lines, for withdrawJournal.
bool appendJournal(std::vector<JournalFields>* lines, off_t* sizeBefore = nullptr);
// Under the same hold of the lock, after the change the lines record failed:
// cuts the journal back to its size before them.
void withdrawJournal(off_t sizeBefore);

}  // namespace shopfile

// "index.txt" read as a stream, through one buffer of fixed size: the walk, the
// shop tool's reads, remove's rewrite and the import's listing all read it so,
// and none holds the file whole, however long it has grown.
struct IndexReader {
    shopfile::Descriptor file;
    shopfile::ByteSource source;
    char buf[64 * 1024];

    explicit IndexReader(int fd) : file(fd), source{fd, buf, sizeof buf} {}
    // Whether the last byte read was whitespace (true for an empty file).
    bool endsWithSpace() const {
        return source.total == 0 ||
               shopfile::isSpace(static_cast<unsigned char>(buf[source.len - 1]));
    }
};

// Every system call on a file of the shop directory: descriptors that close
// themselves, the checked opens, whole reads and writes, the one-write append,
// owner and mode, and the syncs. Internal to the bookstore library, whose other
// files reach the shop's files only through these.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace shopfile {

constexpr const char* kIndexName = "index.txt";

// Owns one descriptor, so that no path out of an operation leaks it (or the
// lock held through it).
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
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

// Why an open of a shop file failed, from the errno it left: no file, something
// other than a regular file (a link, a directory, a FIFO), a file with a second
// hard link, or anything else.
enum class OpenFailure { missing, notRegular, linked, unreadable };
OpenFailure openFailureOf(int error);

// Which file a name held when it was read: a write that replaces the name
// replaces only the very file it read.
struct FileId {
    bool exists = false;  // false: the name held nothing
    dev_t device = 0;
    ino_t inode = 0;
};
FileId idOf(const struct stat& st);
FileId idOf(int fd);  // the file an open descriptor reaches
// Whether the name still holds what was read: the same regular file (device and
// inode) with this one name, or still nothing when nothing was read.
bool stillHolds(const char* path, const FileId& read);

// The name's own entry, links not followed: false with errno set when there is
// none (ENOENT) or it can't be looked at. A network disk's client that still shows
// a file another machine replaced or removed (a regular file with no link) is made
// to look the name up again, kStaleTries times in all, and then told on standard
// error; stillHolds and replaceable look at the name the same way.
bool statName(const char* path, struct stat* st);
// The same, as statx(2) with the type, links, inode, size and both times, asked
// of the file system itself: a FUSE client's cached attributes (GlusterFS keeps
// them a second) would hide another machine's change. A gone file is looked past
// as statName does.
bool statNameAtSource(const char* path, struct statx* st);
// Reads the directory's listing through once, keeping nothing: on a network disk
// whose listing carries each file's attributes, the client then holds them all.
// False when it can't be read.
bool readListingThrough(const char* directory);
// Whether what the name holds may be replaced by a rename: nothing (ENOENT), or a
// regular file with this one name, whose stat goes to *old when there is one. A
// rename over a symbolic link or a second hard link would make a book of its own,
// leaving the other name with the old record.
bool replaceable(const char* path, struct stat* old, bool* exists);

// Makes a new file that nothing of that name may precede: no leftover file, no
// link, no FIFO. -1 with errno EEXIST when the name is taken.
int createExclusive(const char* path, mode_t mode);

// Moves the descriptor's offset to offset from the start.
bool seekTo(int fd, off_t offset);
// Reads up to size bytes, retrying on EINTR; read(2)'s result.
ssize_t readSome(int fd, char* data, size_t size);
// Reads exactly size bytes at offset; false on a failure or an early end.
bool readAt(int fd, char* data, size_t size, off_t offset);
// Writes every byte, retrying short writes; false on any failure.
bool writeAll(int fd, const char* data, size_t size);

// Appends text to an O_APPEND descriptor in one write, so concurrent appends never
// interleave, and syncs it. A write that was short, or a sync that failed, is cut
// back off to sizeBefore (the file's size before the append, which the caller's
// lock keeps the end), so no half line is left for the next append to join; a cut
// that fails is told on standard error: "NAME: WHAT could not be removed".
bool appendOnce(int fd, const std::string& text, off_t sizeBefore, const char* name,
                const char* what);
// Cuts the file back to size and syncs it.
bool cutBack(int fd, off_t size);

// Gives a new file the old one's owner, group and permission bits where it may.
bool takeOwnerAndMode(int fd, const struct stat& old);

bool renameName(const char* from, const char* to);
// unlink(2): true when the name is gone, or held nothing.
bool removeName(const char* path);

// fsync(2) of one file.
bool syncFile(int fd);
// fsync of the shop directory, so that a rename or a new file survives a crash.
bool syncDirectory();
// After a rename or a new file, the directory's sync makes it survive a crash.
// A directory that can't be opened or synced (no read permission, a file system
// that refuses) does not undo what is written, so it is only told on standard
// error, naming what was written.
void syncDirectoryOrSay(const char* written);
// One sync of the file system that holds the shop: every file written aside
// reaches the disk before any of them is renamed into place.
bool syncFileSystem();

}  // namespace shopfile

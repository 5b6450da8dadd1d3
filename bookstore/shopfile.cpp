// The store's system calls on the shop directory's files: the checked opens with
// their ESTALE retries, reads, writes, the one-write append, renames and syncs.
#include "shopfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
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

OpenFailure openFailureOf(int error) {
    switch (error) {
        case ENOENT: return OpenFailure::missing;
        case EMLINK: return OpenFailure::linked;
        // A link (not followed), or anything but a regular file.
        case ELOOP:
        case EINVAL:
        case EISDIR: return OpenFailure::notRegular;
        default: return OpenFailure::unreadable;
    }
}

FileId idOf(const struct stat& st) { return {true, st.st_dev, st.st_ino}; }

FileId idOf(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return {};
    return idOf(st);
}

namespace {

// A name never holds a file with no link on a disk of this machine's own, but a
// network disk's client that looked the name up before another machine replaced
// or removed its file (a sale's rename) answers from its cache, for as long as it
// keeps names (GlusterFS's, a second), with the file that is gone: a regular file
// of no links. An open of the name makes the client ask its server, whose answer
// for the gone file makes it look the name up anew; the name is then looked at
// again, a few milliseconds apart, kStaleTries times in all. A client that still
// shows the gone file is told on standard error, and its answer is returned: no
// caller takes a file of no links for the one at the name. look(path) fills *st
// and returns false with errno set where there is nothing to look at.
bool isGoneFile(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_nlink == 0; }
bool isGoneFile(const struct statx& st) { return S_ISREG(st.stx_mode) && st.stx_nlink == 0; }

template <typename Stat, typename Look>
bool lookPastGoneFile(const char* path, Stat* st, Look look) {
    for (int attempt = 1;; ++attempt) {
        if (!look(path, st)) return false;
        if (!isGoneFile(*st)) return true;
        if (attempt == kStaleTries) break;
        Descriptor again(openRetrying(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
        again.close();
        std::this_thread::sleep_for(std::chrono::milliseconds(kStaleWaitMillis));
    }
    std::fprintf(stderr,
                 "%s: %s: the shop's disk is out of date (it still shows the file that another "
                 "machine replaced)\n",
                 program_invocation_short_name, path);
    return true;
}

bool lstatNow(const char* path, struct stat* st) {
    return lookPastGoneFile(
        path, st, [](const char* name, struct stat* into) { return ::lstat(name, into) == 0; });
}

}  // namespace

bool stillHolds(const char* path, const FileId& read) {
    struct stat st;
    if (!lstatNow(path, &st)) return errno == ENOENT && !read.exists;
    return read.exists && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_dev == read.device &&
           st.st_ino == read.inode;
}

bool statName(const char* path, struct stat* st) { return lstatNow(path, st); }

bool statNameAtSource(const char* path, struct statx* st) {
    return lookPastGoneFile(path, st, [](const char* name, struct statx* into) {
        return ::statx(
                   AT_FDCWD, name, AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC,
                   STATX_TYPE | STATX_NLINK | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME,
                   into) == 0;
    });
}

bool readListingThrough(const char* directory) {
    const int fd = openRetrying(directory, O_RDONLY | O_DIRECTORY | O_NONBLOCK, 0);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return false;
    }
    errno = 0;
    while (::readdir(dir) != nullptr) {}
    const bool ok = errno == 0;
    ::closedir(dir);
    return ok;
}

bool replaceable(const char* path, struct stat* old, bool* exists) {
    *exists = lstatNow(path, old);
    if (!*exists) return errno == ENOENT;
    return S_ISREG(old->st_mode) && old->st_nlink == 1;
}

int createExclusive(const char* path, mode_t mode) {
    return openRetrying(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK, mode);
}

bool seekTo(int fd, off_t offset) { return ::lseek(fd, offset, SEEK_SET) == offset; }

ssize_t readSome(int fd, char* data, size_t size) {
    ssize_t n;
    do n = ::read(fd, data, size);
    while (n < 0 && errno == EINTR);
    return n;
}

bool readAt(int fd, char* data, size_t size, off_t offset) {
    size_t got = 0;
    while (got < size) {
        ssize_t n = ::pread(fd, data + got, size - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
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

bool appendOnce(int fd, const std::string& text, off_t sizeBefore, const char* name,
                const char* what) {
    ssize_t written;
    do written = ::write(fd, text.data(), text.size());
    while (written < 0 && errno == EINTR);
    const bool ok = written == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    if (!ok && written > 0 && ::ftruncate(fd, sizeBefore) != 0)
        std::fprintf(stderr, "%s: %s could not be removed\n", name, what);
    return ok;
}

bool cutBack(int fd, off_t size) { return ::ftruncate(fd, size) == 0 && ::fsync(fd) == 0; }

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

bool renameName(const char* from, const char* to) { return ::rename(from, to) == 0; }

bool removeName(const char* path) { return ::unlink(path) == 0 || errno == ENOENT; }

bool syncFile(int fd) { return ::fsync(fd) == 0; }

bool syncDirectory() {
    Descriptor dir(openRetrying(".", O_RDONLY | O_DIRECTORY));
    return dir.valid() && ::fsync(dir.get()) == 0 && dir.close();
}

void syncDirectoryOrSay(const char* written) {
    if (!syncDirectory())
        std::fprintf(stderr, "%s: written, but the shop directory could not be synced: %s\n",
                     written, std::strerror(errno));
}

bool syncFileSystem() {
    Descriptor dir(openRetrying(".", O_RDONLY | O_DIRECTORY));
    return dir.valid() && ::syncfs(dir.get()) == 0;
}

}  // namespace shopfile

// The consistent snapshot of a shop for its backup, and the writes of a restore.
// Both reach the shop's files only through the shop-file layer.
#include "backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "journal_format.h"
#include "lockfile.h"
#include "record.h"
#include "shopfile.h"
#include "survey.h"

using namespace shopfile;

namespace {

// The settings file every program of the suite reads at start.
constexpr const char* kShopSettingsName = ".tavora-settings";

// Journal lines that came since the last look, up to this many bytes (some six
// hundred lines), are followed under the lock: reading their books again there
// keeps a till's wait to a few milliseconds. More (an import's) are followed
// without it, and looked at again.
constexpr off_t kLockedJournalBytes = 64 * 1024;
// After this many looks the rest is followed under the lock whatever its size,
// so a shop that never stops changing still gets its backup.
constexpr int kUnlockedRounds = 8;

std::string reasonOf(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

// The journal as seen at one moment under the lock.
struct JournalMark {
    bool exists = false;
    off_t size = 0;
    FileId id;
    mode_t mode = 0;
    std::int64_t mtime = 0;
};

bool markJournal(JournalMark* mark, std::string* why) {
    struct stat st;
    Descriptor file(openShopFile(kJournalName, O_RDONLY, false, nullptr, &st));
    if (!file.valid()) {
        if (errno == ENOENT) {
            *mark = {};
            return true;
        }
        *why = reasonOf(kJournalName, errno);
        return false;
    }
    *mark = {true, st.st_size, idOf(file.get()), st.st_mode & 07777,
             static_cast<std::int64_t>(st.st_mtime)};
    return true;
}

enum class Read { kept, missing, leftOut, failed };

// Reads one shop file whole into files[name] (or drops it when it is gone, or
// notes why it is left out).
Read readShopFile(const std::string& name, std::map<std::string, SnapshotFile>* files,
                  std::map<std::string, std::string>* leftOut, std::string* why) {
    files->erase(name);
    leftOut->erase(name);
    struct stat st;
    Descriptor file(openShopFile(name.c_str(), O_RDONLY, false, nullptr, &st));
    if (!file.valid()) {
        switch (errno) {
            case ENOENT: return Read::missing;
            case EINVAL: (*leftOut)[name] = "not a regular file"; return Read::leftOut;
            case EMLINK: (*leftOut)[name] = "a file with a second hard link"; return Read::leftOut;
            default: *why = reasonOf(name.c_str(), errno); return Read::failed;
        }
    }
    const bool small = isSmallShopFile(name.c_str());
    if (small && static_cast<std::uint64_t>(st.st_size) > kMaxSmallShopFile) {
        (*leftOut)[name] = "larger than a book file can be";
        return Read::leftOut;
    }
    SnapshotFile copy{name, {}, st.st_mode & 0777, static_cast<std::int64_t>(st.st_mtime)};
    copy.bytes.reserve(static_cast<size_t>(st.st_size));
    char buf[64 * 1024];
    for (;;) {
        ssize_t n = ::read(file.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *why = reasonOf(name.c_str(), errno);
            return Read::failed;
        }
        if (n == 0) break;
        copy.bytes.append(buf, static_cast<size_t>(n));
        if (small && copy.bytes.size() > kMaxSmallShopFile) {
            (*leftOut)[name] = "larger than a book file can be";
            return Read::leftOut;
        }
    }
    (*files)[name] = std::move(copy);
    return Read::kept;
}

// The books that the journal's lines from byte `from` to byte `to` name.
bool booksNamed(off_t from, off_t to, std::set<std::string>* books, std::string* why) {
    if (to <= from) return true;
    Descriptor file(openShopFile(kJournalName, O_RDONLY, false));
    if (!file.valid()) {
        *why = reasonOf(kJournalName, errno);
        return false;
    }
    std::string text(static_cast<size_t>(to - from), '\0');
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n =
            ::pread(file.get(), &text[done], text.size() - done, from + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *why = n == 0 ? std::string(kJournalName) + ": shorter than a moment ago"
                          : reasonOf(kJournalName, errno);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        JournalLine line;
        if (parseJournalLine(std::string_view(text).substr(start, end - start), &line) &&
            !line.isbn.empty())
            books->emplace(line.isbn);
        start = end + 1;
    }
    return true;
}

const char* kindName(EntryKind kind) {
    switch (kind) {
        case EntryKind::directory: return "a directory";
        case EntryKind::symlink: return "a symbolic link";
        default: return "not a regular file";
    }
}

}  // namespace

bool isBackupName(const char* name) {
    return isValidBookName(name) || std::strcmp(name, kIndexName) == 0 ||
           std::strcmp(name, kJournalName) == 0 || std::strcmp(name, kShopSettingsName) == 0;
}

bool isSmallShopFile(const char* name) {
    return std::strcmp(name, kIndexName) != 0 && std::strcmp(name, kJournalName) != 0;
}

bool takeShopSnapshot(ShopSnapshot* snapshot, std::string* why) {
    *snapshot = {};
    JournalMark first;
    {
        ShopLock lock;
        if (!lock.held()) {
            *why = "the shop lock could not be had";
            return false;
        }
        ++snapshot->lockedRounds;
        if (!markJournal(&first, why)) return false;
    }

    std::map<std::string, SnapshotFile> files;
    std::map<std::string, std::string> leftOut;
    std::vector<ShopEntry> entries;
    if (!listShopEntries(&entries)) {
        *why = reasonOf("the shop directory", errno);
        return false;
    }
    for (const ShopEntry& entry : entries) {
        if (entry.name == kJournalName) continue;
        // Lock files and temporary files are the programs' own, never the shop's.
        if (!isBackupName(entry.name.c_str())) {
            if (entry.name[0] != '.') leftOut[entry.name] = "not a name of a shop's file";
            continue;
        }
        if (entry.kind != EntryKind::regular) {
            leftOut[entry.name] = kindName(entry.kind);
            continue;
        }
        if (readShopFile(entry.name, &files, &leftOut, why) == Read::failed) return false;
    }

    off_t seen = first.size;
    for (int round = 0;; ++round) {
        std::set<std::string> changed;
        off_t now = 0;
        {
            ShopLock lock;
            if (!lock.held()) {
                *why = "the shop lock could not be had";
                return false;
            }
            ++snapshot->lockedRounds;
            JournalMark mark;
            if (!markJournal(&mark, why)) return false;
            // The suite only ever appends to a journal, or cuts back the line of a
            // change that failed; one replaced or cut below what was seen is not
            // the journal the books were read beside.
            if ((first.exists && (!mark.exists || mark.id.inode != first.id.inode ||
                                  mark.id.device != first.id.device)) ||
                mark.size < seen) {
                *why = std::string(kJournalName) + ": replaced or cut while the backup was read";
                return false;
            }
            if (mark.size - seen <= kLockedJournalBytes || round == kUnlockedRounds) {
                if (!booksNamed(seen, mark.size, &changed, why)) return false;
                for (const std::string& isbn : changed)
                    if (isBackupName(isbn.c_str()) &&
                        readShopFile(isbn, &files, &leftOut, why) == Read::failed)
                        return false;
                for (const char* name : {kIndexName, kShopSettingsName})
                    if (readShopFile(name, &files, &leftOut, why) == Read::failed) return false;
                snapshot->hasJournal = mark.exists;
                snapshot->journalSize = mark.size;
                snapshot->journalMode = mark.mode;
                snapshot->journalMtime = mark.mtime;
                break;
            }
            now = mark.size;
        }
        // Bytes below a size seen under the lock stay as they are.
        if (!booksNamed(seen, now, &changed, why)) return false;
        for (const std::string& isbn : changed)
            if (isBackupName(isbn.c_str()) &&
                readShopFile(isbn, &files, &leftOut, why) == Read::failed)
                return false;
        seen = now;
    }

    for (auto& file : files) snapshot->files.push_back(std::move(file.second));
    for (auto& out : leftOut) snapshot->leftOut.push_back({out.first, out.second});
    return true;
}

bool copyJournal(off_t size, const std::function<bool(const char* data, size_t size)>& write) {
    if (size == 0) return true;
    Descriptor file(openShopFile(kJournalName, O_RDONLY, false));
    if (!file.valid()) return false;
    char buf[64 * 1024];
    off_t done = 0;
    while (done < size) {
        const size_t want = static_cast<size_t>(std::min<off_t>(size - done, sizeof buf));
        ssize_t n = ::pread(file.get(), buf, want, done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        if (!write(buf, static_cast<size_t>(n))) return false;
        done += n;
    }
    return true;
}

RestoredFile::~RestoredFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool RestoredFile::create(const char* name, mode_t mode) {
    if (!isBackupName(name)) {
        errno = EINVAL;
        return false;
    }
    fd_ = createExclusive(name, mode & 0666);
    // createExclusive gives the mode less the umask; the backup's bits are the shop's.
    return fd_ >= 0 && ::fchmod(fd_, mode & 0666) == 0;
}

bool RestoredFile::write(const char* data, size_t size) {
    return fd_ >= 0 && writeAll(fd_, data, size);
}

bool RestoredFile::finish(std::int64_t mtime) {
    if (fd_ < 0) return false;
    const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(mtime), 0}};
    bool ok = ::fsync(fd_) == 0 && ::futimens(fd_, times) == 0;
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
    return ok;
}

void removeRestored(const std::vector<std::string>& names) {
    for (const std::string& name : names)
        if (isBackupName(name.c_str())) ::unlink(name.c_str());
}

bool syncRestored() { return syncDirectory(); }

bool shopDirectoryEmpty() {
    std::vector<ShopEntry> entries;
    return listShopEntries(&entries) && entries.empty();
}

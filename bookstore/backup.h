// A backup's view of the shop: every file of it read as one consistent moment
// while the tills go on selling, and the files of a restore written into a new shop.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The names a shop's backup holds: the books (listed or not), "index.txt", the
// journal and the settings. Lock files and temporary files are no part of a shop.
bool isBackupName(const char* name);

// Book files and the settings are a line or a few; anything larger than this of
// those names is no file of a shop, and a restore refuses it unread.
constexpr std::uint64_t kMaxSmallShopFile = 64 * 1024;
// Whether kMaxSmallShopFile bounds a file of this name: all but the index and the journal.
bool isSmallShopFile(const char* name);

struct SnapshotFile {
    std::string name;
    std::string bytes;
    mode_t mode;  // the permission bits
    std::int64_t mtime;
};

struct SnapshotLeftOut {
    std::string name;
    std::string why;  // "a symbolic link", "a directory", "a second hard link"...
};

struct ShopSnapshot {
    std::vector<SnapshotFile> files;  // by name; the journal apart
    bool hasJournal = false;
    off_t journalSize = 0;  // the journal's first journalSize bytes belong to the moment
    mode_t journalMode = 0;
    std::int64_t journalMtime = 0;
    std::vector<SnapshotLeftOut> leftOut;  // entries of the directory that are no shop file
    int lockedRounds = 0;                  // how many times the shop lock was taken
};

// Reads every file of the shop in the current directory as one moment, holding
// the shop lock only for moments: every change of a book is on record in the
// journal before it lands, under the lock, so the files are first read without
// the lock, and then, under it, the books whose lines came meanwhile, the index
// and the settings are read again, with the journal's size at that moment. While
// many lines come (an import), the books they name are read again without the
// lock and the look repeats. The journal is not read here: copyJournal streams
// its first journalSize bytes, which no later change alters. False, with the
// reason, when a file can't be read or the lock not had.
bool takeShopSnapshot(ShopSnapshot* snapshot, std::string* why);

// Hands the journal's first `size` bytes to write in pieces; false when the
// journal can't be read that far or write returns false.
bool copyJournal(off_t size, const std::function<bool(const char* data, size_t size)>& write);

// Writes one file of a restore into the current directory: a new name only
// (nothing of that name may exist), no link followed, the permission bits given
// (less any but read and write), synced when finished.
class RestoredFile {
public:
    RestoredFile() = default;
    ~RestoredFile();
    RestoredFile(const RestoredFile&) = delete;
    RestoredFile& operator=(const RestoredFile&) = delete;

    // False with errno set when the name is not a backup name or is taken.
    bool create(const char* name, mode_t mode);
    bool write(const char* data, size_t size);
    // Syncs, sets the modification time and closes; false on any failure.
    bool finish(std::int64_t mtime);

private:
    int fd_ = -1;
};

// Removes files a failed restore wrote, and syncs the directory after a whole one.
void removeRestored(const std::vector<std::string>& names);
bool syncRestored();

// Whether the current directory holds no entry at all: a restore makes a new shop.
bool shopDirectoryEmpty();

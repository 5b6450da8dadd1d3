// The shop's lock files: the shop lock, which every change of a shop file holds,
// and the import lock, which keeps two imports' groups apart.
#pragma once

#include "shopfile.h"

namespace shopfile {

// One lock file for the whole shop. It is created once and never renamed,
// replaced or deleted, so every program locks the same inode; a lock on a book
// file would protect nothing, as the atomic rename swaps that file's inode.
constexpr const char* kLockName = ".tavora.lock";

// Imports take this lock (tills never do) for the whole of a group, so that two
// imports never write one group file at once.
constexpr const char* kImportLockName = ".tavora-import.lock";

// How long a sale, a save or an import waits for another program's lock before it
// fails: a hand that keeps a lock (flock(1)) must not hang every program.
constexpr int kLockWaitMillis = 5000;

// Takes an exclusive flock on fd, polling, so that another program that keeps
// the lock makes the caller give up after `millis` instead of freezing it. False
// when the lock could not be had in that time.
bool lockWithin(int fd, int millis);

// Opens the lock file (creating it when missing) and locks it within the wait. A
// program that may not write the lock file (a reader of the shop, another user's
// lock) opens it read-only: a read-only descriptor takes an flock just as well.
// The lock is kept only when the file locked is still the one at its name (device
// and inode): a lock file removed or replaced while this program waited for it (a
// clean-up script, a restore, a sync tool) is locked by nobody who opens the name
// now, so its lock excludes no one; the name is opened and locked again, within
// the same wait. *opened tells whether the file could be opened at all.
Descriptor takeLockFile(const char* name, bool* opened, bool* locked);

// Whether the lock held through *file is still the lock at its name. When the file
// at the name is another (the one locked removed or replaced since), its lock is
// taken too, without waiting, and *file becomes that file's descriptor: the one
// lock is still this program's when nobody had taken the new file's. False when
// another program has.
bool keepLock(const char* name, Descriptor* file);

}  // namespace shopfile

// An exclusive advisory lock on the shop's lock file for the scope's lifetime,
// and, where the file system locks directories, on the shop directory too: no
// removal or replacement of a file can take that one away, so while it is held
// no other program of the suite changes the shop. Nested scopes in one process
// share the outer lock. A lock that another program holds for longer than the
// wait is given up: held() is false.
class ShopLock {
public:
    ShopLock();
    ~ShopLock();
    ShopLock(const ShopLock&) = delete;
    ShopLock& operator=(const ShopLock&) = delete;

    bool held() const { return held_; }

    // Whether this process still holds the shop's lock (keepLock on the outermost
    // scope's file). A lock file removed or replaced while it was held lets another
    // program lock the new one, so a change checks this before each write that
    // another holder's could tear (the journal's append, the index's, the book's
    // rename) and gives up when it fails.
    static bool stillHeld();

private:
    shopfile::Descriptor file_;
    shopfile::Descriptor directory_;  // locked, or closed where directories can't be
    bool held_ = false;
};

// The import's lock for a group. It waits no longer than the shop lock: another
// import holds it for a group's few hundred milliseconds. held() is false only when
// another program kept it for all the wait; a lock file that can't be opened at all
// gives a lock that is neither held nor refused (opened() false), and each book is
// then saved alone.
class ImportLock {
public:
    ImportLock();
    ImportLock(const ImportLock&) = delete;
    ImportLock& operator=(const ImportLock&) = delete;

    bool opened() const { return opened_; }
    bool held() const { return held_; }
    // As ShopLock::stillHeld, for this lock.
    bool stillHeld() { return held_ && shopfile::keepLock(shopfile::kImportLockName, &file_); }

private:
    shopfile::Descriptor file_;
    bool opened_ = false;
    bool held_ = false;
};

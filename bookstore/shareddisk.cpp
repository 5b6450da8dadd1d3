// The shop's disk as the mount table shows it, and the kinds of file system the
// suite knows: which reach other machines, and what each needs so that two tills
// on two machines lose no sale.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "shareddisk.h"

namespace {

const char* const kNoOptions[] = {nullptr};
// A soft mount gives up on a slow server and can lose a written sale; without
// the lock manager (or with locks kept on the client) two machines never exclude
// each other; version 2 has no exclusive create.
const char* const kNfsUnsafe[] = {
    "soft",   "nolock",    "local_lock=all", "local_lock=flock", "local_lock=posix",
    "vers=2", "nfsvers=2", nullptr};

constexpr const char* kNfsNeeds =
    "a hard mount with locks that reach the server: NFS version 4, or version 3 with the lock "
    "manager (no \"nolock\", no \"local_lock\" but none)";
// The metadata server keeps the clients' caches coherent, so a sale always reads
// the other till's last one; but with the server's defaults a lookup after
// another client's rename can wait for its 5-second tick.
constexpr const char* kCephShortWait =
    "\"mds tick interval = 0.1\" and \"mds scatter nudge interval = 0.1\" in the [mds] section "
    "of the cluster's ceph.conf (with the defaults a sale can wait up to 5 s after another "
    "till's)";
// A client keeps 16,384 files by default; a search of a larger shop asks the
// metadata server again for the books it let go, once a book.
constexpr const char* kCephQuickSearch =
    "\"client cache size\" in the [client] section of each till's ceph.conf above the "
    "shop's number of books (16384 by default)";
constexpr const char* kRunSelfTest =
    "no setting known to make it safe; run \"tavora-shop selftest --shared\" on two tills first";

}  // namespace

const DiskKind kDiskKinds[] = {
    {"ext4", "ext4", false, nullptr, true, kNoOptions},
    {"ext3", "ext3", false, nullptr, true, kNoOptions},
    {"ext2", "ext2", false, nullptr, true, kNoOptions},
    {"xfs", "XFS", false, nullptr, true, kNoOptions},
    {"btrfs", "Btrfs", false, nullptr, true, kNoOptions},
    {"f2fs", "F2FS", false, nullptr, true, kNoOptions},
    {"zfs", "ZFS", false, nullptr, true, kNoOptions},
    {"tmpfs", "tmpfs", false, nullptr, true, kNoOptions},
    {"overlay", "overlay", false, nullptr, true, kNoOptions},
    {"nfs", "NFS", true, kNfsNeeds, true, kNfsUnsafe},
    {"nfs4", "NFS version 4", true, kNfsNeeds, true, kNfsUnsafe},
    {"fuse.glusterfs", "GlusterFS", true,
     "the volume options performance.open-behind and performance.stat-prefetch off "
     "(gluster volume set VOLUME performance.open-behind off, and the same for "
     "performance.stat-prefetch), which the mount table does not show",
     false, kNoOptions},
    {"ceph", "CephFS", true, nullptr, true, kNoOptions, kCephShortWait, kCephQuickSearch, true},
    {"fuse.ceph-fuse", "CephFS", true, nullptr, true, kNoOptions, kCephShortWait, kCephQuickSearch,
     true},
    {"cifs", "SMB", true, kRunSelfTest, false, kNoOptions},
    {"smb3", "SMB", true, kRunSelfTest, false, kNoOptions},
    {"fuse.sshfs", "SSHFS", true, kRunSelfTest, false, kNoOptions},
    {"9p", "9P", true, kRunSelfTest, false, kNoOptions},
    {"afs", "AFS", true, kRunSelfTest, false, kNoOptions},
    {"lustre", "Lustre", true, kRunSelfTest, false, kNoOptions},
};
const size_t kDiskKindCount = sizeof kDiskKinds / sizeof kDiskKinds[0];

namespace {

// The mount table writes a space, tab, newline or backslash of a path as an
// octal escape ("\040").
std::string unescaped(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        const std::string digits = field.substr(i + 1, 3);
        if (field[i] == '\\' && digits.size() == 3 &&
            digits.find_first_not_of("01234567") == std::string::npos) {
            out += static_cast<char>(std::stoi(digits, nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

const DiskKind* kindOf(const std::string& type) {
    for (size_t i = 0; i < kDiskKindCount; ++i)
        if (type == kDiskKinds[i].type) return &kDiskKinds[i];
    return nullptr;
}

// The first of the unsafe options that the mount has, or null.
const char* unsafeOptionOf(const DiskKind& kind, const std::string& options) {
    std::stringstream list(options);
    std::string option;
    while (std::getline(list, option, ','))
        for (const char* const* unsafe = kind.unsafeOptions; *unsafe != nullptr; ++unsafe)
            if (option == *unsafe) return *unsafe;
    return nullptr;
}

}  // namespace

bool findShopDisk(const char* directory, ShopDisk* disk) {
    *disk = ShopDisk{};
    struct stat st;
    if (::stat(directory, &st) != 0) return false;
    std::ifstream table("/proc/self/mountinfo");
    if (!table) return false;
    const std::string device =
        std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    // "ID PARENT MAJOR:MINOR ROOT MOUNTPOINT OPTIONS [TAGS...] - TYPE SOURCE SUPEROPTIONS";
    // the last mount of the device is the one in sight.
    bool found = false;
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string id, parent, numbers, root, mountPoint, options, word;
        if (!(fields >> id >> parent >> numbers >> root >> mountPoint >> options)) continue;
        if (numbers != device) continue;
        while (fields >> word && word != "-") {}
        std::string type, source, superOptions;
        if (!(fields >> type >> source)) continue;
        fields >> superOptions;
        disk->type = type;
        disk->mountPoint = unescaped(mountPoint);
        disk->source = unescaped(source);
        disk->options = options;
        if (!superOptions.empty()) disk->options.append(",").append(superOptions);
        found = true;
    }
    disk->kind = found ? kindOf(disk->type) : nullptr;
    return found;
}

std::string sharedDiskWarning(const ShopDisk& disk) {
    if (disk.kind == nullptr || !disk.kind->network) return "";
    const DiskKind& kind = *disk.kind;
    std::string what;
    if (kind.settingsSeen) {
        const char* unsafe = unsafeOptionOf(kind, disk.options);
        if (unsafe == nullptr) return "";
        what = " mounted with \"" + std::string(unsafe) + "\"";
    }
    return "the shop directory is on " + std::string(kind.name) + " (" + kind.type + ")" + what +
           ", where tills on several machines can lose sales; it needs " + kind.needs +
           ". See \"Tills on several machines\" in the guide, and run \"tavora-shop selftest "
           "--shared\" on two machines at once";
}

std::string sharedDiskNote(const ShopDisk& disk) {
    if (disk.kind == nullptr || !disk.kind->network || disk.kind->shortWait == nullptr) return "";
    return "the shop directory is on " + std::string(disk.kind->name) + " (" + disk.kind->type +
           "), a network disk that keeps every sale of tills on several machines; a sale waits "
           "least with " +
           disk.kind->shortWait +
           (disk.kind->quickSearch
                ? "; a search is quickest with " + std::string(disk.kind->quickSearch)
                : "");
}

bool listingBringsAttributes(const char* directory) {
    ShopDisk disk;
    return findShopDisk(directory, &disk) && disk.kind != nullptr &&
           disk.kind->listingBringsAttributes;
}

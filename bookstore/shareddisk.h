// For tills on several machines: what the mount table says about the shop's disk,
// and the kinds of file system the suite knows.
#pragma once

#include <cstddef>
#include <string>

// What the suite knows of one kind of file system, by its name in the mount table.
struct DiskKind {
    const char* type;  // "nfs4", "fuse.glusterfs", ...
    const char* name;  // for people: "GlusterFS"
    bool network;      // reached by other machines
    // What the shop needs of it to lose no sale, one sentence; null for a local disk.
    const char* needs;
    // Whether the settings it needs can all be read in the mount table: then a
    // mount that has them is not warned about, and one with any of unsafeOptions
    // is. Otherwise every mount of it is warned about.
    bool settingsSeen;
    // Mount options (whole, or up to their "=") that lose sales; null-terminated.
    const char* const* unsafeOptions;
    // For a network kind that keeps every sale as it comes but can make one wait:
    // the settings that keep the wait short, one phrase; null otherwise.
    const char* shortWait = nullptr;
    // For such a kind, the client setting that keeps a search of a large shop
    // quick, one phrase; null otherwise.
    const char* quickSearch = nullptr;
    // Whether one listing of a directory hands the client every file's attributes
    // (and the right to answer for them), so that a statx of each file after it
    // need not ask the server once a file.
    bool listingBringsAttributes = false;
};
extern const DiskKind kDiskKinds[];
extern const size_t kDiskKindCount;

struct ShopDisk {
    std::string type;        // as the mount table names it; "" when not found
    std::string mountPoint;  // where it is mounted
    std::string source;      // what is mounted: "server:/export", a device
    std::string options;     // the mount's options, comma separated
    const DiskKind* kind;    // null for a kind the table does not hold
};

// The file system that holds the directory, from /proc/self/mountinfo (by device
// number). False when it can't be told.
bool findShopDisk(const char* directory, ShopDisk* disk);

// When the shop is on a network file system that the suite has not been shown
// safe on with the settings it sees: one sentence that names it, says what it
// needs and where the guide tells more. "" for a local disk or a safe setting.
std::string sharedDiskWarning(const ShopDisk& disk);

// When the shop is on a network file system of a kind that keeps every sale of
// tills on several machines: one sentence that names it, the settings that keep
// a sale's wait short and those that keep a search quick. "" for any other disk.
std::string sharedDiskNote(const ShopDisk& disk);

// Whether the directory is on a disk kind whose listing brings every file's
// attributes to the client at once (listingBringsAttributes).
bool listingBringsAttributes(const char* directory);

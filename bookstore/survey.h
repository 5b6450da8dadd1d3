// The shop as it is, for tools that look after a whole shop (tavora-shop): the
// directory's entries and book files read without creating them (listed.h reads
// the index).
#pragma once

#include <string>
#include <vector>

#include "record.h"
#include "shopfile.h"

enum class EntryKind { regular, directory, symlink, other };
struct ShopEntry {
    std::string name;
    EntryKind kind;  // as the directory holds it; links are not followed
};
// Every entry of the shop directory but "." and "..", sorted by name. False when
// the directory can't be read.
bool listShopEntries(std::vector<ShopEntry>* entries);

// What a read of a file as it is found: ok (read), missing, notRegular (a link,
// a directory, a FIFO: not read), linked (a regular file with a second hard link,
// which may be a file outside the shop: not read) or unreadable (not opened or
// not read).
enum class FileState { ok, missing, notRegular, linked, unreadable };

// Reads a book file without creating it or following a link. tokens: how many of
// the five fields the file supplied (0 for an empty file); whole: every token fit
// its field and no sixth followed (a save refuses a record that is not whole).
FileState inspectBookFile(const char* isbn, BookRecord* record, int* tokens, bool* whole = nullptr);

namespace shopfile {

// The state of a file whose open failed with this errno.
FileState fileStateOf(int error);

// Opens a file of the shop for reading as it is: no file is created, a link is
// not followed, and anything but a regular file is refused.
FileState openExisting(const char* name, Descriptor* file, struct stat* opened = nullptr);

// inspectBookFile, and with id given the file it read, for a save that replaces it.
FileState inspectFile(const char* isbn, BookRecord* record, int* tokens, bool* whole, FileId* id);

}  // namespace shopfile

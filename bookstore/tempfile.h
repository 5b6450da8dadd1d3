// The temporary files of the shop: every new version of a shop file is written
// aside under a hidden name, synced, and renamed over the old one, so that a
// reader, or the file after a crash, holds the old version or the new one and
// never a part of either. Internal to the bookstore library; called under the
// shop lock (or the import lock, for a group's files).
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "shopfile.h"

namespace shopfile {

// The one hidden temporary name of a shop file: "." before it and ".tmp" after
// ("111" is written as ".111.tmp", the index as ".index.txt.tmp"). One fixed name
// a file, so a crash leaves at most one leftover, which the next write removes;
// the leading "." keeps it from passing for a book.
std::string temporaryName(const char* name);

// The name an import's group writes a book's new file under before the shop lock
// is taken. It holds a space, which no book name holds, so it is never the
// temporary name of any book.
std::string groupTemporaryName(const char* isbn);

// A temporary file this program made: its name, and the very file it made there,
// so that a commit or a clean-up touches only that file. A program whose lock was
// lost (its lock file removed while it held it) may meet another's file of the
// same name, which it must neither rename into place nor remove.
struct Temporary {
    std::string name;  // empty: none made
    FileId made;
};

// Makes the temporary file fresh: whatever holds the name (a leftover, or a
// planted link, FIFO or hard link) is removed and the new file made exclusively,
// so nothing of that name is ever written through; with old given it takes that
// file's owner and mode. Returns the descriptor, or -1.
int createTemporary(Temporary* temp, const std::string& name, const struct stat* old);

// Syncs the file written through `file` (when sync is set) and closes it; on any
// failure the temporary file is removed and false returned.
bool finishTemporary(Descriptor& file, const Temporary& temp, bool sync);

// createTemporary, the bytes written, finishTemporary.
bool writeTemporary(Temporary* temp, const std::string& name, const char* data, size_t size,
                    const struct stat* old, bool sync);

// Renames the temporary file over target, when its name still holds the file made;
// a rename that fails removes it.
bool commitTemporary(const Temporary& temp, const char* target);

// Removes a temporary file that will not be committed, when its name still holds
// the file made.
void abandonTemporary(const Temporary& temp);

}  // namespace shopfile

// The shop directory's entries, and its book files read as they are.
#include "survey.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tokens.h"

namespace shopfile {

// A book read goes from inspectBookFile to inspectFile, which opens through openExisting and hands
// the descriptor to the token reader; a failed open has its errno turned into a state by
// fileStateOf. listShopEntries works apart from these, taking names and kinds from the current
// directory without opening the entries. Nothing is kept between calls: results come back through
// the caller's pointers.
FileState fileStateOf(int error) {
    switch (openFailureOf(error)) {
        case OpenFailure::missing: return FileState::missing;
        case OpenFailure::notRegular: return FileState::notRegular;
        case OpenFailure::linked: return FileState::linked;
        case OpenFailure::unreadable: break;
    }
    return FileState::unreadable;
}

FileState openExisting(const char* name, Descriptor* file, struct stat* opened) {
    *file = Descriptor(openShopFile(name, O_RDONLY, false, nullptr, opened));
    // errno is still the one the open left, so a call put between the two could change the state
    // reported.
    return file->valid() ? FileState::ok : fileStateOf(errno);
}

FileState inspectFile(const char* isbn, BookRecord* record, int* tokens, bool* whole, FileId* id) {
    // Outputs are reset before the name check, so a refused name or a failed open leaves a zeroed
    // record, no tokens and whole true: whole tells something only when the state is ok.
    std::memset(record, 0, sizeof *record);
    *tokens = 0;
    if (whole) *whole = true;
    if (id) *id = FileId{};
    if (!isValidBookName(isbn)) return FileState::unreadable;
    Descriptor file;
    struct stat opened;
    FileState state = openExisting(isbn, &file, &opened);
    if (state != FileState::ok) return state;
    if (id) *id = idOf(opened);
    RecordTokens read;
    // Only a caller that asks whether the record is whole pays for the read that
    // finds the end of the file.
    if (!readRecordTokens(file.get(), record, &read, whole != nullptr, opened.st_size))
        return FileState::unreadable;
    *tokens = read.tokens;
    if (whole) *whole = read.whole;
    return FileState::ok;
}

}  // namespace shopfile

using namespace shopfile;

bool listShopEntries(std::vector<ShopEntry>* entries) {
    entries->clear();
    DIR* dir = ::opendir(".");
    if (dir == nullptr) return false;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        struct stat st;
        EntryKind kind = EntryKind::other;
        // An entry whose stat fails, say one removed since readdir gave it, is still listed, as
        // other.
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISREG(st.st_mode))
                kind = EntryKind::regular;
            else if (S_ISDIR(st.st_mode))
                kind = EntryKind::directory;
            else if (S_ISLNK(st.st_mode))
                kind = EntryKind::symlink;
        }
        entries->push_back({entry->d_name, kind});
    }
    ::closedir(dir);
    // readdir promises no order. Names compare byte by byte, so "10" comes before "9".
    std::sort(entries->begin(), entries->end(),
              [](const ShopEntry& a, const ShopEntry& b) { return a.name < b.name; });
    return true;
}

FileState inspectBookFile(const char* isbn, BookRecord* record, int* tokens, bool* whole) {
    return inspectFile(isbn, record, tokens, whole, nullptr);
}

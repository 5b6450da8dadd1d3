// The index read as a stream of entries, and its appends.
#include "index.h"

#include <fcntl.h>

#include <cstring>
#include <memory>
#include <string>

#include "lockfile.h"

namespace shopfile {

// Reads the index as whitespace-separated tokens, and adds to it by appends. A lookup can be split
// in two: lookIndexFor scans without the lock and remembers the file's identity and an end offset,
// then indexListsSince, run under the lock, resumes from that offset if the file still matches.
// Appends go through appendIndexEntries, which needs the shop lock held; appendToIndex takes that
// lock itself.
IndexReader* openIndexFile(bool create) {
    int fd = openShopFile(kIndexName, O_RDONLY, create);
    return fd < 0 ? nullptr : new IndexReader(fd);
}

bool readBookEntry(IndexReader* reader, char entry[kFieldSize]) {
    for (;;) {
        // Length 0 ends the stream, while an entry that is too long or badly named only starts
        // another turn of the loop.
        size_t length = readToken(reader->source, entry);
        if (length == 0) return false;
        if (length <= kMaxToken && isValidBookName(entry)) return true;
    }
}

namespace {

// Reads entries from the reader's place, the index's offset `from`, until one is
// isbn. *end gets the offset after the last entry that whitespace ends. An entry
// that the end of the file ends counts only under the lock (locked): without it,
// it may be an append still being written.
bool findEntry(IndexReader* reader, const char* isbn, off_t from, bool locked, off_t* end) {
    ByteSource& src = reader->source;
    char entry[kFieldSize];
    *end = from;
    while (skipSpace(src)) {
        const size_t length = readToken(src, entry);
        // The buffer is used up and no more bytes come, so the end of the file, not whitespace,
        // ended this entry.
        const bool last = src.pos == src.len && !src.fill();
        if (last && !locked) break;
        // Bytes read less those still unread in the buffer: with from 1000, total 50, len 50 and
        // pos 14, *end is 1014.
        if (!last) *end = from + static_cast<off_t>(src.total - (src.len - src.pos));
        if (length <= kMaxToken && std::strcmp(entry, isbn) == 0) return true;
    }
    return false;
}

bool sameIndexFile(const IndexLook& look, const struct stat& st) {
    const FileId now = idOf(st);
    return look.known && look.file.exists && now.device == look.file.device &&
           now.inode == look.file.inode && st.st_size >= look.end;
}

}  // namespace

void lookIndexFor(const char* isbn, IndexLook* look) {
    *look = IndexLook{};
    struct stat st;
    const int fd = openShopFile(kIndexName, O_RDONLY, false, nullptr, &st);
    if (fd < 0) return;
    const std::unique_ptr<IndexReader> reader(new IndexReader(fd));
    look->file = idOf(st);
    look->listed = findEntry(reader.get(), isbn, 0, false, &look->end);
    // A read that failed midway leaves known false, so sameIndexFile rejects the look and the
    // index is read whole.
    look->known = !reader->source.failed;
}

bool indexListsSince(const char* isbn, const IndexLook& look) {
    struct stat st;
    const int fd = openShopFile(kIndexName, O_RDONLY, false, nullptr, &st);
    if (fd < 0) return false;
    const std::unique_ptr<IndexReader> reader(new IndexReader(fd));
    off_t from = 0;
    if (sameIndexFile(look, st)) {
        // A match found earlier stands without reading further.
        if (look.listed) return true;
        from = look.end;
        if (!seekTo(fd, from)) from = 0;
    }
    off_t end;
    return findEntry(reader.get(), isbn, from, true, &end);
}

bool appendIndexEntries(const char* entries, size_t size) {
    if (!ShopLock::stillHeld()) return false;
    bool created = false;
    struct stat st;
    Descriptor index(openShopFile(kIndexName, O_RDWR | O_APPEND, true, &created, &st));
    if (!index.valid()) return false;

    std::string text;
    if (st.st_size > 0) {
        char last;
        if (!readAt(index.get(), &last, 1, st.st_size - 1)) return false;
        // An index ending in "123" given "456 " becomes "123 456 "; without the space the two
        // would join as one entry.
        if (!isSpace(static_cast<unsigned char>(last))) text += ' ';
    }
    text.append(entries, size);
    bool ok = appendOnce(index.get(), text, st.st_size, kIndexName, "a half-written entry");
    // close() comes first in the condition so that it runs even when the append failed.
    ok = index.close() && ok;
    // Only a newly made file needs its directory entry synced; the outcome leaves ok as it was.
    if (ok && created) syncDirectoryOrSay(kIndexName);
    return ok;
}

bool appendIndexEntry(const char* isbn) {
    char entry[kFieldSize + 1];
    size_t n = strnlen(isbn, kMaxToken);
    std::memcpy(entry, isbn, n);
    // The space takes the place of a terminator, as the length is passed on: 13 characters make 14
    // bytes.
    entry[n] = ' ';
    return appendIndexEntries(entry, n + 1);
}

}  // namespace shopfile

IndexReader* openIndex() { return shopfile::openIndexFile(true); }

bool readIndexEntry(IndexReader* reader, char entry[kFieldSize]) {
    // Unlike readBookEntry, this hands on entries unchecked, and a null reader looks like the end
    // of the index.
    return reader != nullptr && shopfile::readToken(reader->source, entry) > 0;
}

void closeIndex(IndexReader* reader) { delete reader; }

bool appendToIndex(const char* isbn) {
    if (!isValidBookName(isbn)) return false;
    // O_APPEND alone is not atomic on NFS.
    ShopLock lock;
    return lock.held() && shopfile::appendIndexEntry(isbn);
}

bool indexLists(const char* isbn) {
    if (!isValidBookName(isbn)) return false;
    // A missing index is not created here and counts as not listing the ISBN.
    IndexReader* reader = shopfile::openIndexFile(false);
    if (reader == nullptr) return false;
    char entry[kFieldSize];
    bool listed = false;
    while (!listed && shopfile::readBookEntry(reader, entry))
        listed = std::strcmp(entry, isbn) == 0;
    closeIndex(reader);
    return listed;
}

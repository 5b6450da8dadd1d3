// The token reader of the shop's files: bytes of one open file read in pieces,
// whitespace-separated tokens, a book's five fields, and the index as a stream.
// Internal to the bookstore library.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "record.h"
#include "shopfile.h"

namespace shopfile {

// A book file is read up to its fifth token, and never more than this in all:
// a book line is at most 250 bytes, so a file that holds more before its fifth
// token has ended is no book file, and a read of it must end.
constexpr size_t kBookReadLimit = 64 * 1024;

// Buffered bytes of one open file, read with plain read() calls, never more than
// `limit` bytes in all.
struct ByteSource {
    int fd;
    char* buf;
    size_t capacity;
    size_t limit = static_cast<size_t>(-1);
    size_t pos = 0;
    size_t len = 0;
    size_t total = 0;        // bytes read so far
    bool ended = false;      // end of file met, the limit reached, or a read failed
    bool failed = false;     // a read failed
    bool overLimit = false;  // the file holds more than `limit` bytes

    bool fill();
};

// Skips whitespace; true when a byte of a token follows, false at the end.
bool skipSpace(ByteSource& src);

// Reads the next token into dst: skips whitespace, then takes bytes up to the
// next whitespace or the end. Bytes past the 49th are skipped, so a long token
// never spills into the next field. Returns the token's whole length, or 0
// when the end came first, in which case dst is left as it was.
size_t readToken(ByteSource& src, char dst[kFieldSize]);

// What a read of a book file found besides its fields.
struct RecordTokens {
    int tokens = 0;     // how many fields the file supplied
    bool whole = true;  // every token fit its field (and, where looked for, no sixth followed)
};

// Reads an open book file's record (emptied first): up to its fifth token, never
// more than kBookReadLimit bytes. A file that holds more than the limit before its
// fifth token ends gives what was read, cut, and is not whole. False, with the
// record and read emptied, when a read fails. With checkWhole set it also looks
// past the fifth token for a sixth; with the file's size known from the open
// (knownSize, -1 when not), a file read to that size needs no read to find its end.
bool readRecordTokens(int fd, BookRecord* record, RecordTokens* read, bool checkWhole,
                      off_t knownSize = -1);

}  // namespace shopfile

// "index.txt" read as a stream, through one buffer of fixed size: the walk, the
// shop tool's reads, remove's rewrite and the import's listing all read it so,
// and none holds the file whole, however long it has grown.
struct IndexReader {
    shopfile::Descriptor file;
    shopfile::ByteSource source;
    char buf[64 * 1024];

    explicit IndexReader(int fd) : file(fd), source{fd, buf, sizeof buf} {}
    // Whether the last byte read was whitespace (true for an empty file).
    bool endsWithSpace() const {
        return source.total == 0 || isSpace(static_cast<unsigned char>(buf[source.len - 1]));
    }
};

// The token reader: buffered reads of one file, tokens, and a book's record.
#include "tokens.h"

#include <cstring>

namespace shopfile {

bool ByteSource::fill() {
    if (ended) return false;
    const size_t room = limit - total < capacity ? limit - total : capacity;
    ssize_t n;
    if (room == 0) {
        // At the limit: one byte more tells a file that ends here from a longer one.
        char probe;
        n = readSome(fd, &probe, 1);
        ended = true;
        failed = n < 0;
        overLimit = n > 0;
        return false;
    }
    n = readSome(fd, buf, room);
    if (n <= 0) {
        ended = true;
        failed = n < 0;
        return false;
    }
    pos = 0;
    len = static_cast<size_t>(n);
    total += len;
    return true;
}

bool skipSpace(ByteSource& src) {
    for (;;) {
        while (src.pos < src.len && isSpace(static_cast<unsigned char>(src.buf[src.pos])))
            ++src.pos;
        if (src.pos < src.len) return true;
        if (!src.fill()) return false;
    }
}

size_t readToken(ByteSource& src, char dst[kFieldSize]) {
    if (!skipSpace(src)) return 0;
    size_t length = 0;
    for (;;) {
        while (src.pos < src.len) {
            char c = src.buf[src.pos];
            if (isSpace(static_cast<unsigned char>(c))) {
                dst[length < kMaxToken ? length : kMaxToken] = '\0';
                return length;
            }
            if (length < kMaxToken) dst[length] = c;
            ++length;
            ++src.pos;
        }
        if (!src.fill()) break;
    }
    dst[length < kMaxToken ? length : kMaxToken] = '\0';
    return length;
}

namespace {

// Whether another token follows: whitespace skipped, the end found by a read or,
// when the file's size is known, by having read that much.
bool tokenFollows(ByteSource& src, off_t knownSize) {
    for (;;) {
        while (src.pos < src.len && isSpace(static_cast<unsigned char>(src.buf[src.pos])))
            ++src.pos;
        if (src.pos < src.len) return true;
        if (knownSize >= 0 && src.total >= static_cast<size_t>(knownSize)) return false;
        if (!src.fill()) return false;
    }
}

}  // namespace

bool readRecordTokens(int fd, BookRecord* record, RecordTokens* read, bool checkWhole,
                      off_t knownSize) {
    std::memset(record, 0, sizeof *record);
    *read = RecordTokens{};
    // A book line is at most 250 bytes; one read takes a whole record.
    char buf[512];
    ByteSource src{fd, buf, sizeof buf};
    src.limit = kBookReadLimit;
    char* fields[] = {record->name, record->price, record->quantity, record->author,
                      record->publisher};
    for (char* field : fields) {
        size_t length = readToken(src, field);
        if (length == 0) break;
        ++read->tokens;
        // Cut to the field, or cut short by a zero byte inside it.
        if (length > kMaxToken || strnlen(field, kFieldSize) != length) read->whole = false;
    }
    if (src.failed) {
        std::memset(record, 0, sizeof *record);
        *read = RecordTokens{};
        return false;
    }
    // More than the limit before the fifth token ended: a token far longer than a
    // field, which is a record that does not read back whole, like any other.
    if (src.overLimit) read->whole = false;
    // A sixth token, or more bytes past the limit than can be looked at.
    if (checkWhole && read->tokens == 5 &&
        (tokenFollows(src, knownSize) || src.overLimit || src.failed))
        read->whole = false;
    return true;
}

}  // namespace shopfile

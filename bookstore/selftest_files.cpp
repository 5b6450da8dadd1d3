// The self-test's files, through the book file's own read and write.
#include "selftest_files.h"

#include <cerrno>
#include <cstring>

#include "bookfile.h"
#include "shopfile.h"

using namespace shopfile;

// Gives the self-test its own hidden files while reading and writing them through the same record
// functions a book file uses. Each function that takes a name checks it here first, so a name
// outside the prefix is refused before the disk is touched. The prefix must be followed by at
// least one character, and strnlen stops at 50, so an overlong name measures 50 and fails the 49
// limit.
bool isSelfTestName(const char* name) {
    const size_t prefix = std::strlen(kSelfTestPrefix);
    const size_t length = strnlen(name, kFieldSize);
    if (length <= prefix || length > kMaxToken || std::strncmp(name, kSelfTestPrefix, prefix) != 0)
        return false;
    for (size_t i = prefix; i < length; ++i) {
        const char c = name[i];
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!allowed) return false;
    }
    return true;
}

FileState readSelfTestFile(const char* name, BookRecord* record, int* tokens) {
    *tokens = 0;
    std::memset(record, 0, sizeof *record);
    if (!isSelfTestName(name)) {
        errno = EINVAL;
        return FileState::unreadable;
    }
    RecordRead read;
    if (readRecordFile(name, record, false, &read, true)) {
        *tokens = read.tokens;
        return FileState::ok;
    }
    // errno stays the open's, or the read's, for the caller to tell.
    if (read.error == 0) return FileState::unreadable;
    // The error is mapped to a state first and errno set last, so nothing the mapping does can
    // disturb what the caller reads.
    const FileState state = fileStateOf(read.error);
    errno = read.error;
    return state;
}

bool writeSelfTestFile(const char* name, const BookRecord& record) {
    return isSelfTestName(name) && writeRecordFile(name, record);
}

bool createSelfTestFile(const char* name) {
    if (!isSelfTestName(name)) return false;
    Descriptor file(createExclusive(name, 0666));
    // A failed close counts as a failed create, though the name may then exist.
    return file.valid() && file.close();
}

bool removeSelfTestFile(const char* name) { return isSelfTestName(name) && removeName(name); }

StaleOpens staleOpens() {
    const StaleCounts counts = staleCounts();
    return {counts.retried, counts.failed};
}

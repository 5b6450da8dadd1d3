// Reading a book file, and writing its new version aside and renaming it in.
#include "bookfile.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "lockfile.h"
#include "tempfile.h"

namespace shopfile {

bool readRecordFile(const char* isbn, BookRecord* record, bool create, RecordRead* read,
                    bool checkWhole) {
    std::memset(record, 0, sizeof *record);
    *read = RecordRead{};
    struct stat opened;
    Descriptor file(openShopFile(isbn, O_RDONLY, create, nullptr, &opened));
    if (!file.valid()) {
        read->error = errno;
        read->missing = errno == ENOENT;
        return false;
    }
    read->file = idOf(opened);
    return readRecordTokens(file.get(), record, read, checkWhole, opened.st_size);
}

bool prepareRecordFile(const char* isbn, const BookRecord& record, Temporary* temp,
                       const FileId* read) {
    char line[kBookLineSize];
    const size_t size = formatBookLine(record, line);
    struct stat old;
    bool replacing = false;
    if (!replaceable(isbn, &old, &replacing)) return false;
    if (read && !stillHolds(isbn, *read)) return false;
    return writeTemporary(temp, temporaryName(isbn), line, size, replacing ? &old : nullptr, true);
}

bool commitRecordFile(const char* isbn, const Temporary& temp) {
    if (!commitTemporary(temp, isbn)) return false;
    // The book is written once the rename is done; a directory that refuses
    // its sync leaves the rename to the file system's own time.
    syncDirectoryOrSay(isbn);
    return true;
}

bool writeRecordFile(const char* isbn, const BookRecord& record) {
    Temporary temp;
    return prepareRecordFile(isbn, record, &temp) && commitRecordFile(isbn, temp);
}

}  // namespace shopfile

bool readBookRecord(const char* isbn, BookRecord* record, bool create) {
    std::memset(record, 0, sizeof *record);
    if (!isValidBookName(isbn)) return false;
    shopfile::RecordRead read;
    return shopfile::readRecordFile(isbn, record, create, &read);
}

bool writeBookRecord(const char* isbn, const BookRecord& record) {
    if (!isValidBookName(isbn)) return false;
    // Two writers of one book share its temporary file; the lock keeps them apart.
    ShopLock lock;
    return lock.held() && shopfile::writeRecordFile(isbn, record);
}

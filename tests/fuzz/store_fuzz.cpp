// Fuzz target for the book record files: arbitrary bytes as a book file and as
// an index, read, walked and written back. Runs in an empty scratch directory
// (tests/fuzz/run.sh makes one) and clears it before every input.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bookstore.h"

namespace {

void clearDirectory() {
    DIR* dir = opendir(".");
    if (dir == nullptr) std::abort();
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        if (unlink(entry->d_name) != 0) rmdir(entry->d_name);
    }
    closedir(dir);
}

void putFile(const char* name, const uint8_t* data, size_t size) {
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) std::abort();
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n <= 0) std::abort();
        data += n;
        size -= static_cast<size_t>(n);
    }
    close(fd);
}

// A field as a reader leaves it: terminated within its buffer, free of
// whitespace, and zero-filled by the converters.
void checkField(const char* field) {
    size_t length = strnlen(field, kFieldSize);
    if (length >= static_cast<size_t>(kFieldSize)) std::abort();
    for (size_t i = 0; i < length; ++i)
        if (std::strchr(" \t\n\v\f\r", field[i]) != nullptr) std::abort();
}

// With whole tokens (no zero byte inside one, which ends the field's text
// early) the fields fill in order: no field follows an empty one.
void checkRecord(const BookRecord& record, bool wholeTokens) {
    const char* fields[] = {record.name, record.price, record.quantity, record.author,
                            record.publisher};
    bool gap = false;
    for (const char* field : fields) {
        checkField(field);
        if (wholeTokens && gap && field[0] != '\0') std::abort();
        gap = gap || field[0] == '\0';
    }
}

bool sameRecord(const BookRecord& a, const BookRecord& b) {
    return std::strcmp(a.name, b.name) == 0 && std::strcmp(a.price, b.price) == 0 &&
           std::strcmp(a.quantity, b.quantity) == 0 && std::strcmp(a.author, b.author) == 0 &&
           std::strcmp(a.publisher, b.publisher) == 0;
}

// The file's tokens as an independent reader splits them.
std::vector<std::string> tokensOf(const uint8_t* data, size_t size) {
    std::vector<std::string> tokens;
    std::string token;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || std::strchr(" \t\n\v\f\r", data[i]) != nullptr || data[i] == 0) {
            if (i < size && data[i] == 0) {
                token += '\0';
                continue;
            }
            if (!token.empty()) tokens.push_back(token);
            token.clear();
        } else {
            token += static_cast<char>(data[i]);
        }
    }
    return tokens;
}

// The locked update writes a record back only when it read back whole: one to
// five tokens, none longer than a field or holding a zero byte. What it writes is
// then exactly those tokens.
void checkUpdate(const uint8_t* data, size_t size) {
    putFile("111", data, size);
    const std::vector<std::string> tokens = tokensOf(data, size);
    bool whole = !tokens.empty() && tokens.size() <= 5;
    for (const std::string& token : tokens)
        whole = whole && token.size() < static_cast<size_t>(kFieldSize) &&
                token.find('\0') == std::string::npos;
    UpdateStatus status = updateBookRecord("111", [](BookRecord&, bool exists) {
        return exists ? UpdateAction::write : UpdateAction::keep;
    });
    if ((status == UpdateStatus::written) != whole) std::abort();
    if (!whole) return;
    std::string line;
    for (size_t i = 0; i < 5; ++i)
        line += (i < tokens.size() ? tokens[i] : "") + (i < 4 ? " " : "\n");
    int fd = open("111", O_RDONLY);
    if (fd < 0) std::abort();
    std::string content(line.size() + 1, '\0');
    ssize_t n = read(fd, content.data(), content.size());
    close(fd);
    if (n != static_cast<ssize_t>(line.size()) || content.compare(0, line.size(), line) != 0)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    clearDirectory();
    checkUpdate(data, size);

    // The bytes as a book file; what was read writes back and reads the same.
    bool wholeTokens = std::memchr(data, 0, size) == nullptr;
    putFile("111", data, size);
    BookRecord record;
    if (!readBookRecord("111", &record, false)) std::abort();
    checkRecord(record, wholeTokens);
    if (!writeBookRecord("111", record)) std::abort();
    BookRecord again;
    if (!readBookRecord("111", &again, false)) std::abort();
    if (wholeTokens && !sameRecord(record, again)) std::abort();

    // The converters on the bytes as a typed text of up to 200 characters.
    std::string typed(reinterpret_cast<const char*>(data), size < 200 ? size : 200);
    char converted[kFieldSize];
    fieldToStore(typed.c_str(), converted);
    if (converted[kFieldSize - 1] != '\0') std::abort();
    fieldToDisplay(typed.c_str(), converted);
    if (converted[kFieldSize - 1] != '\0') std::abort();

    // The bytes as an index: every entry a bounded token; the walk visits the
    // listed books, creating the missing ones, and looks for the first field
    // of the book file above.
    putFile("index.txt", data, size);
    IndexReader* reader = openIndex();
    if (reader == nullptr) std::abort();
    char entry[kFieldSize];
    while (readIndexEntry(reader, entry)) checkField(entry);
    closeIndex(reader);
    char isbn[kFieldSize];
    BookRecord found;
    if (findBookByField(BookField::name, record.name, isbn, &found)) {
        if (!isValidBookName(isbn) || std::strcmp(found.name, record.name) != 0) std::abort();
        checkRecord(found, true);
    }
    indexLists("111");
    return 0;
}

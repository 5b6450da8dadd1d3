// The book record's fields, its line in the book file, and the name check.
#include "record.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "shopfile.h"

const BookField kFileOrder[kBookFields] = {BookField::name, BookField::price, BookField::quantity,
                                           BookField::author, BookField::publisher};

char* bookField(BookRecord& record, BookField field) {
    switch (field) {
        case BookField::name: return record.name;
        case BookField::price: return record.price;
        case BookField::quantity: return record.quantity;
        case BookField::author: return record.author;
        case BookField::publisher: return record.publisher;
    }
    return record.name;
}

const char* bookField(const BookRecord& record, BookField field) {
    return bookField(const_cast<BookRecord&>(record), field);
}

bool sameFields(const BookRecord& a, const BookRecord& b) {
    return std::all_of(std::begin(kFileOrder), std::end(kFileOrder), [&](BookField f) {
        return std::strcmp(bookField(a, f), bookField(b, f)) == 0;
    });
}

std::size_t formatBookLine(const BookRecord& record, char line[kBookLineSize]) {
    std::size_t size = 0;
    for (BookField f : kFileOrder) {
        const char* field = bookField(record, f);
        const std::size_t n = strnlen(field, kMaxToken);
        std::memcpy(line + size, field, n);
        size += n;
        line[size++] = ' ';
    }
    line[size - 1] = '\n';
    return size;
}

bool isValidBookName(const char* isbn) {
    if (isbn == nullptr) return false;
    size_t length = strnlen(isbn, kFieldSize);
    if (length == 0 || length > kMaxToken) return false;
    // A leading "." rules out "." and "..", and keeps the store's own hidden
    // lock and temporary files out of reach.
    if (isbn[0] == '.') return false;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(isbn[i]);
        if (c <= ' ' || c == 127 || c == '/') return false;
    }
    // In any letter case: a file system that ignores case would fold "INDEX.TXT"
    // onto the index.
    return strcasecmp(isbn, shopfile::kIndexName) != 0;
}

namespace {

void convertField(const char* src, char dst[kFieldSize], char from, char to) {
    size_t length = strnlen(src, kMaxToken);
    for (size_t i = 0; i < length; ++i) dst[i] = src[i] == from ? to : src[i];
    std::memset(dst + length, 0, kFieldSize - length);
}

}  // namespace

void fieldToDisplay(const char* src, char dst[kFieldSize]) { convertField(src, dst, '|', ' '); }

void fieldToStore(const char* src, char dst[kFieldSize]) { convertField(src, dst, ' ', '|'); }

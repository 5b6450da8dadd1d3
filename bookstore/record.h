// One book as the store holds it: its record of five fields, the name check of a
// book file, the stored and shown forms of a field, and the book file's line.
#pragma once

#include <cstddef>

constexpr int kFieldSize = 50;             // 49 characters and a terminator
constexpr int kMaxToken = kFieldSize - 1;  // the longest token a field holds

// One book, in file order. Name, author and publisher in stored form ("|" for space).
struct BookRecord {
    char name[kFieldSize];
    char price[kFieldSize];
    char quantity[kFieldSize];
    char author[kFieldSize];
    char publisher[kFieldSize];
};

enum class BookField { name, price, quantity, author, publisher };
constexpr int kBookFields = 5;
extern const BookField kFileOrder[kBookFields];  // name, price, quantity, author, publisher
char* bookField(BookRecord& record, BookField field);
const char* bookField(const BookRecord& record, BookField field);

// Whether the five fields are equal byte for byte.
bool sameFields(const BookRecord& a, const BookRecord& b);

// The book file's line: the five fields in file order, one space between them and
// a line end after the last. Returns its length; line holds kBookLineSize bytes.
constexpr std::size_t kBookLineSize = kBookFields * kFieldSize;
std::size_t formatBookLine(const BookRecord& record, char line[kBookLineSize]);

// The whitespace that ends a token in a shop file (as isspace in the C locale).
inline bool isSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Whether a name from outside (a typed ISBN, an index entry) may name a book file:
// 1 to 49 bytes, no "/", whitespace or control byte, no leading "." (which keeps
// out the lock file and the temporary files), not "index.txt" in any letter case.
bool isValidBookName(const char* isbn);

void fieldToDisplay(const char* src, char dst[kFieldSize]);  // "|" becomes space
void fieldToStore(const char* src, char dst[kFieldSize]);    // space becomes "|"

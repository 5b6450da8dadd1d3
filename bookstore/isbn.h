// The ISBN rule: which names of books are ISBNs, the digits a scanner reads for
// one written with hyphens or spaces, and whether its check digit is right.
#pragma once

#include <string>

enum class IsbnKind {
    other,   // no ISBN: a shop's own code, which no rule here concerns
    isbn13,  // 13 digits beginning 978 or 979
    isbn10,  // 9 digits and a check digit or X
};

struct IsbnReading {
    IsbnKind kind = IsbnKind::other;
    std::string digits;      // the ISBN as a scanner reads it: its digits (and X) only
    bool separated = false;  // written with hyphens or spaces between them
    char checkDigit = 0;     // what the digits before the last make the last one
    bool checkRight = false;
};

// Reads a name given to a book: digits (X last, for an ISBN-10) with hyphens or
// spaces between them, and nothing else, make an ISBN once those are taken out.
IsbnReading readIsbn(const std::string& text);

// What is wrong with the name as an ISBN, one sentence for a person ("" when
// nothing is, or it is no ISBN): the separators and the digits a scanner reads,
// then a wrong check digit.
std::string isbnWarning(const std::string& text);

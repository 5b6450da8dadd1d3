// The ISBN rule: the digit form and the check digits of ISBN-13 and ISBN-10.
#include "isbn.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// ISBN-13: weights 1 and 3 in turn, the check digit making the sum a multiple of 10.
char isbn13Check(const std::string& d) {
    int sum = 0;
    for (int i = 0; i < 12; ++i) sum += (d[i] - '0') * (i % 2 == 0 ? 1 : 3);
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// ISBN-10: weights 10 down to 2, the check digit (X for ten) making the sum a
// multiple of 11.
char isbn10Check(const std::string& d) {
    int sum = 0;
    for (int i = 0; i < 9; ++i) sum += (d[i] - '0') * (10 - i);
    const int check = (11 - sum % 11) % 11;
    return check == 10 ? 'X' : static_cast<char>('0' + check);
}

}  // namespace

IsbnReading readIsbn(const std::string& text) {
    IsbnReading r;
    std::string digits;
    bool lastWasDigit = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (isDigit(c) || ((c == 'X' || c == 'x') && i + 1 == text.size())) {
            digits += c == 'x' ? 'X' : c;
            lastWasDigit = true;
        } else if ((c == '-' || c == ' ') && lastWasDigit && i + 1 < text.size()) {
            r.separated = true;
            lastWasDigit = false;  // one separator between two digits
        } else {
            return {};
        }
    }
    const bool hasX = !digits.empty() && digits.back() == 'X';
    if (digits.size() == 13 && !hasX &&
        (digits.compare(0, 3, "978") == 0 || digits.compare(0, 3, "979") == 0)) {
        r.kind = IsbnKind::isbn13;
        r.checkDigit = isbn13Check(digits);
    } else if (digits.size() == 10) {
        r.kind = IsbnKind::isbn10;
        r.checkDigit = isbn10Check(digits);
    } else {
        return {};
    }
    r.digits = digits;
    r.checkRight = digits.back() == r.checkDigit;
    return r;
}

std::string isbnWarning(const std::string& text) {
    const IsbnReading r = readIsbn(text);
    if (r.kind == IsbnKind::other) return "";
    std::string warning;
    if (r.separated)
        warning = "an ISBN written with hyphens or spaces, which a scanner never reads: it reads " +
                  r.digits;
    if (!r.checkRight) {
        if (!warning.empty()) warning += "; ";
        warning += std::string(r.kind == IsbnKind::isbn13 ? "an ISBN-13" : "an ISBN-10") +
                   " whose check digit is wrong: the digits before it make it " + r.checkDigit;
    }
    return warning;
}

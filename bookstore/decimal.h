// The one grammar of numbers in shop texts (prices, quantities, stocks): its
// scanner, and what the store, the till and the shop tool read with it.
#pragma once

#include <string>
#include <string_view>

// A decimal number as written, after leading whitespace: an optional sign, digits
// with an optional point and digits (at least one digit in all), and an optional
// exponent ("e" or "E", an optional sign, digits). Its value is digits times ten
// to the power of exponent.
struct Decimal {
    bool negative = false;  // a "-" was written (also before a zero)
    std::string digits;     // without leading zeros; empty for zero
    long long exponent = 0;
    bool isZero() const { return digits.empty(); }
    bool belowZero() const { return negative && !digits.empty(); }
};

// Scans the longest decimal prefix of text. *end gets the first character after it
// (text itself, and false returned, when there is none). An exponent beyond a
// billion is taken as a billion: past any a field can hold, the value is out of
// reach anyway.
bool scanDecimal(const char* text, Decimal* number, const char** end);

// Whether the whole text, leading whitespace aside, is one decimal number.
bool scanWholeDecimal(const char* text, Decimal* number);

// Reads a price, quantity or stock text: the longest decimal prefix, 0 when there
// is none. "0x10" and "inf" read 0; "1e400" reads as infinite. With end given,
// *end is the first character after the number (text itself when there is none),
// so a caller can ask whether the whole text is a number.
double readDecimal(const char* text, const char** end = nullptr);

// Whether the whole text, leading whitespace aside, is one decimal number; its
// value goes to *value.
bool readWholeNumber(const char* text, double* value);

// Whether both texts are whole decimal numbers (as readWholeNumber takes them) of
// exactly the same value: "13.50" and "13.5", "3." and "3", "11.00" and "1.1e1"
// are; "0.1" and "0.10000000000000001" are not, though they read as one double.
bool sameDecimal(const char* a, const char* b);

// A double holds every whole number up to 2^53 and not beyond: the largest stock a
// sale counts down exactly, and the largest quantity a save takes.
constexpr double kLargestExactCount = 9007199254740992.0;

// A count written in the shop's own files (a journal line's number, the self-test's
// counters): 1 to 18 digits and nothing else.
bool readCount(std::string_view text, long long* value);

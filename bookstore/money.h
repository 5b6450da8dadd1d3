// Amounts of money in whole cents: the price rules, the amount of a sale computed
// exactly in decimal from a price text, the two-place form it is shown and written
// in, and the till's rule for a quantity text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "decimal.h"

// The price rules, both on the one decimal scanner. The till's: the whole text is
// one decimal number, not below zero ("-0" is a price of nothing); *price gets it.
bool readPrice(const char* text, Decimal* price);
// The save's: the whole text is one decimal number whose value, read as a double,
// is finite and not below zero. It refuses "1e400", which the till would refuse as
// too large, and takes a negative number too small for a double ("-1e-400", read as
// -0), which the till refuses.
bool isPriceText(const char* text);

enum class AmountStatus {
    ok,
    priceNotValid,  // the price text is not one decimal number, or it is below zero
    tooLarge,       // the amount's cents do not fit a 64-bit integer
};

// The price text (a decimal number as readWholeNumber takes it: leading whitespace,
// optional sign, digits with an optional point, optional exponent) times the whole
// quantity, exactly in decimal, rounded half away from zero to the cent: "19.99"
// x 7 is 13993, "0.005" x 1 is 1, "12.50" x -2 is -2500. *cents is set only on ok.
AmountStatus saleAmountCents(const char* priceText, long quantity, std::int64_t* cents);

// "139.93", "13500.00", "-25.00", "0.00": plain decimal, exactly two places, never
// an exponent. size 24 holds every amount; a smaller buffer gets a cut text.
constexpr std::size_t kCentsTextSize = 24;
void formatCents(std::int64_t cents, char* text, std::size_t size);

// A sum of amounts in cents, 128 bits wide, so that no sum of 64-bit amounts a
// journal can hold (fewer than 2^63 lines) wraps: two sales at 46116860184273879.04
// sum to 92233720368547758.08, not to a negative.
__extension__ typedef __int128 WideCents;
class CentsSum {
public:
    CentsSum& operator+=(std::int64_t cents) {
        sum_ += cents;
        return *this;
    }
    CentsSum& operator+=(const CentsSum& other) {
        sum_ += other.sum_;
        return *this;
    }
    friend CentsSum operator+(CentsSum a, const CentsSum& b) { return a += b; }
    CentsSum& operator-=(const CentsSum& other) {
        sum_ -= other.sum_;
        return *this;
    }
    friend CentsSum operator-(CentsSum a, const CentsSum& b) { return a -= b; }
    // The sum in 64-bit cents, held at the limits where it passes them (a chart's scale).
    std::int64_t clamped() const {
        return sum_ > INT64_MAX   ? INT64_MAX
               : sum_ < INT64_MIN ? INT64_MIN
                                  : static_cast<std::int64_t>(sum_);
    }
    // As formatCents writes an amount: "139.93", "-25.00", however large.
    std::string text() const;

private:
    WideCents sum_ = 0;
};

// Reads an amount written by formatCents back ("-25.00" is -2500); false for any
// other text (no sign but "-", no leading zero, no "-0.00", exactly two places).
bool parseCents(const char* text, std::int64_t* cents);

// The till's quantity rule: the whole text is an optional "-" and 1 to 5 digits,
// not all zeros, so 1 to 99999 copies sold or -1 to -99999 returned. *quantity is
// set only when the text is one.
bool readSaleQuantity(const char* text, long* quantity);

// Amounts in whole cents, computed from the price text in decimal digits so that no
// binary rounding creeps in: 19.99 x 7 is 139.93, never 139.92999….
#include "money.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "decimal.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Product of a digit string and a whole number, least significant digit first.
std::vector<int> multiply(const std::string& digits, unsigned long long factor) {
    std::vector<int> factorDigits;
    for (; factor > 0; factor /= 10) factorDigits.push_back(static_cast<int>(factor % 10));
    std::vector<int> product(digits.size() + factorDigits.size() + 1, 0);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const int digit = digits[digits.size() - 1 - i] - '0';
        for (std::size_t j = 0; j < factorDigits.size(); ++j)
            product[i + j] += digit * factorDigits[j];
    }
    for (std::size_t i = 0; i + 1 < product.size(); ++i) {
        product[i + 1] += product[i] / 10;
        product[i] %= 10;
    }
    while (!product.empty() && product.back() == 0) product.pop_back();
    return product;
}

}  // namespace

bool readPrice(const char* text, Decimal* price) {
    // "-0" is a price of nothing, as it reads; any other negative price is refused.
    return scanWholeDecimal(text, price) && !price->belowZero();
}

bool isPriceText(const char* text) {
    double value = 0;
    return readWholeNumber(text, &value) && value >= 0 && std::isfinite(value);
}

AmountStatus saleAmountCents(const char* priceText, long quantity, std::int64_t* cents) {
    Decimal price;
    if (!readPrice(priceText, &price)) return AmountStatus::priceNotValid;

    const bool negative = quantity < 0;
    // Negated in unsigned arithmetic, so the most negative long has a magnitude too.
    const unsigned long long copies = negative ? 0ULL - static_cast<unsigned long long>(quantity)
                                               : static_cast<unsigned long long>(quantity);
    const std::vector<int> product = multiply(price.digits, copies);
    if (product.empty()) {
        *cents = 0;
        return AmountStatus::ok;
    }

    // The product times ten to the power of places is the amount in cents.
    const long long places = price.exponent + 2;
    const auto length = static_cast<long long>(product.size());
    // 20 digits already exceed every 64-bit magnitude.
    if (length + places > 20) return AmountStatus::tooLarge;

    const unsigned long long limit =
        static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max()) +
        (negative ? 1 : 0);
    unsigned long long magnitude = 0;
    for (long long i = length + places - 1; i >= 0; --i) {
        const long long at = i - places;  // digit of the product at this place of the cents
        const int digit = at >= 0 && at < length ? product[static_cast<std::size_t>(at)] : 0;
        if (magnitude > (limit - static_cast<unsigned long long>(digit)) / 10)
            return AmountStatus::tooLarge;
        magnitude = magnitude * 10 + static_cast<unsigned long long>(digit);
    }
    // Rounded half away from zero on the first digit below the cent: whatever
    // follows a 5 only makes the part dropped larger than a half.
    const long long firstDropped = -places - 1;
    if (firstDropped >= 0 && firstDropped < length &&
        product[static_cast<std::size_t>(firstDropped)] >= 5) {
        if (magnitude == limit) return AmountStatus::tooLarge;
        ++magnitude;
    }
    *cents = negative ? static_cast<std::int64_t>(0ULL - magnitude)
                      : static_cast<std::int64_t>(magnitude);
    return AmountStatus::ok;
}

void formatCents(std::int64_t cents, char* text, std::size_t size) {
    const bool negative = cents < 0;
    const unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(cents)
                                                  : static_cast<unsigned long long>(cents);
    std::snprintf(text, size, "%s%llu.%02llu", negative ? "-" : "", magnitude / 100,
                  magnitude % 100);
}

std::string CentsSum::text() const {
    const bool negative = sum_ < 0;
    __extension__ typedef unsigned __int128 Magnitude;
    Magnitude magnitude = negative ? Magnitude(0) - Magnitude(sum_) : Magnitude(sum_);
    const auto centsPart = static_cast<unsigned>(magnitude % 100);
    magnitude /= 100;
    std::string whole;
    do {
        whole.insert(whole.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude > 0);
    char fraction[4];
    std::snprintf(fraction, sizeof fraction, ".%02u", centsPart);
    return (negative ? "-" : "") + whole + fraction;
}

bool parseCents(const char* text, std::int64_t* cents) {
    const char* p = text;
    const bool negative = *p == '-';
    if (negative) ++p;
    const char* whole = p;
    while (isDigit(*p)) ++p;
    const auto wholeDigits = p - whole;
    if (wholeDigits == 0 || (wholeDigits > 1 && *whole == '0')) return false;
    if (p[0] != '.' || !isDigit(p[1]) || !isDigit(p[2]) || p[3] != '\0') return false;

    const unsigned long long limit =
        static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max()) +
        (negative ? 1 : 0);
    unsigned long long magnitude = 0;
    for (const char* d = whole; *d; ++d) {
        if (*d == '.') continue;
        const auto digit = static_cast<unsigned long long>(*d - '0');
        if (magnitude > (limit - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    if (negative && magnitude == 0) return false;  // formatCents writes "0.00"
    *cents = negative ? static_cast<std::int64_t>(0ULL - magnitude)
                      : static_cast<std::int64_t>(magnitude);
    return true;
}

bool readSaleQuantity(const char* text, long* quantity) {
    const char* p = text;
    const bool negative = *p == '-';
    if (negative) ++p;
    long value = 0;
    int digits = 0;
    for (; isDigit(*p); ++p, ++digits) {
        if (digits == 5) return false;
        value = value * 10 + (*p - '0');
    }
    if (*p != '\0' || digits == 0 || value == 0) return false;
    *quantity = negative ? -value : value;
    return true;
}

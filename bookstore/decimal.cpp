// The decimal scanner, and the readings of a number made on it.
#include "decimal.h"

#include <algorithm>
#include <cstdlib>

#include "record.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

constexpr long long kExponentLimit = 1000000000LL;

// Leading whitespace, where the number's own text begins.
const char* numberStart(const char* text) {
    while (isSpace(static_cast<unsigned char>(*text))) ++text;
    return text;
}

}  // namespace

bool scanDecimal(const char* text, Decimal* number, const char** end) {
    *number = Decimal{};
    const char* p = numberStart(text);
    if (*p == '+' || *p == '-') number->negative = *p++ == '-';
    bool any = false;
    long long fractionDigits = 0;
    for (bool fraction = false;; ++p) {
        if (*p == '.' && !fraction) {
            fraction = true;
            continue;
        }
        if (!isDigit(*p)) break;
        any = true;
        if (fraction) ++fractionDigits;
        if (!(number->digits.empty() && *p == '0')) number->digits += *p;
    }
    if (!any) {
        *number = Decimal{};
        *end = text;
        return false;
    }
    long long written = 0;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        const bool down = *q == '-';
        if (*q == '+' || *q == '-') ++q;
        // An "e" without digits is no exponent: the number ends before it.
        if (isDigit(*q)) {
            for (; isDigit(*q); ++q) written = std::min(written * 10 + (*q - '0'), kExponentLimit);
            if (down) written = -written;
            p = q;
        }
    }
    number->exponent = written - fractionDigits;
    *end = p;
    return true;
}

bool scanWholeDecimal(const char* text, Decimal* number) {
    const char* end = nullptr;
    return scanDecimal(text, number, &end) && *end == '\0';
}

double readDecimal(const char* text, const char** end) {
    Decimal number;
    const char* stop = nullptr;
    const bool any = scanDecimal(text, &number, &stop);
    if (end) *end = stop;
    if (!any) return 0;
    // Only the scanned prefix reaches strtod, so none of its wider forms (hexadecimal,
    // "inf", "nan") can be read; the C locale's point is the decimal point.
    const std::string prefix(numberStart(text), stop);
    return std::strtod(prefix.c_str(), nullptr);
}

bool readWholeNumber(const char* text, double* value) {
    const char* end = nullptr;
    *value = readDecimal(text, &end);
    return end != text && *end == '\0';
}

bool sameDecimal(const char* a, const char* b) {
    Decimal x, y;
    if (!scanWholeDecimal(a, &x) || !scanWholeDecimal(b, &y)) return false;
    // Zero of either sign is one value; otherwise trailing zeros move to the exponent.
    if (x.isZero() || y.isZero()) return x.isZero() && y.isZero();
    for (Decimal* d : {&x, &y})
        while (d->digits.back() == '0') {
            d->digits.pop_back();
            ++d->exponent;
        }
    return x.negative == y.negative && x.digits == y.digits && x.exponent == y.exponent;
}

bool readCount(std::string_view text, long long* value) {
    if (text.empty() || text.size() > 18) return false;
    long long v = 0;
    for (char c : text) {
        if (!isDigit(c)) return false;
        v = v * 10 + (c - '0');
    }
    *value = v;
    return true;
}

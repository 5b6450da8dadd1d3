// The tax a price holds, exactly in whole cents.
#include "tax.h"

bool readTaxRate(const std::string& text, int* hundredths) {
    size_t i = 0;
    int whole = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        whole = whole * 10 + (text[i] - '0');
        if (whole > 100) return false;
    }
    if (i == 0) return false;
    int places = 0, digits = 0;
    if (i < text.size()) {
        if (text[i] != '.' || i + 1 == text.size()) return false;
        for (++i; i < text.size(); ++i, ++digits) {
            if (digits == 2 || text[i] < '0' || text[i] > '9') return false;
            places = places * 10 + (text[i] - '0');
        }
        if (digits == 1) places *= 10;
    }
    const int rate = whole * 100 + places;
    if (rate > 10000) return false;
    *hundredths = rate;
    return true;
}

std::string taxRateText(int hundredths) {
    std::string rate = std::to_string(hundredths / 100);
    const int places = hundredths % 100;
    if (places != 0)
        rate +=
            "." + std::to_string(places / 10) + (places % 10 ? std::to_string(places % 10) : "");
    return rate;
}

std::int64_t taxContained(std::int64_t cents, int rateHundredths) {
    // tax = amount x rate / (100% + rate). Taken apart as whole divisors and a
    // remainder, no product can pass 64 bits, whatever the amount.
    const std::int64_t amount = cents < 0 ? -cents : cents;
    const std::int64_t divisor = 10000 + rateHundredths;
    const std::int64_t whole = amount / divisor, rest = amount % divisor;
    const std::int64_t tax =
        whole * rateHundredths + (2 * rest * rateHundredths + divisor) / (2 * divisor);
    return cents < 0 ? -tax : tax;
}

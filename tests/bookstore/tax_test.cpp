// The tax a price holds: the rate's text, and the exact tax of an amount,
// rounded half away from zero to the cent.
#include <gtest/gtest.h>

#include "tax.h"

namespace {

TEST(Tax, ReadsARateOfZeroToAHundredPercentWithTwoPlaces) {
    struct Case {
        const char* text;
        bool ok;
        int hundredths;
    };
    const Case cases[] = {
        {"6", true, 600},     {"6.5", true, 650},   {"7.25", true, 725}, {"0", true, 0},
        {"100", true, 10000}, {"100.01", false, 0}, {"101", false, 0},   {"6.", false, 0},
        {".5", false, 0},     {"6.125", false, 0},  {"-6", false, 0},    {"6%", false, 0},
        {"", false, 0},       {"six", false, 0},
    };
    for (const Case& c : cases) {
        int rate = -1;
        EXPECT_EQ(readTaxRate(c.text, &rate), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(rate, c.hundredths) << c.text;
        }
    }
}

TEST(Tax, TheTaxContainedIsExactAndRoundedHalfAwayFromZero) {
    struct Case {
        std::int64_t cents;
        int rate;
        std::int64_t tax;
    };
    const Case cases[] = {
        {10600, 600, 600},  // 106.00 at 6%: 6.00
        {1000, 600, 57},    // 10.00: 0.566... rounds up
        {-1000, 600, -57},  // a return holds the same tax, below zero
        {1, 600, 0},        // 0.0566...
        {9, 600, 1},        // 0.509... rounds up
        {53, 600, 3},       // exactly 0.03
        {1250, 0, 0},
        {2120, 650, 129},  // 21.20 at 6.5%: 1.2938...
        {10700, 700, 700},
        {INT64_MAX, 10000, INT64_MAX / 2 + 1},  // half of it, rounded up; no overflow
    };
    for (const Case& c : cases)
        EXPECT_EQ(taxContained(c.cents, c.rate), c.tax) << c.cents << " at " << c.rate;
}

}  // namespace

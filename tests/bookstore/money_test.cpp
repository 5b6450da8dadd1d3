// Amounts in whole cents: the sale's amount from a price text, its two-place form
// and the reading back of it, and the till's quantity rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "bookstore.h"

namespace {

// The range is uneven: kMax prints as 92233720368547758.07 and kMin as -92233720368547758.08, one
// cent further from zero. The edge cases below therefore try both signs.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(SaleAmountTest, PriceTimesQuantityIsExactToTheCent) {
    struct Case {
        const char* price;
        long quantity;
        AmountStatus status;
        std::int64_t cents;  // when ok
    };
    // Rounding happens once, on the product: 0.125 x 3 is 37.5 cents and gives 38, where rounding
    // the price first would give 13 x 3 = 39. A zero quantity gives 0 cents even for a price too
    // large to hold, such as 1e999999999999. A price below zero is refused whatever the quantity,
    // so -0.01 x -1 is not one cent, though "-0" passes as zero. A leading space is taken and a
    // trailing one is not.
    const Case cases[] = {
        {"19.99", 7, AmountStatus::ok, 13993},  // 139.92999… in binary
        {"45", 300, AmountStatus::ok, 1350000},
        {"0.1", 3, AmountStatus::ok, 30},
        {"12.50", -2, AmountStatus::ok, -2500},
        {"0.005", 1, AmountStatus::ok, 1},  // half away from zero
        {"0.005", -1, AmountStatus::ok, -1},
        {"0.0049", 1, AmountStatus::ok, 0},
        {"0.00500000000000000001", 1, AmountStatus::ok, 1},
        {"0.125", 3, AmountStatus::ok, 38},  // 0.375
        {"1e3", 2, AmountStatus::ok, 200000},
        {"2.5E-1", 4, AmountStatus::ok, 100},
        {"1e-400", 99999, AmountStatus::ok, 0},
        {"12345678901234.567", 1, AmountStatus::ok, 1234567890123457},  // 17 digits
        {"123456789012345.67", 3, AmountStatus::ok, 37037036703703701},
        {"123456789012345.67", 99999, AmountStatus::tooLarge, 0},
        {".5", 1, AmountStatus::ok, 50},
        {"7.", 1, AmountStatus::ok, 700},
        {"007.10", 1, AmountStatus::ok, 710},
        {" 5", 1, AmountStatus::ok, 500},
        {"+5", 1, AmountStatus::ok, 500},
        {"-0", 5, AmountStatus::ok, 0},
        {"0", -99999, AmountStatus::ok, 0},
        {"19.99", 0, AmountStatus::ok, 0},
        // The 64-bit edge, both ways.
        {"92233720368547758.07", 1, AmountStatus::ok, kMax},
        {"92233720368547758.08", 1, AmountStatus::tooLarge, 0},
        {"92233720368547758.08", -1, AmountStatus::ok, kMin},
        {"92233720368547758.09", -1, AmountStatus::tooLarge, 0},
        {"92233720368547758.075", 1, AmountStatus::tooLarge, 0},  // rounds over
        {"92233720368547.75", 1000, AmountStatus::ok, 9223372036854775000},
        {"92233720368547.76", 1000, AmountStatus::tooLarge, 0},
        {"1e17", 1, AmountStatus::tooLarge, 0},
        {"1e999999999999", 1, AmountStatus::tooLarge, 0},
        {"1e999999999999", 0, AmountStatus::ok, 0},
        // Not a price.
        {"-1", 1, AmountStatus::priceNotValid, 0},
        {"-0.01", -1, AmountStatus::priceNotValid, 0},
        {"12,50", 1, AmountStatus::priceNotValid, 0},
        {"abc", 1, AmountStatus::priceNotValid, 0},
        {"", 1, AmountStatus::priceNotValid, 0},
        {".", 1, AmountStatus::priceNotValid, 0},
        {"1e", 1, AmountStatus::priceNotValid, 0},
        {"1.2.3", 1, AmountStatus::priceNotValid, 0},
        {"5 ", 1, AmountStatus::priceNotValid, 0},
        {"inf", 1, AmountStatus::priceNotValid, 0},
        {"nan", 1, AmountStatus::priceNotValid, 0},
        {"0x10", 1, AmountStatus::priceNotValid, 0},
    };
    for (const Case& c : cases) {
        // No case expects -7, so finding it afterwards shows that a refused call left the caller's
        // value alone.
        std::int64_t cents = -7;
        const AmountStatus status = saleAmountCents(c.price, c.quantity, &cents);
        EXPECT_EQ(status, c.status) << c.price << " x " << c.quantity;
        // The choice follows the returned status, not the expected one, so the rule that a refusal
        // writes nothing is checked even when the status itself is wrong.
        EXPECT_EQ(cents, status == AmountStatus::ok ? c.cents : -7)
            << c.price << " x " << c.quantity;
    }
}

// Negating the most negative long overflows, so the magnitude has to be taken another way. With a
// 64-bit long, one cent times that quantity is exactly kMin.
TEST(SaleAmountTest, QuantityMagnitudeOfTheMostNegativeLongIsExact) {
    std::int64_t cents = 0;
    EXPECT_EQ(saleAmountCents("0.01", std::numeric_limits<long>::min(), &cents), AmountStatus::ok);
    EXPECT_EQ(cents, kMin);
    // Two cents doubles the amount to twice kMin, which no longer fits and must be reported rather
    // than wrapped.
    EXPECT_EQ(saleAmountCents("0.02", std::numeric_limits<long>::min(), &cents),
              AmountStatus::tooLarge);
}

TEST(CentsTextTest, FormatsTwoPlacesAndReadsItsOwnTextBack) {
    struct Case {
        std::int64_t cents;
        const char* text;
    };
    // Integer division turns -1 / 100 into 0 and loses the sign, so "-0.01" shows that the sign is
    // written separately. kMin has no positive counterpart in 64 bits, so it can't be formatted by
    // negating it first.
    const Case cases[] = {
        {13993, "139.93"},
        {1350000, "13500.00"},
        {-2500, "-25.00"},
        {0, "0.00"},
        {3750, "37.50"},
        {5, "0.05"},
        {-1, "-0.01"},
        {kMax, "92233720368547758.07"},
        {kMin, "-92233720368547758.08"},
    };
    for (const Case& c : cases) {
        // The longest text here is kMin's, 21 characters, so kCentsTextSize must be at least 22 to
        // hold the ending null as well.
        char text[kCentsTextSize];
        formatCents(c.cents, text, sizeof text);
        EXPECT_STREQ(text, c.text);
        std::int64_t back = 0;
        EXPECT_TRUE(parseCents(text, &back)) << text;
        EXPECT_EQ(back, c.cents) << text;
    }
}

TEST(CentsTextTest, ReadsNothingButWhatFormatCentsWrites) {
    // An amount has a single spelling: "025.00" and "-0.00" are refused because 25.00 and 0.00
    // already stand for those amounts. The last three texts have the right form but don't fit: two
    // lie one cent past either end, and the third overflows in its whole part.
    const char* const texts[] = {
        "",
        "0",
        "25",
        "25.0",
        "25.000",
        "+25.00",
        " 25.00",
        "25.00 ",
        "025.00",
        "-0.00",
        ".50",
        "25,00",
        "1e2.00",
        "-",
        "92233720368547758.08",
        "-92233720368547758.09",
        "99999999999999999999.00",
    };
    for (const char* text : texts) {
        std::int64_t cents = -7;
        EXPECT_FALSE(parseCents(text, &cents)) << '"' << text << '"';
        EXPECT_EQ(cents, -7) << '"' << text << '"';
    }
}

// Sums of amounts near the 64-bit limit are shown as they are, never wrapped.
TEST(CentsSumTest, SumsBeyondSixtyFourBitsAreShownWhole) {
    const std::int64_t most = std::numeric_limits<std::int64_t>::max();
    const std::int64_t least = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::vector<std::int64_t> amounts;
        const char* text;
    };
    // Twice 4611686018427387904 is 9223372036854775808, one more than the largest 64-bit value, so
    // the running total needs a wider type. The most and least values together leave -1, shown as
    // "-0.01", and a sum of nothing is "0.00".
    const Case cases[] = {
        {{}, "0.00"},
        {{1399, 1, -25}, "13.75"},
        {{-2500}, "-25.00"},
        {{4611686018427387904, 4611686018427387904}, "92233720368547758.08"},
        {{most, most, most}, "276701161105643274.21"},
        {{least, least}, "-184467440737095516.16"},
        {{most, least}, "-0.01"},
    };
    for (const Case& c : cases) {
        CentsSum sum;
        for (std::int64_t amount : c.amounts) sum += amount;
        EXPECT_EQ(sum.text(), c.text);
    }
    // Within 64 bits the text is formatCents's.
    for (std::int64_t amount : {std::int64_t{0}, std::int64_t{7}, std::int64_t{-99}, most, least}) {
        // Both ends of the range are included, so a change to either way of writing amounts that
        // makes them differ there shows up here.
        char text[kCentsTextSize];
        formatCents(amount, text, sizeof text);
        CentsSum sum;
        sum += amount;
        EXPECT_EQ(sum.text(), text);
    }
}

TEST(SaleQuantityTest, OnlyASignAndOneToFiveDigitsNotAllZeros) {
    struct Case {
        const char* text;
        bool valid;
        long quantity;
    };
    // Digits are counted as typed, leading zeros included: "007" is three digits and reads as 7,
    // while "000001" is refused for its six digits although its value is 1. What passes is thus
    // -99999 to 99999 without 0. A minus is taken, a plus is not.
    const Case cases[] = {
        {"1", true, 1},           {"7", true, 7},       {"99999", true, 99999}, {"-1", true, -1},
        {"-99999", true, -99999}, {"007", true, 7},     {"", false, 0},         {"abc", false, 0},
        {"2.5", false, 0},        {"1e3", false, 0},    {"2x", false, 0},       {" 3", false, 0},
        {"3 ", false, 0},         {"0", false, 0},      {"00000", false, 0},    {"-0", false, 0},
        {"+3", false, 0},         {"100000", false, 0}, {"000001", false, 0},   {"-", false, 0},
        {"--1", false, 0},        {"\t3", false, 0},
    };
    for (const Case& c : cases) {
        // As with the amounts, -7 is no valid case's result, so it reveals a write made by a
        // refused text.
        long quantity = -7;
        EXPECT_EQ(readSaleQuantity(c.text, &quantity), c.valid) << '"' << c.text << '"';
        EXPECT_EQ(quantity, c.valid ? c.quantity : -7) << '"' << c.text << '"';
    }
}

}  // namespace

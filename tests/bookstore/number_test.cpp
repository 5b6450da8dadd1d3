// The one reader of price, quantity and stock texts: the longest decimal prefix.
#include <cmath>

#include <gtest/gtest.h>

#include "bookstore.h"

namespace {

// Checks how number texts are read at three levels of strictness. readDecimal takes what it can
// from the front and reports where it stopped, readWholeNumber accepts a text only if nothing
// follows the number, and sameDecimal compares two texts by exact value. The tests share no state
// and can run in any order.
TEST(ReadDecimalTest, ReadsTheLongestDecimalPrefixAndNothingWider) {
    struct Case {
        const char* text;
        double value;
        int used;  // characters that make the number, leading whitespace included
    };
    // An exponent without digits is left out, so 1e+ reads as 1 and stops after one character.
    // strtod would take 0x10 as 16 and accept inf and nan; here the first stops at the x with 0
    // and the others use nothing. Where there is no number, the end pointer stays at the start of
    // the text, even past a sign or blank.
    const Case cases[] = {
        {"12", 12, 2},       {"0.99", 0.99, 4}, {"  5", 5, 3},  {"\t-3", -3, 3},
        {"+7", 7, 2},        {"12.", 12, 3},    {".5", 0.5, 2}, {"1e3", 1000, 3},
        {"2.5E-1", 0.25, 6}, {"12,50", 12, 2},  {"1e", 1, 1},   {"1e+", 1, 1},
        {"0x10", 0, 1},      {"inf", 0, 0},     {"nan", 0, 0},  {"infinity", 0, 0},
        {"abc", 0, 0},       {"", 0, 0},        {"-", 0, 0},    {".", 0, 0},
        {"-.e5", 0, 0},      {" 12 ", 12, 3},   {"007", 7, 3},  {"5abc", 5, 1},
    };
    for (const Case& c : cases) {
        const char* end = nullptr;
        EXPECT_DOUBLE_EQ(readDecimal(c.text, &end), c.value) << '"' << c.text << '"';
        EXPECT_EQ(end - c.text, c.used) << '"' << c.text << '"';
        // The end pointer may be omitted, and the value must not depend on it.
        EXPECT_DOUBLE_EQ(readDecimal(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(ReadDecimalTest, AnExponentTooLargeReadsAsInfinite) {
    EXPECT_TRUE(std::isinf(readDecimal("1e400")));
    EXPECT_TRUE(std::isinf(readDecimal("-1e400")));
    // isinf is true for both signs, so the sign needs its own check.
    EXPECT_LT(readDecimal("-1e400"), 0);
}

// Whole refers to the text, not to an integer: 0.99 passes, while 12 with a trailing blank
// doesn't.
TEST(ReadDecimalTest, WholeNumberIsTheWholeTextAfterLeadingWhitespace) {
    struct Case {
        const char* text;
        bool whole;
    };
    const Case cases[] = {
        {"12", true}, {"0.99", true}, {" 12", true},    {"12.", true},   {".5", true},
        {"-3", true}, {"1e3", true},  {"12,50", false}, {"abc", false},  {"12 ", false},
        {"", false},  {" ", false},   {"1e", false},    {"0x10", false}, {"inf", false},
    };
    for (const Case& c : cases) {
        double value = -1;
        EXPECT_EQ(readWholeNumber(c.text, &value), c.whole) << '"' << c.text << '"';
    }
}

// What an import compares a spreadsheet's number with: the stored text's exact
// decimal value, not the double it reads as.
TEST(SameDecimalTest, EqualValuesInAnyFormAndNothingElse) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // 0.1 and 0.10000000000000001 read as the same double, so comparing doubles would wrongly
    // match them. A text that isn't a number equals nothing, not even itself.
    const Case cases[] = {
        {"13.50", "13.5", true},
        {"3.", "3", true},
        {"11.00", "11", true},
        {"007", "7", true},
        {"1.1e1", "11", true},
        {"1100e-2", "11", true},
        {".5", "0.50", true},
        {"0", "-0.0", true},
        {"+2", "2", true},
        {" 4", "4", true},
        {"12.5", "12.50", true},
        {"120", "12", false},
        {"0.1", "0.10000000000000001", false},
        {"-3", "3", false},
        {"12,50", "12.50", false},
        {"", "0", false},
        {"abc", "abc", false},
        {"1e", "1", false},
        {"9.99", "9.990001", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sameDecimal(c.a, c.b), c.same) << c.a << " and " << c.b;
        // The answer must not depend on which text comes first.
        EXPECT_EQ(sameDecimal(c.b, c.a), c.same) << c.b << " and " << c.a;
    }
}

}  // namespace

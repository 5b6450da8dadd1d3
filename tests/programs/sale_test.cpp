// The sale screen: its widgets, the four-significant-digit format against its
// table and an independent oracle, and the two actions on real book files.
#include "sale.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "child_wait.h"
#include "customer.h"
#include "shop.h"

namespace {

using shop::shown;

// Returns what formatFourDigits writes as a string. The buffer is filled with '#' first, so the
// text ends where the formatter puts its own zero byte, and a position it skipped shows up as a
// '#' in the comparison.
std::string fourDigits(double value) {
    char text[kTotalTextSize];
    std::memset(text, '#', sizeof text);
    formatFourDigits(value, text);
    return text;
}

// ---------------------------------------------------------------- the format

TEST(FormatFourDigits, WritesEveryWorkedValue) {
    struct Case {
        double value;
        const char* text;
    };
    // Fixed form runs from 0.1 to below 10000, judged before rounding: 9999.6 stays fixed and
    // becomes "10000", while 10000 itself becomes "1.e+004". Trailing zeros go but the point
    // stays, as in "25.", except where four whole digits leave no place for a fraction, as in
    // "1234".
    const Case cases[] = {
        {37.5, "37.5"},     {25, "25."},           {7, "7."},
        {0, "0."},          {-3, "-3."},           {0.5, "0.5"},
        {139.93, "139.9"},  {99.999, "100."},      {1234, "1234"},
        {1234.5, "1235"},   {9999.6, "10000"},     {0.05, "5.e-002"},
        {10000, "1.e+004"}, {12345, "1.235e+004"}, {-12345, "-1.235e+004"},
    };
    for (const Case& c : cases) EXPECT_EQ(fourDigits(c.value), c.text) << c.value;
}

// Rounding works on the 17 significant digits that %.16e prints, not on the exact binary value. So
// 100.05 gives 1.0005000000000000e+02, whose fifth digit is a 5, and goes up to 100.1.
TEST(FormatFourDigits, RoundsHalfUpOnTheSeventeenDigitString) {
    struct Case {
        double value;
        const char* text;
        const char* why;
    };
    const Case cases[] = {
        // 1.0005000000000000e+02 though the exact value is 100.0499999…
        {100.05, "100.1", "17 digits end in 5, exact value below"},
        {-100.05, "-100.1", "the same, negative"},
        {1.0005e-7, "1.001e-007", "17 digits end in 5, exact value below, exponent form"},
        {9999.5, "10000", "a tie carries out of the first digit"},
        {9999.4, "9999", "below the tie"},
        {-9999.6, "-10000", "negative carry"},
        {0.99995, "1.", "carry into the whole part"},
        {99995, "1.e+005", "carry raises the exponent"},
        {0.099995, "1.e-001", "carry in the exponent form keeps that form"},
        {-0.05, "-5.e-002", "negative exponent form"},
        {0.1, "0.1", "smallest fixed magnitude"},
        {0.09999, "9.999e-002", "just below it"},
        {12.345, "12.35", "places follow the exponent"},
        {1e-5, "1.e-005", "all fraction digits removed, point kept"},
        {1e21, "1.e+021", "large exponent"},
        {5e-324, "4.941e-324", "smallest denormal"},
        {std::numeric_limits<double>::max(), "1.798e+308", "largest finite"},
        {-std::numeric_limits<double>::max(), "-1.798e+308", "the longest text, 11 characters"},
        {-0.0, "0.", "negative zero has no sign"},
    };
    for (const Case& c : cases) EXPECT_EQ(fourDigits(c.value), c.text) << c.why;
}

// The oracle can't cover these values, since it looks for the 'e' of a printed exponent, and the
// random test drops them before comparing. They are pinned here instead.
TEST(FormatFourDigits, NamesValuesThatAreNotFinite) {
    EXPECT_EQ(fourDigits(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(fourDigits(-std::numeric_limits<double>::infinity()), "-inf");
    EXPECT_EQ(fourDigits(std::nan("")), "nan");
}

// The rule worked out independently: the 17-digit mantissa as one integer, rounded
// half up to four digits by integer arithmetic, then written out.
std::string oracle(double value) {
    // The longest text is 23 characters, such as 1.7976931348623157e+308, so 40 bytes leave room.
    // The sign is taken off here and put back from the value itself.
    char scientific[40];
    std::snprintf(scientific, sizeof scientific, "%.16e", std::fabs(value));
    // Seventeen digits stay below 10^17, so the integer fits 64 bits with no loss and the rounding
    // after it is exact.
    unsigned long long mantissa = 0;
    for (const char* p = scientific; *p != 'e'; ++p)
        if (*p != '.') mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    const int exponent10 = std::atoi(std::strchr(scientific, 'e') + 1);  // of d1.d2d3…
    const unsigned long long scale = 10000000000000ULL;                  // 10^13
    // Adding half the scale before the division rounds a tie up. For 100.05 the mantissa is 10005
    // followed by twelve zeros; adding 5 * 10^12 makes it 10010 followed by twelve zeros, and
    // dividing by 10^13 gives 1001. For 9999.5 the same step carries to 10000.
    unsigned long long four = (mantissa + scale / 2) / scale;            // 1000..10000
    // Negative zero is not less than zero, so it gets no sign and comes out as "0.", as the table
    // above expects.
    std::string sign = value < 0 ? "-" : "";
    if (mantissa == 0) return "0.";

    // Strips trailing zeros from fraction digits alone. The callers add the point themselves, so a
    // fraction of nothing but zeros still leaves it: 7000 split at the point becomes "7" + "." +
    // "".
    auto trimmed = [](std::string digits) {
        while (!digits.empty() && digits.back() == '0') digits.pop_back();
        return digits;
    };
    // With the value written as 0.d1d2… times 10^e, fixed form covers e from 0 to 4, which is 0.1
    // up to just below 10000. The exponent is the one before rounding, so a carry can't change the
    // form: 0.099995 has e = -1 and stays in exponent form although it rounds to 0.1.
    const int e = exponent10 + 1;
    if (e < 0 || e > 4) {
        int written = exponent10;
        // A carry out of the first digit leaves five digits, so one moves into the exponent. 99995
        // has exponent 4 and four = 10000; it becomes 1000 with exponent 5 and prints "1.e+005".
        if (four == 10000) {
            four = 1000;
            ++written;
        }
        char tail[16];
        // The zero padding keeps digits in their places: 1.0005e-7 rounds to 1001, whose remainder
        // 1 must read "001" to give "1.001e-007" and not "1.1e-007".
        std::snprintf(tail, sizeof tail, "%03llu", four % 1000);
        char exp[16];
        // The sign is written separately and the magnitude padded to at least three digits, so
        // exponent 4 reads "+004" and -7 reads "-007".
        std::snprintf(exp, sizeof exp, "%c%03d", written < 0 ? '-' : '+', std::abs(written));
        return sign + std::to_string(four / 1000) + "." + trimmed(tail) + "e" + exp;
    }
    // four is the value times 10^(4 - e), rounded: split it at the point.
    const int places = 4 - e;
    // The power of ten that splits the four digits at the point. For 0.5, e is 0, so there are 4
    // places and unit is 10000: 5000 / 10000 gives "0", and the remainder 5000 trims to "5". For
    // 1234.5, e is 4, unit is 1 and no fraction is left.
    unsigned long long unit = 1;
    for (int i = 0; i < places; ++i) unit *= 10;
    std::string text = sign + std::to_string(four / unit);
    if (places > 0) {
        std::string fraction = std::to_string(four % unit);
        // Puts back the leading zeros that to_string drops: 7.005 gives 7005 with 3 places, and
        // the remainder 5 becomes "005". The remainder is below 10^places, so its length never
        // exceeds places and the unsigned subtraction can't wrap.
        fraction.insert(0, static_cast<std::size_t>(places) - fraction.size(), '0');
        text += "." + trimmed(fraction);
    }
    return text;
}

TEST(FormatFourDigits, AgreesWithAnIndependentOracle) {
    // A fixed seed repeats the same engine sequence on each run, so a failure can be reproduced.
    std::mt19937_64 random(20261222);
    // The range reaches below the smallest normal double, near 2.2e-308, so denormals come up, and
    // stops at 308 so that the powers of ten stay finite.
    std::uniform_real_distribution<double> exponent(-320, 308);
    std::uniform_real_distribution<double> unit(0, 1);
    std::uniform_int_distribution<int> small(-200000, 200000);
    std::uniform_int_distribution<int> places(0, 6);
    std::uniform_int_distribution<unsigned long long> bits;
    int checked = 0;
    // An ASSERT inside a lambda leaves the lambda, not the test, so the loops go on after a
    // mismatch. The value is printed as a hex float, which identifies the exact double, and a
    // value counts as checked once it has matched.
    auto check = [&](double v) {
        if (!std::isfinite(v)) return;
        ASSERT_EQ(fourDigits(v), oracle(v)) << std::hexfloat << v;
        ++checked;
    };
    for (int i = 0; i < 40000; ++i) {
        // Every magnitude, both signs.
        const double v = std::pow(10.0, exponent(random)) * (unit(random) < 0.5 ? -1 : 1);
        check(v);
        // Decimal values near the rounding points, as prices and totals are.
        check(small(random) / std::pow(10.0, places(random)));
        // Steps of half a cent put many values on or right beside a tie.
        check(small(random) * 0.005);
        // Arbitrary bit patterns, denormals included.
        double any;
        const unsigned long long b = bits(random);
        // Copying the bytes turns the integer into a double without breaking the aliasing rules.
        // Patterns that come out as infinity or NaN are dropped by check.
        std::memcpy(&any, &b, sizeof any);
        check(any);
    }
    for (int i = -100000; i <= 100000; ++i) check(i);  // every whole stock and amount
    // The loops offer 40000 * 4 + 200001 = 360001 values, and few random patterns are not finite.
    // The floor makes the test fail if the values were mostly skipped instead of compared.
    EXPECT_GT(checked, 300000);
}

// ---------------------------------------------------------------- the screen

class SaleTest : public shop::ShopTest {
protected:
    void SetUp() override {
        // The sale's texts outlive a single test, so they are reset before the screen is built,
        // and a test starts without the results of the one before.
        resetSaleTexts();
        openScreen(kSaleFrame, buildScreen);
    }

    // Calls the button's callback directly instead of clicking. The first screen test checks that
    // the button really carries this callback, which is what lets the direct call stand for a
    // press.
    static void verify(const char* itemId) {
        muiSetTextboxString(itemIdBox, itemId);
        verifyBook(verifyButton, muiResultButtonPress);
    }
    static void sell(const char* itemId, const char* quantity) {
        muiSetTextboxString(itemIdBox, itemId);
        muiSetTextboxString(quantityBox, quantity);
        recordSale(totalButton, muiResultButtonPress);
    }
};

TEST_F(SaleTest, ScreenHoldsItsWidgetsInOrderWithTheirTexts) {
    const std::vector<std::string> expected = {
        "button(10,150,65,90) Verify Book name",
        "button(10,150,30,55) Total",
        "bold(10,415) Point of sales",
        "label(10,380) Item ID",
        "textbox(10,150,345)",
        "label(10,332) Quantity",
        "textbox(10,150,300)",
        "label(10,275) Book Name",
        "textlist(10,245,340,1)",
        "label(10,230) Price (RM)",
        "textlist(10,200,150,1)",
        "label(170,230) Quantity left",
        "textlist(170,200,310,1)",
        "label(10,183) Total (RM):",
        "textlist(10,137,250,2)",
        "pulldown(0,348) File=file help About=about",
    };
    EXPECT_EQ(shop::describeScreen(), expected);
    EXPECT_EQ(verifyButton->callback, verifyBook);
    EXPECT_EQ(totalButton->callback, totalPressed);
    EXPECT_EQ(itemIdBox->callback, itemIdEntered);
    EXPECT_EQ(quantityBox->callback, quantityEntered);
    // The GLUT menus wait for the pointer: none is made at start-up.
    EXPECT_EQ(glrec::menus().size(), 0u);
    for (muiObject* list : {nameList, priceList, stockList, totalList})
        EXPECT_EQ(shown(list), "<no lines>");
}

TEST_F(SaleTest, VerifyShowsNameWithSpacesAndPriceAndStockAsStored) {
    put("111", "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n");
    // The snapshot taken before and compared after shows that looking up a book changes no file.
    const std::string before = snapshot();
    verify("111");
    EXPECT_EQ(shown(nameList), "Sea Birds");
    EXPECT_EQ(shown(priceList), "12.50");
    EXPECT_EQ(shown(stockList), "10");
    EXPECT_EQ(shown(totalList), "<no lines>");
    EXPECT_EQ(snapshot(), before);
}

TEST_F(SaleTest, VerifyOfWhatIsNoBookSaysSoAndMakesNoFile) {
    put("111", "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n");
    put("empty", "");
    put("blank", " \n\t \n");
    const std::string longId(60, '1');
    // The IDs cover a missing file, a file with no tokens, empty or blank text, paths out of the
    // directory, a hidden name, the index itself and an overlong name. They must all give the same
    // answer.
    const char* ids[] = {"999",    "empty",  "blank",   "",          " ",           "a b",
                         "../111", "/tmp/x", ".hidden", "index.txt", longId.c_str()};
    for (const char* id : ids) {
        SCOPED_TRACE(std::string("item ID [") + id + "]");
        verify("111");  // an earlier book must not stay on the screen
        // Taken after the lookup of the real book, so the comparison covers just the lookup of the
        // bad ID, which must not create a file of that name.
        const std::string before = snapshot();
        verify(id);
        EXPECT_EQ(shown(nameList), "Book not found");
        EXPECT_EQ(shown(priceList), "");
        EXPECT_EQ(shown(stockList), "");
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(SaleTest, SaleShowsTheTotalAndWritesTheNewStock) {
    struct Case {
        const char* stored;
        const char* quantity;
        const char* total;
        const char* written;
    };
    const Case cases[] = {
        {"Sea|Birds 12.50 10 Lin|Ho Bay|Press\n", "3", "37.50",
         "Sea|Birds 12.50 7. Lin|Ho Bay|Press\n"},
        {"B 19.99 10 A P\n", "7", "139.93", "B 19.99 3. A P\n"},   // not 139.9
        {"B 45 400 A P\n", "300", "13500.00", "B 45 100. A P\n"},  // not 1.350e+004
        {"B 0.1 10 A P\n", "3", "0.30", "B 0.1 7. A P\n"},
        {"B 0.005 10 A P\n", "1", "0.01", "B 0.005 9. A P\n"},  // half away from zero
        {"B 1e3 10 A P\n", "2", "2000.00", "B 1e3 8. A P\n"},
        {"B 12.50 10 A P\n", "-2", "-25.00", "B 12.50 12. A P\n"},  // a return
        {"B 12.50 10 A P\n", "12", "150.00", "B 12.50 -2. A P\n"},  // more than the stock
        {"B 12.50 10 A P\n", "007", "87.50", "B 12.50 3. A P\n"},
        {"B 100 10 A P\n", "100", "10000.00", "B 100 -90. A P\n"},
        {"B 1 1240 A P\n", "6", "6.00", "B 1 1234 A P\n"},  // no point from 1000
        {"B 1 10000 A P\n", "1", "1.00", "B 1 9999 A P\n"},
        {"B 1 0.5 A P\n", "1", "1.00", "B 1 0. A P\n"},   // stock truncated
        {"B 0 10 A P\n", "-3", "0.00", "B 0 13. A P\n"},  // no "-0.00"
        {"B 92233720368547758.07 10 A P\n", "1", "92233720368547758.07",
         "B 92233720368547758.07 9. A P\n"},
        // Stocks of 10000 and more are written whole, not rounded to four digits.
        {"B 1 9999 A P\n", "-1", "-1.00", "B 1 10000 A P\n"},
        {"B 1 -9999 A P\n", "1", "1.00", "B 1 -10000 A P\n"},
        {"B 1 2147483647 A P\n", "-10", "-10.00", "B 1 2147483657 A P\n"},
        {"B 1 10 A P\n", "99999", "99999.00", "B 1 -99989 A P\n"},
        {"B 1 10 A P\n", "-99999", "-99999.00", "B 1 100009 A P\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " selling [" + c.quantity + "]");
        resetCustomerSale();  // each case is a customer of its own
        put("111", c.stored);
        sell("111", c.quantity);
        EXPECT_EQ(shown(totalList), c.total);
        EXPECT_EQ(read("111"), c.written);
    }
}

TEST_F(SaleTest, ListsShowThePriceReadAndTheNewStockAfterEachSale) {
    put("111", "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n");
    verify("111");
    sell("111", "3");
    EXPECT_EQ(shown(nameList), "Sea Birds");
    EXPECT_EQ(shown(priceList), "12.50");
    // After a sale the list shows the stock as it was written, "7.", while the price keeps the
    // file's own text, "12.50".
    EXPECT_EQ(shown(stockList), "7.");
    EXPECT_EQ(shown(totalList), "37.50");
    sell("111", "3");
    EXPECT_EQ(shown(stockList), "4.");
    // The total belongs to one sale and does not add up: the second sale of 3 copies shows 37.50
    // again while the stock moves on from 7 to 4.
    EXPECT_EQ(shown(totalList), "37.50");
    EXPECT_EQ(read("111"), "Sea|Birds 12.50 4. Lin|Ho Bay|Press\n");
    EXPECT_EQ(std::string(muiGetTextboxString(quantityBox)), "3");  // the boxes keep their texts
}

// Each action shows the book it read, or that there is none, in all three book
// lists, and a total only beside the book it was computed for.
TEST_F(SaleTest, ListsShowOnlyTheBookOfTheLastAction) {
    struct Step {
        bool sale;  // Total, else Verify Book name
        const char* itemId;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        const char* name;
        const char* price;
        const char* stock;
        const char* total;
    };
    const Case cases[] = {
        {"Total without Verify", {{true, "111"}}, "Sea Birds", "12.50", "8.", "25.00"},
        {"Verify A, then Total B", {{false, "111"}, {true, "222"}}, "Tide", "3.00", "3.", "6.00"},
        {"Verify A, then Total of no book",
         {{false, "111"}, {true, "999"}},
         "Book not found",
         "",
         "",
         "Book not found"},
        {"Verify A, then a refused Total B",
         {{false, "111"}, {true, "333"}},
         "Comma Price",
         "12,50",
         "10",
         "Price not valid"},
        {"Total A, then Verify B", {{true, "111"}, {false, "222"}}, "Tide", "3.00", "5", nullptr},
        {"Total A, then Verify of no book",
         {{true, "111"}, {false, "999"}},
         "Book not found",
         "",
         "",
         nullptr},
        {"Total A, then Verify A",
         {{true, "111"}, {false, "111"}},
         "Sea Birds",
         "12.50",
         "8.",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetCustomerSale();  // each case is a customer of its own
        put("111", "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n");
        put("222", "Tide 3.00 5 Ann|Ong Bay|Press\n");
        put("333", "Comma|Price 12,50 10 Ann|Ong Bay|Press\n");
        for (const Step& step : c.steps) {
            if (step.sale)
                sell(step.itemId, "2");
            else
                verify(step.itemId);
        }
        EXPECT_EQ(shown(nameList), c.name);
        EXPECT_EQ(shown(priceList), c.price);
        EXPECT_EQ(shown(stockList), c.stock);
        EXPECT_EQ(shown(totalList), c.total ? c.total : "<no lines>");
    }
}

TEST_F(SaleTest, RefusedSaleWritesNothingAndSaysWhy) {
    put("empty", "");
    using namespace std::string_literals;  // "..."s keeps a zero byte
    // The table below keeps a plain pointer into this string, so it has to live as long as the
    // table does.
    const std::string longId(60, '1');
    const std::string kName60(60, 'n');
    struct Case {
        const char* itemId;
        std::string stored;  // the book file "111", or none when empty
        const char* quantity;
        const char* total;
    };
    // Rows with two things wrong fix the order of the checks: book, record shape, quantity, price,
    // total, stock. "Dune" sold as "abc" reports the record, not the quantity. The size limit is
    // on signed 64-bit cents: 46116860184273879.05 * -2 is -9223372036854775810 cents, two below
    // the smallest value that fits.
    const Case cases[] = {
        {"999", "", "1", "Book not found"},  // no file: none is made
        {"empty", "", "1", "Book not found"},
        {"", "", "1", "Book not found"},
        {"a b", "", "1", "Book not found"},
        {"../111", "", "1", "Book not found"},
        {".hidden", "", "1", "Book not found"},
        {"index.txt", "", "1", "Book not found"},
        {longId.c_str(), "", "1", "Book not found"},
        {"999", "", "abc", "Book not found"},  // the book comes first
        // Only an optional "-" and 1 to 5 digits, not all zeros, is a quantity.
        {"111", "B 1 10 A P\n", "", "Quantity not valid"},
        {"111", "B 1 10 A P\n", "abc", "Quantity not valid"},
        {"111", "B 1 10 A P\n", "2.5", "Quantity not valid"},
        {"111", "B 1 10 A P\n", "1e3", "Quantity not valid"},
        {"111", "B 1 10 A P\n", "2x", "Quantity not valid"},
        {"111", "B 1 10 A P\n", " 3", "Quantity not valid"},
        {"111", "B 1 10 A P\n", "0", "Quantity not valid"},
        {"111", "B 1 10 A P\n", "-0", "Quantity not valid"},
        {"111", "B 1 10 A P\n", "+3", "Quantity not valid"},
        {"111", "B 1 10 A P\n", "100000", "Quantity not valid"},
        {"111", "B 1 10 A P\n", "0x10", "Quantity not valid"},
        {"111", "B 1 10 A P\n", "inf", "Quantity not valid"},
        {"111", "B inf 10 A P\n", "1", "Price not valid"},
        {"111", "B -inf 10 A P\n", "1", "Price not valid"},
        {"111", "B nan 10 A P\n", "1", "Price not valid"},
        // An amount whose cents do not fit 64 bits.
        {"111", "B 1e400 10 A P\n", "1", "Total too large"},
        {"111", "B 1e308 10 A P\n", "2", "Total too large"},
        {"111", "B 92233720368547758.07 10 A P\n", "2", "Total too large"},
        {"111", "B 46116860184273879.05 10 A P\n", "-2", "Total too large"},
        // The quantity before the price, the price before the stock.
        {"111", "B inf 10 A P\n", "abc", "Quantity not valid"},
        {"111", "B 1e400 nan A P\n", "2", "Total too large"},
        {"111", "B 12,50 nan A P\n", "1", "Price not valid"},
        // A stock beyond what a whole number can be written as exactly.
        {"111", "B 1 1e300 A P\n", "1", "Quantity out of range"},
        // A stored price or stock that is not wholly a number, or a negative price.
        {"111", "B 12,50 10 A P\n", "1", "Price not valid"},
        {"111", "B abc 10 A P\n", "1", "Price not valid"},
        {"111", "B -5 10 A P\n", "1", "Price not valid"},
        {"111", "B 0x10 10 A P\n", "1", "Price not valid"},
        {"111", "B 1 nan A P\n", "1", "Stock not valid"},
        {"111", "B 1 -inf A P\n", "1", "Stock not valid"},
        {"111", "B 1 many A P\n", "1", "Stock not valid"},
        {"111", "B 1 7x A P\n", "1", "Stock not valid"},
        // A record the sale would rewrite shifted or cut short, before the quantity.
        {"111", "Dune\n", "abc", "Book record incomplete"},
        {"111", "B 2 10\n", "3", "Book record incomplete"},
        {"111", "B 2 10 A\n", "3", "Book record incomplete"},
        {"111", "\0Dune 2 10 A P\n"s, "1", "Book record not valid"},  // a zero byte cuts the name
        {"111", kName60 + " 2 10 A P\n", "1", "Book record not valid"},
        {"111", "B 2 10 A " + kName60 + "\n", "1", "Book record not valid"},
        {"111", "B 2 10 A P extra\n", "abc", "Book record not valid"},
        {"111", "B 2 1\0 A P\n"s, "1", "Book record not valid"},  // cut by a zero byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("[") + c.itemId + "] selling [" + c.quantity + "]");
        if (!c.stored.empty()) put("111", c.stored);
        // Taken once the case's own record is in place, so any difference afterwards comes from
        // the refused sale. It covers the directory, so a file newly made for an unknown ID would
        // show too.
        const std::string before = snapshot();
        sell(c.itemId, c.quantity);
        EXPECT_EQ(shown(totalList), c.total);
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(SaleTest, RefusedSaleShowsTheRecordAsTheFileStillHoldsIt) {
    put("111", "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n");
    verify("111");
    // The book is shown as Verify shows it beside the refusal.
    for (const char* quantity : {"3e9", "2.5", ""}) {
        sell("111", quantity);
        EXPECT_EQ(shown(totalList), "Quantity not valid");
        EXPECT_EQ(shown(nameList), "Sea Birds");
        EXPECT_EQ(shown(priceList), "12.50");
        EXPECT_EQ(shown(stockList), "10");
    }
    // No book: no name, price or stock of an earlier one.
    sell("999", "1");
    EXPECT_EQ(shown(nameList), "Book not found");
    EXPECT_EQ(shown(priceList), "");
    EXPECT_EQ(shown(stockList), "");
    EXPECT_EQ(shown(totalList), "Book not found");
}

TEST_F(SaleTest, SaleWhoseWriteFailsIsNotShownAsDone) {
    put("111", "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n");
    verify("111");
    {
        // Writes fail while this object lives. The inner block ends it before the checks and
        // before the second attempt, which has to succeed.
        shop::WritesFail full;
        sell("111", "3");
    }
    EXPECT_EQ(shown(totalList), "Sale not recorded");
    EXPECT_EQ(shown(nameList), "Sea Birds");
    EXPECT_EQ(shown(stockList), "10");  // the stock the file still holds
    EXPECT_EQ(read("111"), "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n");
    // The failed sale must leave nothing behind: the repeat starts from 10 and writes "7.", where
    // a half-recorded first sale would lead to "4.".
    sell("111", "3");
    EXPECT_EQ(shown(totalList), "37.50");
    EXPECT_EQ(read("111"), "Sea|Birds 12.50 7. Lin|Ho Bay|Press\n");
}

// A scanner types the code and Enter; the cashier then types a quantity and Enter.
TEST_F(SaleTest, EnterRunsVerifyThenTotalAndEveryTotalSelectsItemIdForTheNextScan) {
    put("111", "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n");
    put("222", "Tide 3.00 5 Ann|Ong Bay|Press\n");
    auto type = [](const std::string& keys) {
        for (unsigned char c : keys) muiHandleEvent(muiEventKey, c, 0, 0);
    };
    auto selectedWhole = [](muiObject* box) {
        const auto* r = static_cast<const MuiTextboxRecord*>(box->object);
        return muiGetActiveTextbox() == box && r->anchor == 0 &&
               r->caret == static_cast<int>(std::strlen(r->text));
    };
    muiSelectTextboxText(itemIdBox);

    type("111\r");  // Verify, then Quantity
    EXPECT_EQ(shown(nameList), "Sea Birds");
    EXPECT_EQ(read("111"), "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n");
    EXPECT_TRUE(selectedWhole(quantityBox));
    type("2\r");  // Total, then Item ID
    EXPECT_EQ(shown(totalList), "25.00");
    EXPECT_EQ(read("111"), "Sea|Birds 12.50 8. Lin|Ho Bay|Press\n");
    EXPECT_TRUE(selectedWhole(itemIdBox));

    type("222\r");  // the next scan replaces the last code
    EXPECT_STREQ(muiGetTextboxString(itemIdBox), "222");
    EXPECT_EQ(shown(nameList), "Tide");
    EXPECT_TRUE(selectedWhole(quantityBox));
    type("\r");  // the quantity of the last sale is one Enter away
    EXPECT_EQ(read("222"), "Tide 3.00 3. Ann|Ong Bay|Press\n");
    EXPECT_EQ(shown(totalList), "6.00");

    type("\r");  // a stray second Enter does nothing: the keys wait for the next scan
    EXPECT_EQ(read("222"), "Tide 3.00 3. Ann|Ong Bay|Press\n");
    EXPECT_EQ(shown(totalList), "6.00");
    EXPECT_TRUE(selectedWhole(itemIdBox));

    // A refused quantity is typed again where it was.
    type("222\r");
    type("x\r");
    EXPECT_EQ(shown(totalList), "Quantity not valid");
    EXPECT_TRUE(selectedWhole(quantityBox));
    // Any other refusal, and the Total button, move to Item ID.
    muiSelectTextboxText(quantityBox);
    sell("111", "1");
    EXPECT_TRUE(selectedWhole(itemIdBox));
    sell("999", "1");
    EXPECT_EQ(shown(totalList), "Book not found");
    EXPECT_TRUE(selectedWhole(itemIdBox));
}

// The journal line of each sale: the named till, the copies, the price text and
// the amount to the cent; a return is a negative sale.
TEST_F(SaleTest, EverySaleIsOnRecordWithItsTillCopiesAndAmount) {
    put("111", "Sea|Birds 19.99 10 Lin|Ho Bay|Press\n");
    ::setenv("TAVORA_TILL", "front desk", 1);
    sell("111", "7");
    sell("111", "-2");
    ::unsetenv("TAVORA_TILL");
    const std::string journal = journalWithoutTimes(read(".tavora-journal"));
    EXPECT_EQ(journal,
              "1\t<time>\tfront desk\tsale\t111\t7\t19.99\t139.93\t10\t3.\tSea|Birds\t\t1\t\n"
              "2\t<time>\tfront desk\treturn\t111\t-2\t19.99\t-39.98\t3.\t5.\tSea|Birds\t\t1\t\n");
}

// A sale that can't be put on record is not made.
TEST_F(SaleTest, SaleWhoseJournalCannotBeWrittenIsNotMade) {
    put("111", "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n");
    // A directory under the journal's name can't be opened for writing, which makes the journal
    // step fail while the book file itself stays writable.
    ASSERT_EQ(::mkdir(".tavora-journal", 0755), 0);
    sell("111", "3");
    EXPECT_EQ(shown(totalList), "Sale not recorded");
    EXPECT_EQ(shown(stockList), "10");
    EXPECT_EQ(read("111"), "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n");
}

TEST_F(SaleTest, SalesFromSeveralProcessesAtOnceAreAllKept) {
    // Four processes with 25 sales of one copy each take 100 from the stock, so 900 must remain.
    // If two tills read the same stock and both wrote it back, a sale would be lost and the number
    // would end higher.
    put("111", "Sea|Birds 12.50 1000 Lin|Ho Bay|Press\n");
    constexpr int kProcesses = 4;
    constexpr int kSales = 25;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0; i < kSales; ++i) sell("111", "1");
            // _exit leaves the child without running the test program's exit handlers, which
            // belong to the parent. The status reports whether the child's last sale showed its
            // total of 12.50.
            _exit(std::strcmp(totalText, "12.50") == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    // All children are waited for before the file is read, so no sale is still under way when the
    // stock is compared.
    for (pid_t pid : children) EXPECT_EQ(childwait::exitStatusBounded(pid), 0);
    EXPECT_EQ(read("111"), "Sea|Birds 12.50 900. Lin|Ho Bay|Press\n");
}

// A till killed at random moments while it sells: the shop tool's check then
// names every sale cut off between its line and its book, the round's kill adding
// at most one, and the stock is the start less the sales that reached it; never
// a stock that moved with no line.
TEST_F(SaleTest, SaleKilledAtAnyMomentIsOnRecordOrNamedByCheck) {
    constexpr long kStock = 100000;
    put("111", "Sea|Birds 12.50 100000 Lin|Ho Bay|Press\n");
    put("index.txt", "111 ");
    std::mt19937 random(20261225);
    // Delays of 0 to 4 ms spread the kills from before the first sale to the middle of a later
    // one.
    std::uniform_int_distribution<int> delay(0, 4000);
    std::set<std::string> cutLines;
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const pid_t till = fork();
        ASSERT_GE(till, 0);
        if (till == 0) {
            // The child sells until it is killed. SIGKILL can't be caught, so it gets no chance to
            // finish a sale or tidy up.
            for (;;) sell("111", "1");
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(till, SIGKILL);
        // The till must be gone before the check starts, or the check could see a sale that is
        // still being made.
        childwait::waitBounded(till);

        const pid_t check = fork();
        ASSERT_GE(check, 0);
        if (check == 0) {
            // The output goes to the parent directory, so the file doesn't land among the books
            // that are being checked. It is emptied at the start of each round.
            const int err = ::open("../check.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(err, 2);
            ::execl(TAVORA_SHOP_PROGRAM, TAVORA_SHOP_PROGRAM, "check", ".", nullptr);
            // Reached only when execl fails, since a successful call doesn't return.
            _exit(127);
        }
        childwait::waitBounded(check);
        std::istringstream said(read("../check.err"));
        std::string line;
        const size_t cutBefore = cutLines.size();
        size_t named = 0;
        while (std::getline(said, line)) {
            if (line.find("did not reach 111") != std::string::npos) {
                ++named;
                // A cut sale is named again in each later round. The set keeps one copy of each
                // line, so its size is the number of different sales cut so far.
                cutLines.insert(line);
            } else {
                EXPECT_TRUE(line.find("leftover temporary file") != std::string::npos ||
                            line.find(" books listed, ") != std::string::npos)
                    << line;
            }
        }
        // The lines named this round must match all those gathered so far, so an earlier cut sale
        // that drops out of the output fails here, as does one named twice.
        EXPECT_EQ(named, cutLines.size()) << "a cut sale of an earlier round is no longer named";
        // A till makes one sale at a time, so a single kill can leave at most one journal line
        // without its change to the book.
        EXPECT_LE(cutLines.size() - cutBefore, 1u);
        long sales = 0;
        // Counts the sales in the whole journal, over all rounds. The second callback turns any
        // line the reader complains about into a test failure.
        readJournal([&](const JournalLine& l) { sales += l.kind == JournalKind::sale ? 1 : 0; },
                    [](long long n, const char* why) { ADD_FAILURE() << n << ": " << why; });
        BookRecord record;
        ASSERT_TRUE(readBookRecord("111", &record, false));
        // A cut sale has a journal line but never lowered the stock, so it is added back. With 250
        // sale lines and 2 of them cut, the stock must be 100000 - 250 + 2 = 99752.
        EXPECT_EQ(std::atol(record.quantity), kStock - sales + static_cast<long>(cutLines.size()));
        // The rounds share one journal and one book file, so after a failure the later rounds
        // would mostly repeat it.
        if (::testing::Test::HasFailure()) break;
    }
}

}  // namespace

// ---------------------------------------------------------------- the customer's sale

namespace {

class CustomerSaleTest : public SaleTest {
protected:
    void SetUp() override {
        ::setenv("TAVORA_TILL", "front", 1);
        SaleTest::SetUp();
    }
    void TearDown() override {
        ::unsetenv("TAVORA_TILL");
        SaleTest::TearDown();
    }
    // The payment lines of the journal, times aside.
    std::string payments() {
        std::string out;
        std::istringstream lines(journalWithoutTimes(read(".tavora-journal")));
        for (std::string line; std::getline(lines, line);)
            if (line.find("\tpaid\t") != std::string::npos) out += line + "\n";
        return out;
    }
};

TEST_F(CustomerSaleTest, TheRunningTotalShowsFromTheSecondBookAndF3OrF2EndsTheSale) {
    put("111", "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n");
    put("222", "Tide 3.00 5 Ann|Ong Bay|Press\n");
    sell("111", "2");
    EXPECT_EQ(shown(totalList), "25.00");
    EXPECT_EQ(shown(totalList, 1), "<no lines>");
    verify("222");
    EXPECT_EQ(shown(totalList), "<no lines>") << "one book: as the screen always was";
    sell("222", "1");
    EXPECT_EQ(shown(totalList), "3.00");
    EXPECT_EQ(shown(totalList, 1), "Sale: 3 books 28.00");
    verify("111");  // the next book's amount is not shown yet; the sale's total stays
    EXPECT_EQ(shown(totalList), "");
    EXPECT_EQ(shown(totalList, 1), "Sale: 3 books 28.00");
    sell("999", "1");  // refused: not part of the sale
    EXPECT_EQ(shown(totalList), "Book not found");
    EXPECT_EQ(shown(totalList, 1), "Sale: 3 books 28.00");

    saleSpecialKey(GLUT_KEY_F3, 0, 0);
    EXPECT_EQ(shown(totalList), "28.00");
    EXPECT_EQ(shown(totalList, 1), "Paid by card, receipt 1");
    EXPECT_TRUE(muiGetActiveTextbox() == itemIdBox);
    EXPECT_EQ(payments(), "3\t<time>\tfront\tpaid\t\t3\t\t28.00\t\t\t\t\t1\tcard\n");

    saleSpecialKey(GLUT_KEY_F2, 0, 0);  // nothing since the end
    EXPECT_EQ(shown(totalList), "No sale to end");
    sell("222", "1");  // the next customer's first book: the screen as ever
    EXPECT_EQ(shown(totalList), "3.00");
    EXPECT_EQ(shown(totalList, 1), "<no lines>");
    menuSelected(kMenuPaidInCash);
    EXPECT_EQ(shown(totalList, 1), "Paid in cash, receipt 4");
    EXPECT_EQ(payments(),
              "3\t<time>\tfront\tpaid\t\t3\t\t28.00\t\t\t\t\t1\tcard\n"
              "5\t<time>\tfront\tpaid\t\t1\t\t3.00\t\t\t\t\t4\tcash\n");
}

TEST_F(CustomerSaleTest, TheFileMenuHoldsBothEndsOfASale) {
    // The menu is made when the pointer first rests on its bar entry.
    const auto& entries = glrec::menus()[makeFileMenu()].entries;
    EXPECT_EQ(entries,
              (std::vector<std::pair<std::string, int>>{{"Exit", 1},
                                                        {"Sale paid in cash", kMenuPaidInCash},
                                                        {"Sale paid by card", kMenuPaidByCard}}));
}

TEST_F(CustomerSaleTest, APaymentThatCannotBeRecordedLeavesTheSaleOpen) {
    put("111", "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n");
    sell("111", "1");
    sell("111", "1");
    {
        shop::WritesFail full;
        saleSpecialKey(GLUT_KEY_F2, 0, 0);
    }
    EXPECT_EQ(shown(totalList), "Payment not recorded");
    EXPECT_EQ(shown(totalList, 1), "Sale: 2 books 25.00");
    EXPECT_EQ(payments(), "");
    saleSpecialKey(GLUT_KEY_F2, 0, 0);
    EXPECT_EQ(shown(totalList, 1), "Paid in cash, receipt 1");
}

// A customer's sale whose total would leave 64-bit cents refuses the book that
// would take it there, and sells nothing of it: the total stays exact.
TEST_F(CustomerSaleTest, ABookThatWouldOverflowTheSalesTotalIsRefused) {
    put("111", "B 92233720368547758.07 10 A P\n");
    sell("111", "1");
    EXPECT_EQ(shown(totalList), "92233720368547758.07");
    sell("111", "1");
    EXPECT_EQ(shown(totalList), "Total too large");
    EXPECT_EQ(read("111"), "B 92233720368547758.07 9. A P\n");
    sell("111", "-1");  // a return brings it down again
    EXPECT_EQ(shown(totalList, 1), "Sale: 0 books 0.00");
}

// Two presses of Total by GLUT's clock: closer than the double-click time on the
// same book and quantity, with nothing typed between, they are one sale.
TEST_F(CustomerSaleTest, ADoubleClickOnTotalSellsOnce) {
    struct Case {
        const char* what;
        int gap;
        bool typedBetween;
        const char* stock;
    };
    const Case cases[] = {
        {"120 ms apart", 120, false, "8."},
        {"700 ms apart", 700, false, "6."},
        {"120 ms apart, the quantity typed again between", 120, true, "6."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("111", "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n");
        muiSetTextboxString(itemIdBox, "111");
        muiSetTextboxString(quantityBox, "2");
        totalPressed(totalButton, muiResultButtonPress);
        glrec::advanceTime(c.gap);
        if (c.typedBetween) {
            muiSelectTextboxText(quantityBox);
            muiHandleEvent(muiEventKey, '2', 0, 0);
        }
        totalPressed(totalButton, muiResultButtonPress);
        EXPECT_EQ(read("111"), std::string("Sea|Birds 12.50 ") + c.stock + " Lin|Ho Bay|Press\n");
        glrec::advanceTime(1000);
    }
}

}  // namespace

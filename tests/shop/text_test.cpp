// The shop tool's text rules without a shop: UTF-8 to Latin-1 and back, letter
// case in Latin-1, and CSV cells and rows with the lines they begin on.
#include <gtest/gtest.h>
#include <algorithm>

#include "shop.h"

namespace {

using shop::Conversion;

TEST(Text, Utf8ToLatin1KeepsLatin1AndRefusesTheRest) {
    const struct {
        const char* in;
        Conversion result;
        const char* out;  // when ok
    } cases[] = {
        {"Sea Birds", Conversion::ok, "Sea Birds"},
        {"In\xC3\xAAs \xC3\x89mile \xC3\xBF", Conversion::ok, "In\xEAs \xC9mile \xFF"},
        {"\xC5\x81\xC3\xB3\x64\xC5\xBA", Conversion::notLatin1, ""},  // "Łódź"
        {"\xE2\x82\xAC", Conversion::notLatin1, ""},                  // the euro sign
        {"\xF0\x9F\x93\x96", Conversion::notLatin1, ""},              // a book emoji
        {"In\xEAs", Conversion::notUtf8, ""},                         // Latin-1 bytes
        {"\xC0\xAF", Conversion::notUtf8, ""},                        // overlong "/"
        {"\xED\xA0\x80", Conversion::notUtf8, ""},                    // a surrogate
        {"\xC3", Conversion::notUtf8, ""},                            // cut short
        {"\xF5\x80\x80\x80", Conversion::notUtf8, ""},                // past Unicode
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        std::string out;
        EXPECT_EQ(shop::utf8ToLatin1(c.in, &out), c.result);
        if (c.result == Conversion::ok) {
            EXPECT_EQ(out, c.out);
            EXPECT_EQ(shop::latin1ToUtf8(out), c.in);
        }
    }
}

TEST(Text, FoldLatin1DropsCaseAndAccentsOfEveryLetter) {
    EXPECT_EQ(shop::foldLatin1("SEA \xC9T\xC9 Cr\xE8me \xC6SIR Stra\xDF\x65 \xDE\xD7\xF7\xFF"),
              "sea ete creme aesir strasse th\xD7\xF7y");
    // Every Latin-1 letter, capital or small, folds to ASCII letters, and a capital
    // as its small letter; the two signs among them stay.
    for (int c = 0xC0; c <= 0xFF; ++c) {
        const std::string folded = shop::foldLatin1(std::string(1, static_cast<char>(c)));
        if (c == 0xD7 || c == 0xF7) {
            EXPECT_EQ(folded, std::string(1, static_cast<char>(c)));
            continue;
        }
        EXPECT_TRUE(!folded.empty() && std::all_of(folded.begin(), folded.end(),
                                                   [](char f) { return f >= 'a' && f <= 'z'; }))
            << std::hex << c;
        if (c < 0xDF) {
            EXPECT_EQ(folded, shop::foldLatin1(std::string(1, static_cast<char>(c + 0x20))))
                << std::hex << c;
        }
    }
}

TEST(Csv, CellsAreQuotedOnlyWhereNeeded) {
    EXPECT_EQ(shop::csvCell("Sea Birds"), "Sea Birds");
    EXPECT_EQ(shop::csvCell("Sea, Birds"), "\"Sea, Birds\"");
    EXPECT_EQ(shop::csvCell("Say \"hi\""), "\"Say \"\"hi\"\"\"");
    EXPECT_EQ(shop::csvCell(" Bay"), "\" Bay\"");
    EXPECT_EQ(shop::csvCell(""), "");
}

// A text a spreadsheet would run goes behind a quote, and comes back without it;
// numbers, and quotes that start no formula, are the text's own.
TEST(Csv, FormulasAreWrittenAsTextAndReadBackAsTheyWere) {
    const struct {
        std::string text;
        char separator;
        std::string cell;
    } cases[] = {
        {"=2+3", ',', "'=2+3"},
        {"=HYPERLINK(\"http://x\",\"y\")", ',', "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"+5", ',', "'+5"},
        {"@SUM(A1)", ',', "'@SUM(A1)"},
        {"-x", ',', "'-x"},
        {"-1+2", ',', "'-1+2"},
        {"\tx", ',', "'\tx"},
        {"\tx", '\t', "\"'\tx\""},
        {"\rx", ',', "\"'\rx\""},
        {"'=x", ',', "''=x"},
        {"''-y", ',', "'''-y"},
        {"-12.50", ',', "-12.50"},
        {"-12,50", ';', "-12,50"},
        {"-3", ',', "-3"},
        {"'Tis", ',', "'Tis"},
        {"'", ',', "'"},
        {"'-3", ',', "'-3"},
        {"a=b", ',', "a=b"},
        {"", ',', ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(shop::csvCell(c.text, c.separator), c.cell);
        std::vector<shop::CsvRow> rows;
        int errorLine = 0;
        ASSERT_TRUE(shop::parseCsv("x" + std::string(1, c.separator) + c.cell + "\r\n", &rows,
                                   &errorLine, c.separator));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(shop::cellText(rows[0].cells.at(1)), c.text);
    }
}

TEST(Csv, RowsKnowTheLineTheyBeginOn) {
    std::vector<shop::CsvRow> rows;
    int errorLine = 0;
    ASSERT_TRUE(
        shop::parseCsv("\xEF\xBB\xBF"
                       "a,b\r\n\r\n\"x\r\ny\",\" z \"\r\n3,4",
                       &rows, &errorLine));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].line, 1);
    EXPECT_EQ(rows[0].cells, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(rows[1].line, 3);
    EXPECT_EQ(rows[1].cells, (std::vector<std::string>{"x\r\ny", " z "}));
    EXPECT_EQ(rows[2].line, 5);
    EXPECT_EQ(rows[2].cells, (std::vector<std::string>{"3", "4"}));
}

TEST(CsvCharacters, AutomaticTakesUtf8WhereTheFileHasItAndWindows1252Elsewhere) {
    using shop::CsvEncoding;
    const struct {
        const char* bytes;
        CsvEncoding read;
    } cases[] = {
        {"isbn,name\r\n1,Sea\r\n", CsvEncoding::utf8},  // ASCII
        {"1,In\xC3\xAAs\r\n", CsvEncoding::utf8},       // UTF-8 throughout
        {"\xEF\xBB\xBF"
         "1,In\xEAs\r\n",
         CsvEncoding::utf8},                                     // a mark, a stray byte
        {"1,In\xEAs,Cr\xE8me\r\n", CsvEncoding::windows1252},    // Latin-1 letters
        {"1,\x93Sea\x94 \x80\r\n", CsvEncoding::windows1252},    // quotes and euro
        {"1,In\xC3\xAAs\r\n2,Cr\xE8me\r\n", CsvEncoding::utf8},  // UTF-8, one stray byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(shop::detectCsvEncoding(c.bytes), c.read);
    }
}

TEST(CsvCharacters, CellsBecomeLatin1OrAreRefusedAsTheirEncodingSays) {
    using shop::CsvEncoding;
    const struct {
        const char* in;
        CsvEncoding encoding;
        Conversion result;
        const char* out;    // when ok
        const char* shown;  // as a message shows it
    } cases[] = {
        {"In\xEAs", CsvEncoding::windows1252, Conversion::ok, "In\xEAs", "In\xC3\xAAs"},
        {"\xA0\xFF", CsvEncoding::windows1252, Conversion::ok, "\xA0\xFF", "\xC2\xA0\xC3\xBF"},
        {"12 \x80", CsvEncoding::windows1252, Conversion::notLatin1, "", "12 \xE2\x82\xAC"},
        {"\x93hi\x94", CsvEncoding::windows1252, Conversion::notLatin1, "",
         "\xE2\x80\x9Chi\xE2\x80\x9D"},
        {"a\x96"
         "b",
         CsvEncoding::windows1252, Conversion::notLatin1, "",
         "a\xE2\x80\x93"
         "b"},
        {"\x81", CsvEncoding::windows1252, Conversion::notWindows1252, "", "\xEF\xBF\xBD"},
        {"\x8D", CsvEncoding::windows1252, Conversion::notWindows1252, "", "\xEF\xBF\xBD"},
        {"\x8F", CsvEncoding::windows1252, Conversion::notWindows1252, "", "\xEF\xBF\xBD"},
        {"\x90", CsvEncoding::windows1252, Conversion::notWindows1252, "", "\xEF\xBF\xBD"},
        {"\x9D", CsvEncoding::windows1252, Conversion::notWindows1252, "", "\xEF\xBF\xBD"},
        {"In\xEAs \x80", CsvEncoding::latin1, Conversion::ok, "In\xEAs \x80",
         "In\xC3\xAAs \xC2\x80"},
        {"In\xC3\xAAs", CsvEncoding::utf8, Conversion::ok, "In\xEAs", "In\xC3\xAAs"},
        {"In\xEAs", CsvEncoding::utf8, Conversion::notUtf8, "", "In\xEF\xBF\xBDs"},
        {"\xE2\x82\xAC", CsvEncoding::utf8, Conversion::notLatin1, "", "\xE2\x82\xAC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        std::string out;
        EXPECT_EQ(shop::csvToLatin1(c.in, c.encoding, &out), c.result);
        if (c.result == Conversion::ok) {
            EXPECT_EQ(out, c.out);
        }
        EXPECT_EQ(shop::csvToUtf8(c.in, c.encoding), c.shown);
    }
}

TEST(CsvCharacters, Latin1IsWrittenInTheEncodingOrRefusedWhereItHasNoByte) {
    using shop::CsvEncoding;
    std::string out;
    EXPECT_TRUE(shop::latin1ToCsv("In\xEAs \xFF", CsvEncoding::windows1252, &out));
    EXPECT_EQ(out, "In\xEAs \xFF");
    EXPECT_TRUE(shop::latin1ToCsv("In\xEAs", CsvEncoding::utf8Bom, &out));
    EXPECT_EQ(out, "In\xC3\xAAs");
    // Latin-1's control characters 0x80 to 0x9F are other characters in Windows-1252.
    EXPECT_FALSE(shop::latin1ToCsv("a\x80", CsvEncoding::windows1252, &out));
    EXPECT_FALSE(shop::latin1ToCsv("a\x9F", CsvEncoding::windows1252, &out));
}

TEST(Csv, SeparatorIsTheFirstThatSplitsTheHeaderIntoKnownNames) {
    auto isName = [](const std::string& cell) { return cell == "isbn" || cell == "price"; };
    const struct {
        const char* bytes;
        char separator;
    } cases[] = {
        {"isbn,price\r\n1;2,3\r\n", ','},
        {"isbn;price\r\n1;2,50\r\n", ';'},
        {"\xEF\xBB\xBFisbn;price", ';'},
        {"isbn\tprice\n", '\t'},
        {"\"isbn\";\"price\"\n", ';'},
        {"isbn\r\n", ','},        // one column: any separator splits it, the first wins
        {"isbn;pages\r\n", ','},  // no separator gives known names
        {"", ','},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(shop::findSeparator(c.bytes, isName), c.separator);
    }
}

TEST(Csv, DecimalCommaBecomesAPointOnlyInANumber) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"12,50", "12.50"},
        {"3,", "3."},
        {",5", ".5"},
        {"1,5e3", "1.5e3"},
        {"12.50", "12.50"},
        {"1,234,5", "1,234,5"},
        {"1.234,5", "1.234,5"},
        {"a,b", "a,b"},
        {",", ","},
        {"", ""},
        {"7", "7"},
    };
    for (const auto& c : cases) EXPECT_EQ(shop::withDecimalPoint(c.in), c.out) << c.in;
}

TEST(Csv, AnotherSeparatorPartsAndQuotesTheCells) {
    std::vector<shop::CsvRow> rows;
    int errorLine = 0;
    ASSERT_TRUE(shop::parseCsv("a;\"b;c\";12,50\r\nx\ty;z\r\n", &rows, &errorLine, ';'));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cells, (std::vector<std::string>{"a", "b;c", "12,50"}));
    EXPECT_EQ(rows[1].cells, (std::vector<std::string>{"x\ty", "z"}));
    EXPECT_EQ(shop::csvCell("12,50", ';'), "12,50");
    EXPECT_EQ(shop::csvCell("b;c", ';'), "\"b;c\"");
    EXPECT_EQ(shop::csvCell("x\ty", '\t'), "\"x\ty\"");
}

}  // namespace

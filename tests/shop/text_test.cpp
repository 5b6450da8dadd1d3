// The shop tool's text rules without a shop: UTF-8 to Latin-1 and back, letter
// case in Latin-1, and CSV cells and rows with the lines they begin on.
#include <gtest/gtest.h>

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

TEST(Text, FoldLatin1LowersAsciiAndAccentedCapitalsOnly) {
    EXPECT_EQ(shop::foldLatin1("SEA \xC9T\xC9 \xDE\xD7\xDF\xFF"), "sea \xE9t\xE9 \xFE\xD7\xDF\xFF");
}

TEST(Csv, CellsAreQuotedOnlyWhereNeeded) {
    EXPECT_EQ(shop::csvCell("Sea Birds"), "Sea Birds");
    EXPECT_EQ(shop::csvCell("Sea, Birds"), "\"Sea, Birds\"");
    EXPECT_EQ(shop::csvCell("Say \"hi\""), "\"Say \"\"hi\"\"\"");
    EXPECT_EQ(shop::csvCell(" Bay"), "\" Bay\"");
    EXPECT_EQ(shop::csvCell(""), "");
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

}  // namespace

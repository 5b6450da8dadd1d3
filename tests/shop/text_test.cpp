// The shop tool's text rules without a shop: UTF-8 to Latin-1 and back, letter
// case in Latin-1, and CSV cells and rows with the lines they begin on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "shop.h"

namespace {

using shop::Conversion;

// The two refusals differ: notLatin1 is for well-formed UTF-8 whose character lies above U+00FF,
// notUtf8 for bytes that form no character at all. A two-byte character that fits gives its code
// as its byte: C3 AA is 3 * 64 + 42 = 234, or 0xEA, and C3 BF is 3 * 64 + 63 = 255, the last one
// Latin-1 has.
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
        // What a refused conversion leaves in out is not pinned; after ok the text must also come
        // back to the same UTF-8 bytes.
        if (c.result == Conversion::ok) {
            EXPECT_EQ(out, c.out);
            EXPECT_EQ(shop::latin1ToUtf8(out), c.in);
        }
    }
}

TEST(Text, FoldLatin1DropsCaseAndAccentsOfEveryLetter) {
    // Folding can lengthen the text, as one letter may become two: 0xC6 gives "ae", 0xDF "ss" and
    // 0xDE "th". The "e" after 0xDF is spelled \x65 because a hex escape takes in every hex digit
    // that follows it.
    EXPECT_EQ(shop::foldLatin1("SEA \xC9T\xC9 Cr\xE8me \xC6SIR Stra\xDF\x65 \xDE\xD7\xF7\xFF"),
              "sea ete creme aesir strasse th\xD7\xF7y");
    // Every Latin-1 letter, capital or small, folds to ASCII letters, and a capital
    // as its small letter; the two signs among them stay.
    for (int c = 0xC0; c <= 0xFF; ++c) {
        // The counter is an int so that it can pass 0xFF and end the loop; the cast makes the
        // single byte from it.
        const std::string folded = shop::foldLatin1(std::string(1, static_cast<char>(c)));
        if (c == 0xD7 || c == 0xF7) {
            EXPECT_EQ(folded, std::string(1, static_cast<char>(c)));
            continue;
        }
        // The test for empty is needed because all_of is true of an empty range, so a letter
        // folded to nothing would otherwise pass.
        EXPECT_TRUE(!folded.empty() && std::all_of(folded.begin(), folded.end(),
                                                   [](char f) { return f >= 'a' && f <= 'z'; }))
            << std::hex << c;
        // A small letter stands 0x20 above its capital, as 0xC9 and 0xE9 do. The capitals end at
        // 0xDE: 0xDF has no capital in Latin-1, and adding 0x20 to it would pair it with 0xFF, an
        // unrelated letter.
        if (c < 0xDF) {
            EXPECT_EQ(folded, shop::foldLatin1(std::string(1, static_cast<char>(c + 0x20))))
                << std::hex << c;
        }
    }
}

// A separator, a quote or a leading space brings quotes round the cell, and a quote inside is
// doubled. An empty cell stays bare.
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
    // An assertion that stops the test, since the rows are indexed below.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].line, 1);
    EXPECT_EQ(rows[0].cells, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(rows[1].line, 3);
    EXPECT_EQ(rows[1].cells, (std::vector<std::string>{"x\r\ny", " z "}));
    EXPECT_EQ(rows[2].line, 5);
    EXPECT_EQ(rows[2].cells, (std::vector<std::string>{"3", "4"}));
}

// Rows as read, each "LINE: cell|cell|..." for a short comparison.
std::vector<std::string> rowsRead(shop::CsvInput& in, char separator, shop::CsvFault* fault) {
    std::vector<std::string> rows;
    shop::readCsv(
        in, separator,
        [&](shop::CsvRow&& row) {
            std::string shown = std::to_string(row.line) + ":";
            for (size_t c = 0; c < row.cells.size(); ++c) shown += (c ? "|" : " ") + row.cells[c];
            rows.push_back(shown);
        },
        fault);
    return rows;
}

// Read a block at a time, every row comes out as the whole file makes it, with
// the line it begins on, wherever a block's end cuts it.
TEST(Csv, RowsAreTheSameWhereverABlockEnds) {
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> rows;
    } cases[] = {
        {"a quoted line break",
         "isbn,name\r\n1,\"Sea\r\nBirds\"\r\n2,x\r\n",
         {"1: isbn|name", "2: 1|Sea\r\nBirds", "4: 2|x"}},
        {"quotes doubled", "1,\"say \"\"hi\"\"\"\n2,\"\"\n", {"1: 1|say \"hi\"", "2: 2|"}},
        {"characters of two to four bytes",
         "1,In\xC3\xAAs \xE2\x82\xAC \xF0\x9F\x93\x96\n",
         {"1: 1|In\xC3\xAAs \xE2\x82\xAC \xF0\x9F\x93\x96"}},
        {"a byte-order mark", "\xEF\xBB\xBFisbn\r\n1\r\n", {"1: isbn", "2: 1"}},
        {"a mark's bytes not at the start",
         "isbn\r\n\xEF\xBB\xBF\r\n",
         {"1: isbn", "2: \xEF\xBB\xBF"}},
        {"CRLF, LF and blank lines", "a\r\n\r\nb\nc\r\n", {"1: a", "3: b", "4: c"}},
        {"no line end at the end", "a,b\r\nc,d", {"1: a|b", "2: c|d"}},
    };
    for (const auto& c : cases)
        for (size_t block :
             {size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{7}, shop::kCsvBlock}) {
            SCOPED_TRACE(std::string(c.what) + " in blocks of " + std::to_string(block));
            shop::CsvInput in{std::string_view(c.bytes)};
            in.blockSize = block;
            shop::CsvFault fault;
            EXPECT_EQ(rowsRead(in, ',', &fault), c.rows);
            EXPECT_EQ(fault.kind, shop::CsvFault::none);
        }
}

// A cell longer than the bound stops the file at its row, whatever else it
// holds, and is quoted by its start only; one of the bound is a cell.
TEST(Csv, ACellLongerThanTheBoundIsRefusedWithItsRowAndStart) {
    const std::string bound(shop::kCsvCellBound, 'x');
    const std::string start(40, 'x');
    const struct {
        const char* what;
        std::string bytes;
        int line;           // of the fault, 0 for none
        size_t rows;        // visited before it
        std::string shown;  // of the cell, in the message
    } cases[] = {
        {"a header cell", "isbn," + bound + "y\n1,2\n", 1, 0, start},
        {"a data cell", "isbn,name\n1,A\n2," + bound + "y\n3,B\n", 3, 2, start},
        {"a quoted cell over lines", "isbn,name\n1,\"a\n" + bound + "\"\n", 2, 1,
         "a\n" + start.substr(2)},
        {"the last cell, no line end", "isbn\n" + bound + "yz", 2, 1, start},
        {"a cell of the bound", "isbn\n" + bound + "\n", 0, 2, ""},
    };
    for (const auto& c : cases)
        for (size_t block : {size_t{1000}, shop::kCsvBlock}) {
            SCOPED_TRACE(std::string(c.what) + " in blocks of " + std::to_string(block));
            shop::CsvInput in{std::string_view(c.bytes)};
            in.blockSize = block;
            shop::CsvFault fault;
            EXPECT_EQ(rowsRead(in, ',', &fault).size(), c.rows);
            EXPECT_EQ(fault.line, c.line);
            if (c.line == 0) {
                EXPECT_EQ(fault.kind, shop::CsvFault::none);
                continue;
            }
            EXPECT_EQ(fault.kind, shop::CsvFault::longCell);
            EXPECT_EQ(
                shop::csvFaultText(fault, shop::CsvEncoding::utf8),
                "a cell longer than 64 KiB, \"" + c.shown + "...\": no book field is that long");
        }
}

// A row's cells past the held ones are counted, and tell whether it is blank.
TEST(Csv, CellsPastTheHeldOnesAreCounted) {
    std::string wide;
    for (size_t c = 0; c < 100; ++c) wide += (c ? "," : "") + std::to_string(c);
    const std::string bytes =
        wide + "\n" + std::string(99, ',') + "\n" + std::string(99, ',') + "x\n";
    std::vector<shop::CsvRow> rows;
    int errorLine = 0;
    ASSERT_TRUE(shop::parseCsv(bytes, &rows, &errorLine));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].width, 100u);
    EXPECT_EQ(rows[0].cells.size(), shop::kCsvHeldCells);
    EXPECT_EQ(rows[0].cells.back(), std::to_string(shop::kCsvHeldCells - 1));
    EXPECT_FALSE(rows[0].blank);
    EXPECT_TRUE(rows[1].blank);
    EXPECT_FALSE(rows[2].blank);  // its one text is past the held cells
}

// A CSV given through a pipe is read as often as a file.
TEST(Csv, APipeIsReadAgainFromItsStart) {
    char dir[] = "/tmp/tavora_csv_XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string fifo = std::string(dir) + "/in.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string bytes = "isbn,name\n1,\"A\nB\"\n2,C\n";
    std::thread writer([&] {
        FILE* out = std::fopen(fifo.c_str(), "wb");
        if (out == nullptr) return;
        std::fputs(bytes.c_str(), out);
        std::fclose(out);
    });
    FILE* in = shop::openCsvFile(fifo);
    writer.join();
    ASSERT_NE(in, nullptr);
    shop::CsvInput csv(in);
    csv.blockSize = 5;
    shop::CsvFault fault;
    const std::vector<std::string> once = rowsRead(csv, ',', &fault);
    EXPECT_EQ(once, (std::vector<std::string>{"1: isbn|name", "2: 1|A\nB", "4: 2|C"}));
    EXPECT_EQ(rowsRead(csv, ',', &fault), once);
    std::fclose(in);
    std::filesystem::remove_all(dir);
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
        {"1,Cr\xE8me\r\n2,In\xC3\xAAs\r\n", CsvEncoding::utf8},  // the stray byte first
        {"\xEF\xBB", CsvEncoding::windows1252},                  // a mark cut short
        {"1,\xE2\x82", CsvEncoding::windows1252},                // a character cut short
    };
    // Read a block at a time, a character or a mark cut by a block's end reads
    // as it does whole.
    for (const auto& c : cases)
        for (size_t block : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, shop::kCsvBlock}) {
            SCOPED_TRACE(std::string(c.bytes) + " in blocks of " + std::to_string(block));
            shop::CsvInput in{std::string_view(c.bytes)};
            in.blockSize = block;
            EXPECT_EQ(shop::detectCsvEncoding(in), c.read);
        }
}

TEST(CsvCharacters, CellsBecomeLatin1OrAreRefusedAsTheirEncodingSays) {
    using shop::CsvEncoding;
    // The encoding decides what a byte means: 0x80 is the euro sign in Windows-1252, which Latin-1
    // lacks, but a control character in Latin-1, which is kept. Five bytes have no character in
    // Windows-1252 and get a result of their own.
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
        // Checked for refused cells too, since a message has to show them: a byte that cannot be
        // read appears as U+FFFD, the bytes EF BF BD.
        EXPECT_EQ(shop::csvToUtf8(c.in, c.encoding), c.shown);
    }
}

TEST(CsvCharacters, Latin1IsWrittenInTheEncodingOrRefusedWhereItHasNoByte) {
    using shop::CsvEncoding;
    std::string out;
    // From 0xA0 up the two encodings agree, so these bytes pass unchanged.
    EXPECT_TRUE(shop::latin1ToCsv("In\xEAs \xFF", CsvEncoding::windows1252, &out));
    EXPECT_EQ(out, "In\xEAs \xFF");
    // The text replaces what out held, and no byte order mark is put before it even for utf8Bom.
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
    for (const auto& c : cases)
        for (size_t block : {size_t{1}, size_t{2}, shop::kCsvBlock}) {
            SCOPED_TRACE(std::string(c.bytes) + " in blocks of " + std::to_string(block));
            shop::CsvInput in{std::string_view(c.bytes)};
            in.blockSize = block;
            EXPECT_EQ(shop::findSeparator(in, isName), c.separator);
        }
    // A header line longer than any line of names is none, however it splits.
    EXPECT_EQ(shop::findSeparator("isbn;price" + std::string(shop::kCsvCellBound, ' ') + "\n",
                                  [](const std::string&) { return true; }),
              ',');
}

// The cell changes only if it is a number as a whole, with one comma and no point. "1,234,5" and
// "1.234,5" come back untouched, as does a comma with no digit beside it.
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
    // With ";" as the separator, commas and tabs are ordinary text, so "12,50" stays one cell.
    ASSERT_TRUE(shop::parseCsv("a;\"b;c\";12,50\r\nx\ty;z\r\n", &rows, &errorLine, ';'));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cells, (std::vector<std::string>{"a", "b;c", "12,50"}));
    EXPECT_EQ(rows[1].cells, (std::vector<std::string>{"x\ty", "z"}));
    // The writer must be given the separator the reader will use: by default the comma would have
    // this cell quoted, and a tab needs quotes only where tabs part the cells.
    EXPECT_EQ(shop::csvCell("12,50", ';'), "12,50");
    EXPECT_EQ(shop::csvCell("b;c", ';'), "\"b;c\"");
    EXPECT_EQ(shop::csvCell("x\ty", '\t'), "\"x\ty\"");
}

}  // namespace

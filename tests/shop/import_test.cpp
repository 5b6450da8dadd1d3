// import: a CSV as spreadsheets write it, each row saved as the update screen
// saves typed texts; refused rows named by line and reason; nothing written for
// a bad header; a second import of the same CSV changes nothing.
#include <sys/file.h>

#include <chrono>

#include "tool_support.h"

namespace {

using namespace tooltest;

// Fixture for the import tests. Most tests fill the one shop that SetUp made; the table tests that
// need an empty shop for each row go through importFresh.
class Import : public ToolTest {
protected:
    // Imports the CSV text into a fresh, empty shop, with the options before the file;
    // *csv is set to the file's path.
    Result importFresh(const std::string& text, const std::vector<std::string>& options,
                       std::string* csv) {
        // Ends the current shop and makes a new one in the middle of a test. The framework's own
        // SetUp and TearDown still surround the pair, so the calls stay balanced. The CSV has to
        // be written after this, and the caller learns its path only through *csv.
        TearDown();
        SetUp();
        *csv = beside("books.csv", text);
        // Gives, for instance, import --separator ; FILE. run is called without false here, as the
        // list does not name the shop.
        std::vector<std::string> args{"import"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(*csv);
        return run(args);
    }
};

// Fifty letters, the name of row 555, which is refused as too long. It has to stand above kCsv,
// which is built from it when the program starts.
const std::string kLong(50, 'L');

// Byte-order mark, CRLF, the columns in another order and letter case.
const std::string kCsv =
    "\xEF\xBB\xBFISBN,Price,Name,quantity,AUTHOR,publisher\r\n"
    "111,12.50,Sea Birds,10,Lin Ho,Bay Press\r\n"
    "222,3.50,\"Say \"\"hi\"\", then\",5,\"Ann, Ong\",X\r\n"
    "333,13.00,,,,\r\n"
    "444,1,Tide,2,,Y\r\n"
    "../x,1,A,1,B,C\r\n"
    "555,1," +
    kLong +
    ",1,B,C\r\n"
    "666,1 2,A,1,B,C\r\n"
    "777,1,\"Two\r\nlines\",1,B,C\r\n"
    "888,1,\xC5\x81\xC3\xB3\x64\xC5\xBA,1,B,C\r\n"
    "999,1,\xFF\xFE,1,B,C\r\n"
    "101,1,A,1,B,C,extra\r\n"
    "\r\n"
    "121,9.99,In\xC3\xAAs,3,Jos\xC3\xA9,N\xC3\xB3s\r\n"
    "131,\"3,50\",A,1,B,C\r\n"
    "151,1,A,2.5,B,C\r\n"
    "161,2.00,,,,\r\n" +
    std::string("171,1,Over\0written,1,B,C\r\n", 26) +  // a zero byte the store would cut at
    "181,1,Zero,-0,B,C\r\n";                            // a stock written as 0

// Every kind of refused row, with its line: the update screen's reasons, then
// what only a CSV can hold.
std::string refusals(const std::string& csv) {
    const struct {
        int line;
        const char* reason;
    } rows[] = {
        {5, "444: Not saved: fill in every field"},
        {6, "../x: Not saved: invalid ISBN"},
        {7, "555: Not saved: text too long"},
        {8, "666: Not saved: invalid characters"},
        {9, "777: Not saved: invalid characters"},
        {11, "column name: \"\xC5\x81\xC3\xB3\x64\xC5\xBA\" holds a character Latin-1 lacks"},
        {12, "column name: not UTF-8"},
        {13, "7 cells, the header has 6"},
        {16, "131: Not saved: price not valid"},
        {17, "151: Not saved: quantity not valid"},
        {18, "161: Not saved: book record not valid"},
        {19, "column name: holds a zero byte"},
    };
    std::string lines;
    // The order is that of the file, because the tests compare the whole of standard error and not
    // single lines.
    for (const auto& row : rows)
        lines += "tavora-shop: " + csv + ":" + std::to_string(row.line) + ": " + row.reason + "\n";
    return lines;
}

// A stored record with a sixth token, which a save would cut.
const char* const kNotWhole = "Old 1 1 A B extra\n";

// kCsv holds 17 rows: 111, 222, 121 and 181 are created, 333 is changed and 12 are refused. Each
// refusal concerns its own row only, and the rows after it are still saved.
TEST_F(Import, SavesEachRowAsTheUpdateScreenWouldAndRefusesTheRest) {
    // 161 is stored below but left out of the index, so the index check further down also shows
    // that a refused row does not list its book.
    put("index.txt", "333 ");
    // The row for 333 has a price and four empty cells, so this record shows that an empty cell
    // keeps the stored field.
    put("333", "Old|Name 9.00 4 Old|Author Old|House\n");
    put("161", kNotWhole);
    std::string csv = beside("books.csv", kCsv);

    Result r = run({"import", csv});
    EXPECT_EQ(r.err, refusals(csv) + "tavora-shop: " + csv +
                         ": read as UTF-8; 4 created, 1 changed, 0 unchanged, 12 refused\n");
    // One refused row is enough for status 1, though five rows were saved.
    EXPECT_EQ(r.status, 1);
    // The CSV has the price before the name, but the record keeps its own order. Fields are parted
    // by spaces, so a space inside a text is stored as "|".
    EXPECT_EQ(read("111"), "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n");
    // The doubled quotes of the CSV become single ones, and the commas inside the quoted cells
    // stay part of the text.
    EXPECT_EQ(read("222"), "Say|\"hi\",|then 3.50 5 Ann,|Ong X\n");
    // The bytes are the same as before: saving a price of 2.00 here would have cut the sixth
    // token.
    EXPECT_EQ(read("161"), kNotWhole);
    // Only 9.00 became 13.00; name, stock, author and publisher are the old ones.
    EXPECT_EQ(read("333"), "Old|Name 13.00 4 Old|Author Old|House\n");
    // "Inês" as a till stores it: one byte a character, Latin-1.
    EXPECT_EQ(read("121"), "In\xEAs 9.99 3 Jos\xE9 N\xF3s\n");
    EXPECT_EQ(read("181"), "Zero 1 0 B C\n");
    // 333 was listed already and keeps its place; the created books follow in the order of their
    // rows.
    EXPECT_EQ(read("index.txt"), "333 111 222 121 181 ");
    // 161 is not in this list because its file was there before the import; its content is checked
    // above.
    for (const char* refused :
         {"444", "555", "666", "777", "888", "999", "101", "131", "151", "171"})
        EXPECT_FALSE(std::filesystem::exists(shop_ + "/" + refused)) << refused;

    // And back out as UTF-8.
    Result exported = run({"export"});
    // The stored byte EA comes out as the two bytes C3 AA, the same form the CSV had.
    EXPECT_NE(exported.out.find("121,In\xC3\xAAs,9.99,3,Jos\xC3\xA9,N\xC3\xB3s\r\n"),
              std::string::npos);

    // The same CSV again changes nothing.
    auto before = snapshot();
    // The five unchanged books are the four created before and 333. The refused rows are refused
    // again with the same lines, so only the counts of the summary differ.
    Result again = run({"import", csv});
    EXPECT_EQ(again.err, refusals(csv) + "tavora-shop: " + csv +
                             ": read as UTF-8; 0 created, 0 changed, 5 unchanged, 12 refused\n");
    EXPECT_EQ(snapshot(), before);
}

// Uses the same CSV and the same stored books as the real import above, so the refusals and the
// counts must agree with it: 4, 1, 0 and 12.
TEST_F(Import, DryRunSaysWhatWouldHappenAndWritesNothing) {
    put("index.txt", "333 ");
    put("333", "Old|Name 9.00 4 Old|Author Old|House\n");
    put("161", kNotWhole);
    std::string csv = beside("books.csv", kCsv);
    auto before = snapshot();
    Result r = run({"import", "--dry-run", csv});
    // The refusals are worded as in a real import; only the summary tells that nothing was
    // written.
    EXPECT_EQ(r.err,
              refusals(csv) + "tavora-shop: " + csv +
                  ": read as UTF-8; dry run, nothing written: would be 4 created, 1 changed, 0 "
                  "unchanged, 12 refused\n");
    EXPECT_EQ(snapshot(), before);

    // A second row of a new book is told as a change of what the first would make,
    // as the import then does.
    std::string twice =
        beside("twice.csv", "isbn,name,price,quantity,author,publisher\n7,A,1,1,B,C\n7,,2,,,\n");
    // The second row holds only a price, so on its own it could not make a book. The dry run has
    // to remember what the first row would have saved to count it as a change. -n is the short
    // form of --dry-run.
    EXPECT_EQ(run({"import", "-n", twice}).err, "tavora-shop: " + twice +
                                                    ": read as UTF-8; dry run, nothing written: "
                                                    "would be 1 created, 1 changed, 0 unchanged, 0 "
                                                    "refused\n");
    // That book 7 still counts as created here shows that the dry run left nothing behind.
    EXPECT_EQ(run({"import", twice}).err,
              "tavora-shop: " + twice +
                  ": read as UTF-8; 1 created, 1 changed, 0 unchanged, 0 refused\n");
    // The first row gave price 1; the second set it to 2 and kept the other fields.
    EXPECT_EQ(read("7"), "A 2 1 B C\n");
}

TEST_F(Import, BadHeaderOrFileWritesNothingAndNamesTheFault) {
    const struct {
        const char* what;
        std::string csv;
        std::string error;  // after "tavora-shop: FILE"
    } cases[] = {
        {"no isbn column", "name,price\nA,1\n", ":1: no isbn column"},
        {"unknown column", "isbn,name,colour\n1,A,red\n", ":1: unknown column \"colour\""},
        {"column twice", "isbn,Name,NAME\n1,A,B\n", ":1: column \"NAME\" given twice"},
        // A zero byte is shown, not an end; a long cell only by its start.
        {"zero byte in a column's name", std::string("isbn,na\0me\n1,A\n", 15),
         ":1: unknown column \"na\\0me\""},
        {"long column name", "isbn," + std::string(5000, 'x') + "\n1,A\n",
         ":1: unknown column \"" + std::string(40, 'x') + "...\""},
        {"long column name with a zero byte",
         std::string("isbn,\0", 6) + std::string(5000, 'x') + "\n1,A\n",
         ":1: unknown column \"\\0" + std::string(39, 'x') + "...\""},
        // Past the bound a cell is refused by its start, and the file with it.
        {"header cell over the bound", "isbn," + std::string(70000, 'x') + "\n1,A\n",
         ":1: a cell longer than 64 KiB, \"" + std::string(40, 'x') +
             "...\": no book field is that long"},
        {"data cell over the bound", "isbn,name\n1,A\n2,\"" + std::string(70000, 'y') + "\"\n",
         ":3: a cell longer than 64 KiB, \"" + std::string(40, 'y') +
             "...\": no book field is that long"},
        {"quote out of place", "isbn,name\n1,A\n2,\"B\"x\n",
         ":3: malformed CSV (a quote out of place)"},
        {"quote never closed", "isbn,name\n1,A\n2,\"B\n",
         ":3: malformed CSV (a quote out of place)"},
        {"empty file", "", ": no header line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string csv = beside("bad.csv", c.csv);
        Result r = run({"import", csv});
        EXPECT_EQ(r.err, "tavora-shop: " + csv + c.error + "\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(snapshot().empty()) << "something was written";
    }
    Result missing = run({"import", top_ + "/none.csv"});
    EXPECT_EQ(missing.err, "tavora-shop: " + top_ + "/none.csv: No such file or directory\n");
    EXPECT_EQ(missing.status, 1);
}

// A lock kept by another program (as `flock .tavora.lock sleep 60` keeps it):
// the import gives up after one lock's wait, not one for each group, and says
// in one message what it did not import.
TEST_F(Import, LockKeptByAnotherProgramStopsTheImportWithOneMessage) {
    std::string csv = "isbn,name,price,quantity,author,publisher\n";
    for (int i = 0; i < 600; ++i)
        csv += std::to_string(100000 + i) + ",Book " + std::to_string(i) + ",1.50,3,A,B\n";
    std::string path = beside("many.csv", csv);
    // The import is stopped in the same way by either lock file, so each is held in turn while the
    // other is free.
    for (const char* kept : {".tavora.lock", ".tavora-import.lock"}) {
        SCOPED_TRACE(kept);
        // O_CLOEXEC keeps the descriptor out of programs started by run. A flock lock belongs to
        // the open file, so an inherited descriptor could hold it after the close below.
        int keeper = ::open((shop_ + "/" + kept).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        ASSERT_GE(keeper, 0);
        ASSERT_EQ(::flock(keeper, LOCK_EX), 0);
        // The steady clock is used because a change of the system time can't make the measured
        // wait longer or shorter.
        const auto start = std::chrono::steady_clock::now();
        Result r = run({"import", path});
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ::close(keeper);
        EXPECT_EQ(r.status, 1);
        std::string told = "tavora-shop: " + path;
        // One message names the first row that was not saved and counts the rest from there; the
        // summary then counts the same 600 rows as refused.
        told +=
            ":2: the shop is locked by another program: import stopped after 0 rows saved; "
            "600 rows from here on not imported\n";
        told += "tavora-shop: " + path +
                ": read as UTF-8; 0 created, 0 changed, 0 unchanged, 600 refused\n";
        EXPECT_EQ(r.err, told);
        // The bound has to lie above one lock's wait and below the time that waiting again for
        // each group would take.
        EXPECT_LT(seconds, 9.0) << "more than one lock's wait";
        EXPECT_EQ(read("index.txt"), "<none>");
        EXPECT_EQ(read("100000"), "<none>");
    }
    // Closing the descriptors released both locks. The lock files themselves are still there, and
    // their presence alone must not stop an import.
    Result r = run({"import", path});
    EXPECT_EQ(r.status, 0) << r.err;
}

// The name here is the one refused as beyond Latin-1 in the tests above. With --encoding utf-8 the
// shop stores its bytes as they come.
TEST_F(Import, Utf8EncodingPassesBytesThrough) {
    std::string csv = beside("books.csv",
                             "isbn,name,price,quantity,author,publisher\n"
                             "1,\xC5\x81\xC3\xB3\x64\xC5\xBA,1,1,In\xC3\xAAs,P\n");
    Result r = run({"import", "--encoding", "utf-8", csv});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read("1"), "\xC5\x81\xC3\xB3\x64\xC5\xBA 1 1 In\xC3\xAAs P\n");
    // export is told the same encoding, so it has nothing to convert and gives the bytes back.
    EXPECT_NE(run({"export", "--encoding", "utf-8"}).out.find("1,\xC5\x81\xC3\xB3\x64\xC5\xBA,"),
              std::string::npos);
    // find folds such a shop's letters too, as letters and not byte by byte.
    EXPECT_EQ(run({"find", "--encoding", "utf-8", "ines"}).status, 0);
    // C3 8A is the capital of C3 AA, so this matches in any letter case; the search before it
    // matches without the accent.
    EXPECT_EQ(run({"find", "--encoding", "utf-8", "IN\xC3\x8As"}).status, 0);
    // Read one byte at a time as Latin-1, C3 AA would be an accented A and a raised a, which could
    // fold to "aa". This search must find nothing, which shows that the pair is taken as one
    // letter.
    EXPECT_EQ(run({"find", "--encoding", "utf-8", "inaa"}).status, 1);
}

// Enough rows for several groups. The added last row names a book of the first rows again, so what
// one group wrote has to be seen by a later one.
TEST_F(Import, ManyRowsGoInGroupsWithProgressAndEachIsbnListedOnce) {
    std::string csv = "isbn,name,price,quantity,author,publisher\n";
    for (int i = 0; i < 1500; ++i)
        csv += std::to_string(100000 + i) + ",Book " + std::to_string(i) + ",1.50,3,A,B\n";
    csv += "100007,,2.00,,,\n";  // a second row of one ISBN sees the first one written
    std::string path = beside("many.csv", csv);
    Result r = run({"import", path});
    EXPECT_EQ(r.status, 0) << r.err;
    // The total counts rows and not books: 1500 plus the second row of 100007.
    EXPECT_NE(r.err.find(": 1501 of 1501 rows\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(": read as UTF-8; 1500 created, 1 changed, 0 unchanged, 0 refused\n"),
              std::string::npos);
    // Only the price is from the last row; name, stock, author and publisher are from the row with
    // i = 7.
    EXPECT_EQ(read("100007"), "Book|7 2.00 3 A B\n");
    std::istringstream index(read("index.txt"));
    // The index is split at spaces; {} is the end-of-stream iterator.
    std::vector<std::string> entries{std::istream_iterator<std::string>(index), {}};
    // 1500 and not 1501: the second row of 100007 must not list it again. ASSERT, because front
    // and back need at least one entry.
    ASSERT_EQ(entries.size(), 1500u);
    EXPECT_EQ(entries.front(), "100000");
    EXPECT_EQ(entries.back(), "101499");
    EXPECT_EQ(run({"check"}).status, 0);
}

// Without its progress lines and with a dry run's words taken out, what an import
// told.
std::string toldWithoutProgress(const std::string& err) {
    std::istringstream lines(err);
    std::string told;
    for (std::string line; std::getline(lines, line);) {
        if (line.size() > 5 && line.compare(line.size() - 5, 5, " rows") == 0 &&
            line.find(" of ") != std::string::npos)
            continue;
        const std::string dry = "dry run, nothing written: would be ";
        const size_t at = line.find(dry);
        if (at != std::string::npos) line.erase(at, dry.size());
        told += line + "\n";
    }
    return told;
}

// A dry run over more rows than are held at a time tells what the import then
// does, row for row: a later row of an ISBN, thousands of rows on, sees what the
// earlier ones would leave, also when that is put aside every book or three.
TEST_F(Import, DryRunOfManyRowsWithRepeatedIsbnsTellsWhatTheImportDoes) {
    const struct {
        const char* what;
        int rows;
        int isbns;  // the rows' ISBNs taken in turn from so many
    } cases[] = {
        {"every row another book", 6000, 6000},
        {"each book three times, far apart", 6000, 2000},
        {"one book again and again", 5000, 1},
    };
    for (const char* held : {"", "1", "3"})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string("dry run holding ") + (*held != '\0' ? held : "the usual"));
            ::setenv("TAVORA_DRY_RUN_HELD_BOOKS", held, 1);
            std::string text = "isbn,name,price,quantity,author,publisher\n";
            int blank = 0;
            for (int i = 0; i < c.rows; ++i) {
                const std::string isbn = std::to_string(100000 + i % c.isbns);
                if (i % 7 == 3)
                    text += isbn + ",," + std::to_string(i % 5 + 1) + ".00,,,\n";  // a price alone
                else if (i % 97 == 5)
                    text += isbn + ",Bad,1 2,1,B,C\n";
                else if (i % 500 == 9 && ++blank > 0)
                    text += "\n";
                else
                    text += isbn + ",Book " + std::to_string(i % 4) + ",1.50,3,A,B\n";
            }
            std::string csv;
            const Result dry = importFresh(text, {"-n"}, &csv);
            put("100000", "Old 9.00 4 Au Pu\n");
            put("index.txt", "100000 ");
            const auto before = snapshot();
            const Result dryAgain = run({"import", "-n", csv});
            EXPECT_EQ(snapshot(), before) << c.what;
            const Result real = run({"import", csv});
            EXPECT_EQ(dryAgain.status, real.status) << c.what;
            EXPECT_EQ(toldWithoutProgress(dryAgain.err), toldWithoutProgress(real.err)) << c.what;
            EXPECT_NE(dry.err.find(" of " + std::to_string(c.rows - blank) + " rows\n"),
                      std::string::npos)
                << c.what << dry.err;
            EXPECT_EQ(run({"check"}).status, 0) << c.what;
        }
    ::unsetenv("TAVORA_DRY_RUN_HELD_BOOKS");
}

// A dry run whose temporary file of what rows leave is found cut, at its first
// read or thousands of rows on, says so where it stopped and fails, in place of
// figures judged without it: the rows before are told as the import tells them,
// none after, and the shop stays as it was. The import, given the same settings,
// is not touched by them.
TEST_F(Import, DryRunWhoseTemporaryFileIsCutShortStopsAndSaysSo) {
    std::string text = "isbn,name,price,quantity,author,publisher\n666,Bad,1 2,1,B,C\n";
    for (int pass = 0; pass < 3; ++pass)
        for (int i = 0; i < 2000; ++i)
            text +=
                std::to_string(100000 + i) + ",Book," + std::to_string(pass + 1) + ".50,3,A,B\n";
    text += "777,Bad,1 2,1,B,C\n";
    const std::string csv = beside("books.csv", text);
    put("100000", "Old 9.00 4 Au Pu\n");
    put("index.txt", "100000 ");
    const auto before = snapshot();
    const std::string first = "tavora-shop: " + csv + ":2: 666: Not saved: invalid characters\n";
    const std::string stopped =
        ": dry run stopped: its temporary file could not be read back (cut short); nothing was "
        "changed\n";
    ::setenv("TAVORA_DRY_RUN_HELD_BOOKS", "1", 1);
    for (const char* cut : {"queue:1", "queue:3000"}) {
        SCOPED_TRACE(cut);
        ::setenv("TAVORA_DRY_RUN_CUT_READ", cut, 1);
        const Result dry = run({"import", "-n", csv});
        EXPECT_EQ(dry.status, 1);
        const std::string told = toldWithoutProgress(dry.err);
        EXPECT_EQ(told.compare(0, first.size(), first), 0) << told;
        const size_t line = told.find("tavora-shop: " + csv + ":", first.size());
        ASSERT_NE(line, std::string::npos) << told;
        EXPECT_EQ(told.find('\n', line) + 1, told.size()) << "one line after the first:\n" << told;
        EXPECT_NE(told.find(stopped, line), std::string::npos) << told;
        EXPECT_EQ(snapshot(), before);
    }
    const Result real = run({"import", csv});
    ::unsetenv("TAVORA_DRY_RUN_CUT_READ");
    ::unsetenv("TAVORA_DRY_RUN_HELD_BOOKS");
    EXPECT_EQ(real.status, 1);  // the two refused rows
    EXPECT_NE(real.err.find(" 1999 created, 4001 changed, 0 unchanged, 2 refused\n"),
              std::string::npos)
        << real.err;
    EXPECT_EQ(read("100000"), "Book 3.50 3 A B\n");
    EXPECT_EQ(run({"check"}).status, 0);
}

// The same two books as spreadsheets write them: each encoding and separator,
// with accented names and prices, makes the same shop.
TEST_F(Import, EveryCommonEncodingAndSeparatorMakesTheSameShop) {
    // The shop every case must end with: Latin-1 texts, and prices with a point. The e after \xE9
    // is written \x65 because a hex escape takes in every hex digit that follows, and e is one.
    const std::map<std::string, std::string> shop{
        {"index.txt", "111 222 "},
        {"111", "Cr\xE8me|Br\xFBl\xE9\x65 12.50 3 In\xEAs N\xF3s\n"},
        {"222", "Sea,|Birds 9.99 10 Lin|Ho Bay\n"},
    };
    // Empty options mean that the import finds encoding and separator by itself. readAs is its
    // report of them, which names the separator only where it is not a comma. "Sea, Birds" needs
    // quotes between commas but can stand bare between semicolons or tabs, and 12,50 is stored as
    // 12.50 where semicolons part the cells.
    const struct {
        const char* what;
        std::string csv;
        std::vector<std::string> options;
        const char* readAs;
    } cases[] = {
        {"UTF-8",
         "isbn,name,price,quantity,author,publisher\n"
         "111,Cr\xC3\xA8me Br\xC3\xBBl\xC3\xA9\x65,12.50,3,In\xC3\xAAs,N\xC3\xB3s\n"
         "222,\"Sea, Birds\",9.99,10,Lin Ho,Bay\n",
         {},
         "read as UTF-8"},
        {"UTF-8 with a byte-order mark, as Excel's CSV UTF-8",
         "\xEF\xBB\xBFisbn,name,price,quantity,author,publisher\r\n"
         "111,Cr\xC3\xA8me Br\xC3\xBBl\xC3\xA9\x65,12.50,3,In\xC3\xAAs,N\xC3\xB3s\r\n"
         "222,\"Sea, Birds\",9.99,10,Lin Ho,Bay\r\n",
         {},
         "read as UTF-8"},
        {"Windows-1252, as Excel's CSV (Comma delimited)",
         "isbn,name,price,quantity,author,publisher\r\n"
         "111,Cr\xE8me Br\xFBl\xE9\x65,12.50,3,In\xEAs,N\xF3s\r\n"
         "222,\"Sea, Birds\",9.99,10,Lin Ho,Bay\r\n",
         {},
         "read as Windows-1252"},
        {"Latin-1, named",
         "isbn,name,price,quantity,author,publisher\n"
         "111,Cr\xE8me Br\xFBl\xE9\x65,12.50,3,In\xEAs,N\xF3s\n"
         "222,\"Sea, Birds\",9.99,10,Lin Ho,Bay\n",
         {"--csv-encoding", "latin-1"},
         "read as Latin-1"},
        {"\";\" and decimal commas in Windows-1252",
         "isbn;name;price;quantity;author;publisher\r\n"
         "111;Cr\xE8me Br\xFBl\xE9\x65;12,50;3;In\xEAs;N\xF3s\r\n"
         "222;Sea, Birds;9,99;10;Lin Ho;Bay\r\n",
         {},
         "read as Windows-1252, \";\" between cells"},
        {"\";\" and decimal commas in UTF-8 with a mark, quoted as LibreOffice quotes",
         "\xEF\xBB\xBF\"isbn\";\"name\";\"price\";\"quantity\";\"author\";\"publisher\"\n"
         "111;\"Cr\xC3\xA8me Br\xC3\xBBl\xC3\xA9\x65\";12,50;3;\"In\xC3\xAAs\";\"N\xC3\xB3s\"\n"
         "222;\"Sea, Birds\";9,99;10;\"Lin Ho\";\"Bay\"\n",
         {},
         "read as UTF-8, \";\" between cells"},
        {"tabs",
         "isbn\tname\tprice\tquantity\tauthor\tpublisher\n"
         "111\tCr\xC3\xA8me Br\xC3\xBBl\xC3\xA9\x65\t12.50\t3\tIn\xC3\xAAs\tN\xC3\xB3s\n"
         "222\tSea, Birds\t9.99\t10\tLin Ho\tBay\n",
         {},
         "read as UTF-8, tabs between cells"},
        {"Windows-1252 and \";\" named by hand",
         "isbn;name;price;quantity;author;publisher\r\n"
         "111;Cr\xE8me Br\xFBl\xE9\x65;12,50;3;In\xEAs;N\xF3s\r\n"
         "222;Sea, Birds;9,99;10;Lin Ho;Bay\r\n",
         {"--csv-encoding", "windows-1252", "--separator", ";"},
         "read as Windows-1252, \";\" between cells"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string csv;
        // This has to run before the expected text is put together, since it sets csv.
        Result r = importFresh(c.csv, c.options, &csv);
        EXPECT_EQ(r.err, "tavora-shop: " + csv + ": " + c.readAs +
                             "; 2 created, 0 changed, 0 unchanged, 0 refused\n");
        EXPECT_EQ(r.status, 0);
        // Compares index and records together, so an extra book or another order in the index
        // fails too.
        EXPECT_EQ(books(), shop);
    }
}

TEST_F(Import, CharactersTheShopLacksAreRefusedWithTheirLineAndColumn) {
    // With no options, a file of single-byte accents is read as Windows-1252, while in the second
    // case one stray E9 among valid UTF-8 costs only its own row. Bytes 81 and 9D stand for no
    // character in Windows-1252, so those cells can't be shown and get a shorter message. In the
    // last case the wrong separator leaves the header as one cell, "isbn,name", and no row is
    // read.
    const struct {
        const char* what;
        std::string csv;
        std::vector<std::string> options;
        std::string lines;  // after "tavora-shop: FILE"
    } cases[] = {
        {"Windows-1252's euro sign, quotes, dash and undefined bytes",
         "isbn,name,price,quantity,author,publisher\r\n"
         "1,Caf\xE9,1,1,A,B\r\n"
         "2,Caf\xE9 \x80,1,1,A,B\r\n"
         "3,A,1,1,\x93Lin\x94,B\r\n"
         "4,A,1,1,B,Bay \x96 Co\r\n"
         "5,A\x81,1,1,B,C\r\n"
         "6,A,1,1,B,\x9D\r\n",
         {},
         ":3: column name: \"Caf\xC3\xA9 \xE2\x82\xAC\" holds a character Latin-1 lacks\n"
         ":4: column author: \"\xE2\x80\x9CLin\xE2\x80\x9D\" holds a character Latin-1 lacks\n"
         ":5: column publisher: \"Bay \xE2\x80\x93 Co\" holds a character Latin-1 lacks\n"
         ":6: column name: not Windows-1252\n"
         ":7: column publisher: not Windows-1252\n"
         ": read as Windows-1252; 1 created, 0 changed, 0 unchanged, 5 refused\n"},
        {"UTF-8 beyond Latin-1, and a stray byte in a UTF-8 file",
         "isbn,name,price,quantity,author,publisher\n"
         "1,In\xC3\xAAs,1,1,A,B\n"
         "2,12 \xE2\x82\xAC,1,1,A,B\n"
         "3,A,1,1,\xC5\x81\xC3\xB3\x64\xC5\xBA,B\n"
         "4,Caf\xE9,1,1,A,B\n",
         {},
         ":3: column name: \"12 \xE2\x82\xAC\" holds a character Latin-1 lacks\n"
         ":4: column author: \"\xC5\x81\xC3\xB3\x64\xC5\xBA\" holds a character Latin-1 lacks\n"
         ":5: column name: not UTF-8\n"
         ": read as UTF-8; 1 created, 0 changed, 0 unchanged, 3 refused\n"},
        {"a Windows-1252 file named UTF-8",
         "isbn,name,price,quantity,author,publisher\n1,Caf\xE9,1,1,A,B\n",
         {"--csv-encoding", "utf-8"},
         ":2: column name: not UTF-8\n"
         ": read as UTF-8; 0 created, 0 changed, 0 unchanged, 1 refused\n"},
        {"a decimal comma where commas part the cells",
         "isbn,name,price,quantity,author,publisher\n1,A,\"12,50\",1,B,C\n",
         {},
         ":2: 1: Not saved: price not valid\n"
         ": read as UTF-8; 0 created, 0 changed, 0 unchanged, 1 refused\n"},
        {"a separator named by hand that the file does not use",
         "isbn,name\n1,A\n",
         {"--separator", ";"},
         ":1: unknown column \"isbn,name\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string csv;
        Result r = importFresh(c.csv, c.options, &csv);
        std::string expected;
        // Puts the program name and path before each line of c.lines: ":3: ...\n:4: ...\n" gives
        // two full messages. Every text in the table has to end in a line break. Without one, find
        // returns npos, end + 1 wraps to 0 and the loop starts again from the first line.
        for (size_t at = 0, end; at < c.lines.size(); at = end + 1) {
            end = c.lines.find('\n', at);
            expected += "tavora-shop: " + csv + c.lines.substr(at, end + 1 - at);
        }
        EXPECT_EQ(r.err, expected);
        EXPECT_EQ(r.status, 1);
    }
}

// What a spreadsheet's save does to the numbers of an export: "13.50" comes back
// as "13.5", a stock "3." as "3", "11.00" as "11", or with decimal commas.
TEST_F(Import, NumbersOfTheStoredValueLeaveTheBookUntouched) {
    put("index.txt", "111 222 ");
    // The price ends in a zero and the stock in a bare point, forms that a spreadsheet does not
    // keep.
    put("111", "Caf\xE9 13.50 3. In\xEAs Bay\n");
    put("222", "Tide 11.00 12 Ann Sud\n");
    const auto before = books();
    struct stat was;
    // The inode is noted because equal bytes alone would not show whether the file was written
    // again.
    ASSERT_EQ(::stat((shop_ + "/111").c_str(), &was), 0);
    // The numbers are equal in value but not in text: 13.5, 13,5 and 1.350e1 all stand for the
    // stored 13.50, 03 for "3.", and "12," and 1.2e1 for 12.
    const struct {
        const char* what;
        std::string csv;
    } same[] = {
        {"Windows-1252 as Excel writes it",
         "isbn,name,price,quantity,author,publisher\r\n"
         "111,Caf\xE9,13.5,3,In\xEAs,Bay\r\n222,Tide,11,12,Ann,Sud\r\n"},
        {"decimal commas",
         "isbn;name;price;quantity;author;publisher\r\n"
         "111;Caf\xE9;13,5;3;In\xEAs;Bay\r\n222;Tide;11,0;12,;Ann;Sud\r\n"},
        {"other forms of the same numbers",
         "isbn,name,price,quantity,author,publisher\n"
         "111,Caf\xC3\xA9,1.350e1,03,In\xC3\xAAs,Bay\n222,Tide,11.000,1.2e1,Ann,Sud\n"},
    };
    for (const auto& c : same) {
        SCOPED_TRACE(c.what);
        std::string csv = beside("books.csv", c.csv);
        Result r = run({"import", csv});
        // Only the end of the summary is compared, as the encoding and separator named before it
        // differ between the cases.
        EXPECT_NE(r.err.find("; 0 created, 0 changed, 2 unchanged, 0 refused\n"), std::string::npos)
            << r.err;
        EXPECT_EQ(books(), before);
        struct stat now;
        ASSERT_EQ(::stat((shop_ + "/111").c_str(), &now), 0);
        // A file written anew and renamed into place would have another inode, even with the same
        // content.
        EXPECT_EQ(now.st_ino, was.st_ino) << "the book file was replaced";
    }
    // Another number is a change, written as the spreadsheet wrote it.
    std::string csv = beside("books.csv",
                             "isbn,name,price,quantity,author,publisher\n"
                             "111,Caf\xC3\xA9,13.6,3,In\xC3\xAAs,Bay\n");
    Result r = run({"import", csv});
    EXPECT_NE(r.err.find("; 0 created, 1 changed, 0 unchanged, 0 refused\n"), std::string::npos)
        << r.err;
    // The price is stored as 13.6, not padded to 13.60. The stock cell 3 equals the stored "3.",
    // so that field keeps its old form within a record that is written again.
    EXPECT_EQ(read("111"), "Caf\xE9 13.6 3. In\xEAs Bay\n");
}

}  // namespace

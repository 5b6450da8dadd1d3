// check: a table of shops, clean and with each problem the command names, with
// the exact lines and exit status; and a check changes nothing.
#include <chrono>
#include <fstream>
#include <thread>

#include "tool_support.h"

namespace {

using namespace tooltest;

// A whole record as a book file holds it: name, price, stock, author and publisher, parted by
// spaces and ended by a newline. A space inside a field is written as "|", so "Sea|Birds" counts
// as one field.
const char* const kBook = "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n";

// One row of the table: a shop to build, then everything check must say about it and return.
struct Case {
    const char* what;
    std::map<std::string, std::string> files;  // "dir:" makes a directory, "link:" a symlink
    std::string lines;                         // standard error, the summary last
    // 0 also when there are only warnings; a single problem makes it 1.
    int status;
};

class Check : public ToolTest {
protected:
    // Builds a row's shop from its map. The ASSERT macros need a function returning void, and a
    // failure in one leaves make alone, not the test that called it.
    void make(const std::map<std::string, std::string>& files) {
        for (const auto& [name, bytes] : files) {
            std::string path = shop_ + "/" + name;
            // The marker must be the whole content for a directory, but only a prefix for a link:
            // "link:/etc/passwd" gives the target "/etc/passwd" once its 5 marker bytes are cut.
            // Other content, the empty string included, becomes a plain file.
            if (bytes == "dir:")
                ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
            else if (bytes.rfind("link:", 0) == 0)
                ASSERT_EQ(::symlink(bytes.substr(5).c_str(), path.c_str()), 0);
            else
                put(name, bytes);
        }
    }
};

// Standard error is compared whole, so a line too many, a line missing or another order fails the
// row. The summary's wording is held too: "problem" and "warning" follow their number, "books
// listed" does not, and warnings are named only when there are some.
TEST_F(Check, ReportsEveryProblemOneLineEachAndFailsUnlessClean) {
    // Some counts to know before changing a row: entries are numbered from 1 and invalid names are
    // not counted as listed, so "111 ../x .hidden 222" gives 2 books and names entries 2 and 3. A
    // repeated ISBN is one book and one problem, however often it comes. A listed book without a
    // file still counts as listed. A CSV file is a problem but not an unlisted book: three stray
    // files, two of them CSV, give 1 unlisted and 3 problems. The link points to a regular file
    // and is still refused.
    const Case cases[] = {
        {"clean",
         {{"index.txt", "111 222 "}, {"111", kBook}, {"222", kBook}},
         "tavora-shop: 2 books listed, 0 unlisted, 0 problems\n",
         0},
        {"empty shop", {}, "tavora-shop: 0 books listed, 0 unlisted, 0 problems\n", 0},
        {"entry failing the name check",
         {{"index.txt", "111 ../x .hidden 222 "}, {"111", kBook}, {"222", kBook}},
         "tavora-shop: index.txt: entry 2 \"../x\" is not a valid book name\n"
         "tavora-shop: index.txt: entry 3 \".hidden\" is not a valid book name\n"
         "tavora-shop: 2 books listed, 0 unlisted, 2 problems\n",
         1},
        {"entry longer than a field",
         {{"index.txt", "111 " + std::string(60, '9') + " "}, {"111", kBook}},
         "tavora-shop: index.txt: entry 2 \"" + std::string(49, '9') +
             "...\" is not a valid book name\n"
             "tavora-shop: 1 books listed, 0 unlisted, 1 problem\n",
         1},
        {"listed book with no file",
         {{"index.txt", "111 333 "}, {"111", kBook}},
         "tavora-shop: 333: listed but has no file\n"
         "tavora-shop: 2 books listed, 0 unlisted, 1 problem\n",
         1},
        {"empty book file",
         {{"index.txt", "333 "}, {"333", ""}},
         "tavora-shop: 333: empty file\ntavora-shop: 1 books listed, 0 unlisted, 1 problem\n",
         1},
        {"fewer than five fields",
         {{"index.txt", "333 "}, {"333", "Tide 1.00 2\n"}},
         "tavora-shop: 333: 3 fields, not 5\n"
         "tavora-shop: 1 books listed, 0 unlisted, 1 problem\n",
         1},
        {"record a save would cut",
         {{"index.txt", "333 444 "},
          {"333", "Tide 1.00 2 A B C\n"},
          {"444", "Tide 1.00 2 A " + std::string(50, 'P') + "\n"}},
         "tavora-shop: 333: a field longer than 49 bytes, a zero byte or a sixth field\n"
         "tavora-shop: 444: a field longer than 49 bytes, a zero byte or a sixth field\n"
         "tavora-shop: 2 books listed, 0 unlisted, 2 problems\n",
         1},
        {"price and stock that are not numbers",
         {{"index.txt", "333 444 "}, {"333", "Tide 1,50 2 A B\n"}, {"444", "Tide 0x10 inf A B\n"}},
         "tavora-shop: 333: price \"1,50\" is not a number\n"
         "tavora-shop: 444: price \"0x10\" is not a number\n"
         "tavora-shop: 444: stock \"inf\" is not a number\n"
         "tavora-shop: 2 books listed, 0 unlisted, 3 problems\n",
         1},
        {"oversold book: a warning, the status still clean",
         {{"index.txt", "333 444 555 "},
          {"333", "Tide 1.00 -3 A B\n"},
          {"444", "Tide 1.00 -1. A B\n"},
          {"555", "Tide 1.00 0 A B\n"}},
         "tavora-shop: 333: stock -3\n"
         "tavora-shop: 444: stock -1.\n"
         "tavora-shop: 3 books listed, 0 unlisted, 0 problems, 2 warnings\n",
         0},
        {"oversold book beside a problem",
         {{"index.txt", "333 444 "}, {"333", "Tide 1.00 -2 A B\n"}, {"444", "Tide x 1 A B\n"}},
         "tavora-shop: 333: stock -2\n"
         "tavora-shop: 444: price \"x\" is not a number\n"
         "tavora-shop: 2 books listed, 0 unlisted, 1 problem, 1 warning\n",
         1},
        {"ISBN listed more than once",
         {{"index.txt", "111 222 111 111 "}, {"111", kBook}, {"222", kBook}},
         "tavora-shop: index.txt: 111 listed 3 times\n"
         "tavora-shop: 2 books listed, 0 unlisted, 1 problem\n",
         1},
        {"book file not listed",
         {{"index.txt", "111 "}, {"111", kBook}, {"555", kBook}},
         "tavora-shop: 555: book file not listed in index.txt\n"
         "tavora-shop: 1 books listed, 1 unlisted, 1 problem\n",
         1},
        {"CSV files left in the shop, as export writes one and as a hand-made one reads",
         {{"index.txt", "111 "},
          {"111", kBook},
          {"stock.csv", "isbn,name,price,quantity,author,publisher\r\n111,Sea,1.00,2,A,B\r\n"},
          {"new.csv", "ISBN, Name, Price\n222, Tide, 3.00\n"},
          {"notes", "isbnless,words\n"}},
         "tavora-shop: new.csv: a CSV file, not a book\n"
         "tavora-shop: notes: book file not listed in index.txt\n"
         "tavora-shop: stock.csv: a CSV file, not a book\n"
         "tavora-shop: 1 books listed, 1 unlisted, 3 problems\n",
         1},
        {"leftover temporary file",
         {{"index.txt", "111 "}, {"111", kBook}, {".111.tmp", "Sea"}},
         "tavora-shop: .111.tmp: leftover temporary file\n"
         "tavora-shop: 1 books listed, 0 unlisted, 1 problem\n",
         1},
        {"directory and link where books should be",
         {{"index.txt", "111 222 "}, {"111", "dir:"}, {"222", "link:/etc/passwd"}},
         "tavora-shop: 111: not a regular file\n"
         "tavora-shop: 222: not a regular file\n"
         "tavora-shop: 2 books listed, 0 unlisted, 2 problems\n",
         1},
        {"index that is a directory",
         {{"index.txt", "dir:"}},
         "tavora-shop: index.txt: not a regular file\n"
         "tavora-shop: 0 books listed, 0 unlisted, 1 problem\n",
         1},
        {"index without a final separator",
         {{"index.txt", "111 222"}, {"111", kBook}, {"222", kBook}},
         "tavora-shop: index.txt: does not end with a separator\n"
         "tavora-shop: 2 books listed, 0 unlisted, 1 problem\n",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All rows run in one test body, so each needs a fresh shop or it would hold the files of
        // the row before. TearDown comes first because the framework has already called SetUp; its
        // own TearDown at the end then matches the last SetUp here.
        TearDown();
        SetUp();
        make(c.files);
        // Taken after the shop is built and before check runs, so a difference later can only come
        // from the run.
        auto before = snapshot();
        Result r = run({"check"});
        EXPECT_EQ(r.err, c.lines);
        // The report goes to standard error, even for a clean shop.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(snapshot(), before) << "check changed the shop";
    }
}

TEST_F(Check, DemoShopIsClean) {
    copyDemoShop();
    Result r = run({"check"});
    // The 12 is the number of books in the demo shop and must change with it.
    EXPECT_EQ(r.err, "tavora-shop: 12 books listed, 0 unlisted, 0 problems\n");
    EXPECT_EQ(r.status, 0);
}

// The catalog is a cache: check says whether it is current and names entries
// that disagree with their books, and none of that is a problem of the shop.
TEST_F(Check, TellsWhetherTheCatalogIsCurrentWithoutCountingAProblem) {
    put("index.txt", "111 222 ");
    put("111", kBook);
    // The name has four letters so that the rewrite below can replace it without moving another
    // byte.
    put("222", "Tide 5 3 Ann|Ong Bay|Press\n");
    // A book changed within the last two seconds is not entered yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    Result made = run({"catalog"});
    EXPECT_EQ(made.err, "tavora-shop: .tavora-catalog: made: 2 books\n");
    EXPECT_EQ(made.status, 0);
    // Ends all three reports below unchanged, which shows that the catalog's state adds nothing to
    // the problems.
    const std::string summary = "tavora-shop: 2 books listed, 0 unlisted, 0 problems\n";
    Result r = run({"check"});
    EXPECT_EQ(r.err, "tavora-shop: .tavora-catalog: current (2 books)\n" + summary);

    // Another program rewrites a book in place: its entry no longer holds.
    {
        // Opening for both reading and writing keeps the file's content; writing alone would empty
        // it. The four bytes go over the start, so "Tide 5 3" becomes "Tidy 5 3" and the size
        // stays the same: a size check alone could not notice it. The block closes the file, and
        // so writes out the bytes, before check runs.
        std::fstream book(shop_ + "/222", std::ios::in | std::ios::out | std::ios::binary);
        book << "Tidy";
    }
    r = run({"check"});
    // Only 222 was rewritten, so 1 of 2 books is no longer vouched for, and the entry for 111
    // still holds.
    EXPECT_EQ(r.err,
              "tavora-shop: .tavora-catalog: out of date: 1 of 2 listed books not vouched for "
              "(searches read those books)\n"
              "tavora-shop: 222: the catalog holds the name \"Tide\", the book \"Tidy\"\n" +
                  summary);
    EXPECT_EQ(r.status, 0);
    // The catalog's entry still says "Tide", so this match can only come from reading the book
    // itself.
    Result found = run({"find", "tidy"});
    EXPECT_EQ(found.status, 0);
    EXPECT_NE(found.out.find("222   Tidy"), std::string::npos) << found.out;

    // A catalog that can't be read at all is reported in one line, and the status stays 0.
    put(".tavora-catalog", "garbage\n");
    r = run({"check"});
    EXPECT_EQ(r.err,
              "tavora-shop: .tavora-catalog: can't be used: not a catalog; the next search or "
              "tavora-shop catalog makes it again\n" +
                  summary);
    EXPECT_EQ(r.status, 0);
}

// Status 2 means the command line was wrong, apart from 1, which tells of a problem in the shop or
// its files.
TEST_F(Check, UsageErrorsExitTwoAndHelpAndVersionZero) {
    EXPECT_EQ(run({}, false).status, 2);
    // The second list has a valid command after the unknown one; the message must be the same,
    // naming the first word only.
    for (const auto& args : {std::vector<std::string>{"frobnicate"},
                             std::vector<std::string>{"frobnicate", "check"}}) {
        const Result unknown = run(args, false);
        EXPECT_EQ(unknown.status, 2);
        // The command list is compared word for word and in order, so adding or renaming a command
        // means changing this text.
        EXPECT_EQ(unknown.err,
                  "tavora-shop: unknown command \"frobnicate\"; the commands are check, list, "
                  "find, export, import, receive, remove, catalog, sales, count, report, "
                  "journal, void, settle, receipt, settings, selftest, backup, restore\nRun with "
                  "--help "
                  "for more information.\n");
    }
    EXPECT_NE(run({"--frobnicate"}, false).err.find("not expected: --frobnicate"),
              std::string::npos);
    // Three ways to get a known command wrong: an option it lacks, a missing file argument and a
    // value the option does not take.
    EXPECT_EQ(run({"check", "--bogus"}).status, 2);
    EXPECT_EQ(run({"import"}, false).status, 2);
    EXPECT_EQ(run({"export", "--encoding", "ebcdic"}).status, 2);
    for (const char* command : {"check", "list", "find", "export", "import", "remove"}) {
        SCOPED_TRACE(command);
        Result help = run({command, "--help"}, false);
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.out.find("Usage: tavora-shop " + std::string(command)), std::string::npos)
            << help.out;
        // The shop's option, which every command shares, comes first after --help.
        const size_t help_ = help.out.find("--help"), shop = help.out.find("-C,--directory");
        EXPECT_NE(shop, std::string::npos) << help.out;
        // The search starts past the 6 characters of "--help" and finds the next long option. In
        // "-C,--directory" the dashes start 3 characters in, so with that text at 100 the next
        // "--" must be at 103; an option listed between the two would be found earlier.
        EXPECT_EQ(help.out.find("--", help_ + 6), shop + 3) << help.out;
    }
    Result version = run({"--version"}, false);
    EXPECT_EQ(version.status, 0);
    // Compared exactly, so it must change together with the program's version.
    EXPECT_EQ(version.out, "tavora-shop 1.0.0\n");
}

// The command line is well formed, so the status is 1 and not 2. The path is passed as an argument
// in place of the fixture's shop, and the error stands alone, with no summary after it.
TEST_F(Check, MissingShopDirectoryIsAProblemNamed) {
    Result r = run({"check", top_ + "/nowhere"}, false);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tavora-shop: " + top_ + "/nowhere: No such file or directory\n");
}

}  // namespace

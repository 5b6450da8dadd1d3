// The shop tool over the journal: sales (a small journal and its tables to the
// cent), journal, void, list --below, and check against the books.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "tool_support.h"

namespace {

using namespace tooltest;

// Nine changes around 24 December 2026 (UTC), one line by hand among them.
const char* const kJournal =
    "1\t2026-12-23T23:59:59Z\ttill-2\tsale\t111\t1\t12.50\t12.50\t11\t10\tSea|Birds\t\n"
    "2\t2026-12-24T09:00:00Z\ttill-1\tsale\t111\t2\t12.50\t25.00\t10\t8\tSea|Birds\t\n"
    "3\t2026-12-24T09:30:00Z\ttill-2\tsale\t222\t1\t19.99\t19.99\t5\t4\tCaf\xE9|Noir\t\n"
    "counted the drawer: fine\n"
    "4\t2026-12-24T10:15:00Z\ttill-1\tsale\t111\t1\t12.50\t12.50\t8\t7\tSea|Birds\t\n"
    "5\t2026-12-24T11:00:00Z\ttill-2\treturn\t111\t-1\t12.50\t-12.50\t7\t8\tSea|Birds\t\n"
    "6\t2026-12-24T11:05:00Z\ttill-1\tsale\t222\t3\t19.99\t59.97\t4\t1\tCaf\xE9|Noir\t\n"
    "7\t2026-12-24T11:06:00Z\ttill-1\tvoid\t222\t-3\t19.99\t-59.97\t1\t4\tCaf\xE9|Noir\t6\n"
    "8\t2026-12-24T12:00:00Z\toffice\tsave\t111\t\t\t\t8\t8\tSea|Birds\t\n"
    "9\t2026-12-25T00:10:00Z\ttill-1\tsale\t111\t1\t12.50\t12.50\t8\t7\tSea|Birds\t\n";

const char* const kWarning =
    "tavora-shop: .tavora-journal: text line 4 is not a journal line (fewer than 12 fields), "
    "skipped\n";

class JournalTool : public UtcToolTest {
protected:
    void SetUp() override {
        // The base is set up before this class adds its own and torn down after it, so the shop's
        // files and the till's name live inside the base's set-up.
        UtcToolTest::SetUp();
        ::setenv("TAVORA_TILL", "office", 1);
        put(".tavora-journal", kJournal);
        put("index.txt", "111 222 ");
        // Texts are stored with "|" where the shown name has a space, and in Latin-1, where \xE9
        // is one byte. The expected outputs show the space and, under a UTF-8 locale, the two
        // bytes \xC3\xA9.
        put("111", "Sea|Birds 12.50 7 Lin|Ho Bay|Press\n");
        put("222", "Caf\xE9|Noir 19.99 4 Ann|Ong Bay|Press\n");
    }
    void TearDown() override {
        ::unsetenv("TAVORA_TILL");
        UtcToolTest::TearDown();
    }
};

TEST_F(JournalTool, SalesShowsEachTillsTakingsAndEachBooksCopiesToTheCent) {
    ::setenv("LC_ALL", "C.UTF-8", 1);
    // The tool takes its terminal encoding from the environment, so LC_ALL must be set before the
    // call, and it is removed at once to keep it from later runs.
    Result r = tool({"sales", "--day", "2026-12-24"});
    ::unsetenv("LC_ALL");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, kWarning);
    // Columns are padded by characters, not bytes: the name with \xC3\xA9 is ten bytes but nine
    // columns wide, and its count still stands under that of the nine-byte "Sea Birds".
    EXPECT_EQ(r.out,
              "Sales 2026-12-24 (local time)\n"
              "\n"
              "Till    Sales  Copies  Takings  Returns   Voids    Net  Customers  cash  card\n"
              "till-1      3       6    97.47     0.00  -59.97  37.50          0  0.00  0.00\n"
              "till-2      1       1    19.99   -12.50    0.00   7.49          0  0.00  0.00\n"
              "Total       4       7   117.46   -12.50  -59.97  44.99          0  0.00  0.00\n"
              "\n"
              "ISBN   Name       Copies  Amount\n"
              "111    Sea Birds       2   25.00\n"
              "222    Caf\xC3\xA9 Noir       1   19.99\n"
              "Total                  3   44.99\n");
}

// Each case is compared as a whole text, so a change of one column's width, heading or line end
// shows in every case that prints it.
TEST_F(JournalTool, SalesGroupsAndFiltersAsAsked) {
    struct Case {
        std::vector<std::string> args;
        // A POSIX TZ value, whose sign runs against common use: "IST-5:30" is a zone ahead of UTC,
        // not behind it.
        const char* tz;
        std::string out;
    };
    const Case cases[] = {
        {{"sales", "--day", "2026-12-24", "--by", "hour"},
         "UTC0",
         "Sales 2026-12-24 (local time)\n\n"
         "Hour              Sales  Copies  Takings  Returns   Voids     Net  Customers  cash  "
         "card\n"
         "2026-12-24 09:00      2       3    44.99     0.00    0.00   44.99          0  0.00  "
         "0.00\n"
         "2026-12-24 10:00      1       1    12.50     0.00    0.00   12.50          0  0.00  "
         "0.00\n"
         "2026-12-24 11:00      1       3    59.97   -12.50  -59.97  -12.50          0  0.00  "
         "0.00\n"
         "Total                 4       7   117.46   -12.50  -59.97   44.99          0  0.00  "
         "0.00\n"},
        {{"sales", "--from", "2026-12-23", "--to", "2026-12-25", "--by", "day"},
         "UTC0",
         "Sales 2026-12-23 to 2026-12-25 (local time)\n\n"
         "Day         Sales  Copies  Takings  Returns   Voids    Net  Customers  cash  card\n"
         "2026-12-23      1       1    12.50     0.00    0.00  12.50          0  0.00  0.00\n"
         "2026-12-24      4       7   117.46   -12.50  -59.97  44.99          0  0.00  0.00\n"
         "2026-12-25      1       1    12.50     0.00    0.00  12.50          0  0.00  0.00\n"
         "Total           6       9   142.46   -12.50  -59.97  69.99          0  0.00  0.00\n"},
        {{"sales", "--day", "2026-12-24", "--till", "till-2", "--by", "till"},
         "UTC0",
         "Sales 2026-12-24 (local time), till till-2\n\n"
         "Till    Sales  Copies  Takings  Returns  Voids   Net  Customers  cash  card\n"
         "till-2      1       1    19.99   -12.50   0.00  7.49          0  0.00  0.00\n"
         "Total       1       1    19.99   -12.50   0.00  7.49          0  0.00  0.00\n"},
        // Five and a half hours east, the local 24th begins at 18:30 on the 23rd
        // and ends at 18:30 on the 24th: line 1 is in, and all the rest of that day.
        {{"sales", "--day", "2026-12-24", "--by", "till"},
         "IST-5:30",
         "Sales 2026-12-24 (local time)\n\n"
         "Till    Sales  Copies  Takings  Returns   Voids    Net  Customers  cash  card\n"
         "till-1      3       6    97.47     0.00  -59.97  37.50          0  0.00  0.00\n"
         "till-2      2       2    32.49   -12.50    0.00  19.99          0  0.00  0.00\n"
         "Total       5       8   129.96   -12.50  -59.97  57.49          0  0.00  0.00\n"},
        {{"sales", "--day", "2026-12-24", "--by", "book", "--csv"},
         "UTC0",
         "ISBN,Name,Copies,Amount\r\n111,Sea Birds,2,25.00\r\n222,Caf\xC3\xA9 Noir,1,19.99\r\n"
         "Total,,3,44.99\r\n"},
        {{"sales", "--day", "2026-12-20"},
         "UTC0",
         "Sales 2026-12-20 (local time)\n\n"
         "Till   Sales  Copies  Takings  Returns  Voids   Net  Customers  cash  card\n"
         "Total      0       0     0.00     0.00   0.00  0.00          0  0.00  0.00\n\n"
         "ISBN   Name  Copies  Amount\n"
         "Total             0    0.00\n"},
    };
    for (const Case& c : cases) {
        // The last argument alone would not tell the two cases that end in "till" apart, so the
        // zone is added to the trace.
        SCOPED_TRACE(c.args[c.args.size() - 1] + " " + c.tz);
        ::setenv("TZ", c.tz, 1);
        Result r = tool(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

// Each value fails in its own way: another order of the parts, a right shape with a month 13, no
// date at all, and a good date with a character left over. Status 2 marks a command given wrongly,
// where a request that cannot be met gives 1.
TEST_F(JournalTool, SalesRefusesADateThatIsNone) {
    for (const char* day : {"24.12.2026", "2026-13-01", "yesterday", "2026-12-24x"}) {
        Result r = tool({"sales", "--day", day});
        EXPECT_EQ(r.status, 2) << day;
        EXPECT_EQ(r.err, std::string("tavora-shop: ") + day + ": not a date (YYYY-MM-DD)\n");
    }
}

TEST_F(JournalTool, JournalShowsTheLinesReadablyOrAsCsv) {
    ::setenv("LC_ALL", "C.UTF-8", 1);
    Result table = tool({"journal", "--tail", "3"});
    Result latin1 = tool({"journal", "--tail", "1"});
    ::unsetenv("LC_ALL");
    EXPECT_EQ(table.status, 0);
    // The table and the CSV differ in more than layout: the table writes the time without T and Z
    // and joins before and after as "8 -> 7", and a void names its line after the book. A save has
    // no copies, price or amount, and these stay blank rather than 0.
    EXPECT_EQ(table.out,
              "Line  Time                 Till    Kind  ISBN  Copies  Price  Amount  Stock   "
              "Name\n"
              "   7  2026-12-24 11:06:00  till-1  void  222       -3  19.99  -59.97  1 -> 4  "
              "Caf\xC3\xA9 Noir (voids 6)\n"
              "   8  2026-12-24 12:00:00  office  save  111                          8 -> 8  "
              "Sea Birds\n"
              "   9  2026-12-25 00:10:00  till-1  sale  111        1  12.50   12.50  8 -> 7  "
              "Sea Birds\n");
    // The whole table, whose widths are found in a first read of the journal, is
    // the table of as many lines as it holds.
    ::setenv("LC_ALL", "C.UTF-8", 1);
    Result wholeTable = tool({"journal"});
    // 100 is more than the nine entries, so this run holds the whole journal and must give the
    // same widths as the run that measures first.
    Result held = tool({"journal", "--tail", "100"});
    ::unsetenv("LC_ALL");
    EXPECT_EQ(wholeTable.status, 0);
    EXPECT_EQ(wholeTable.out, held.out);
    // One heading and nine entries. The hand-written line gets no row.
    EXPECT_EQ(std::count(wholeTable.out.begin(), wholeTable.out.end(), '\n'), 10) << wholeTable.out;
    // Compared whole, so the bad line must be told once even though the journal is read twice for
    // this table.
    EXPECT_EQ(wholeTable.err, kWarning);
    Result csv = tool({"journal", "--csv", "--tail", "2"});
    EXPECT_EQ(csv.out,
              "seq,time,till,kind,isbn,quantity,price,amount,before,after,name,ref\r\n"
              "8,2026-12-24T12:00:00Z,office,save,111,,,,8,8,Sea Birds,\r\n"
              "9,2026-12-25T00:10:00Z,till-1,sale,111,1,12.50,12.50,8,7,Sea Birds,\r\n");
    // The whole journal as CSV goes out line by line as it is read: the same rows.
    Result whole = tool({"journal", "--csv"});
    EXPECT_EQ(whole.status, 0);
    EXPECT_EQ(std::count(whole.out.begin(), whole.out.end(), '\n'), 10);
    // The heading row, up to and with its line end, must be the same in both ways of writing.
    EXPECT_EQ(whole.out.substr(0, whole.out.find('\n') + 1),
              csv.out.substr(0, csv.out.find('\n') + 1));
    // The length of csv.out after its heading is taken from the end of the whole output, so the
    // last two rows of both are compared byte for byte.
    EXPECT_EQ(whole.out.substr(whole.out.size() - (csv.out.size() - csv.out.find('\n') - 1)),
              csv.out.substr(csv.out.find('\n') + 1));
}

// Every command that writes the shop's texts takes --encoding: without it a terminal
// gets what its locale takes (UTF-8 for an ASCII or UTF-8 locale) and a CSV UTF-8;
// with utf-8 the bytes go out unchanged.
TEST_F(JournalTool, EveryCommandWritingTheShopsTextsTakesOneEncodingRule) {
    // The third book is there for check, which names a faulty stock but prints no book name for
    // the fixture as it stands. Its stock is the text with \xE9, so check too has a byte to
    // convert.
    put("index.txt", "111 222 333 ");
    put("333", "Tide 1 Caf\xE9 A B\n");  // a stock that check names
    const std::vector<std::vector<std::string>> commands = {
        {"list"},
        {"find", "noir"},
        {"export"},
        {"journal", "--tail", "3"},
        {"journal", "--csv"},
        {"sales", "--day", "2026-12-24"},
        {"sales", "--day", "2026-12-24", "--by", "book", "--csv"},
        {"check"},
    };
    ::setenv("LC_ALL", "C", 1);
    // args is a copy on purpose, since the body inserts the option into it for the second run.
    for (std::vector<std::string> args : commands) {
        SCOPED_TRACE(args[0] + " " + (args.size() > 1 ? args[1] : ""));
        // Both streams are joined because check writes its findings to stderr while the other
        // commands print the text to stdout.
        const Result shown = tool(args);
        EXPECT_NE((shown.out + shown.err).find("Caf\xC3\xA9"), std::string::npos) << shown.out;
        EXPECT_EQ((shown.out + shown.err).find("Caf\xE9"), std::string::npos);
        // The option goes right behind the command's name, before its other arguments, as in
        // "sales --encoding utf-8 --day ...". This also works for a command of one word, where the
        // place is the end of the vector.
        args.insert(args.begin() + 1, {"--encoding", "utf-8"});
        const Result bytes = tool(args);
        EXPECT_NE((bytes.out + bytes.err).find("Caf\xE9"), std::string::npos) << bytes.out;
        EXPECT_EQ((bytes.out + bytes.err).find("\xC3\xA9"), std::string::npos);
    }
    ::unsetenv("LC_ALL");
}

TEST_F(JournalTool, VoidTakesBackOnceAndSaysWhyNot) {
    Result first = tool({"void", "2"});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "tavora-shop: journal line 2: void (journal line 10)\n");
    EXPECT_EQ(read("111"), "Sea|Birds 12.50 9 Lin|Ho Bay|Press\n");
    struct Case {
        const char* line;
        const char* why;
    };
    const Case cases[] = {
        {"2", "journal line 2 is already void"},
        {"6", "journal line 6 is already void"},
        {"8", "journal line 8 is a save, not a sale or return"},
        {"40", "journal line 40 does not exist"},
    };
    for (const Case& c : cases) {
        Result r = tool({"void", c.line});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("tavora-shop: void: ") + c.why + "\n");
    }
    // 0 is refused as an argument with status 2, unlike 40, which is a possible number that this
    // journal lacks.
    EXPECT_EQ(tool({"void", "0"}).status, 2);
    // The return of line 5 voided: the copy brought back leaves the stock again.
    EXPECT_EQ(tool({"void", "5"}).status, 0);
    // Voiding a return works the other way round: the one copy that came back is taken off again,
    // 9 - 1 = 8.
    EXPECT_EQ(read("111"), "Sea|Birds 12.50 8 Lin|Ho Bay|Press\n");
    Result sales = tool({"sales", "--day", "2026-12-24", "--by", "till", "--csv"});
    ::setenv("TZ", "UTC0", 1);
    // The same totals as before the two voids. A void is reported at the time it is made, so the
    // figures of a past day do not change afterwards.
    EXPECT_NE(sales.out.find("Total,4,7,117.46,-12.50,-59.97,44.99"), std::string::npos)
        << "voided today, not on the 24th: " << sales.out;
}

// A sale whose till was cut off before its book changed is voided off the
// takings alone: the stock it never took stays, and check no longer names it.
TEST_F(JournalTool, VoidOfASaleThatDidNotReachItsBookLeavesTheStock) {
    struct Case {
        const char* what;
        std::string extra;  // after the fixture, whose line 9 sells 111 from 8 to 7
        // Also the stock expected after the void, since nothing may be added back.
        const char* stock;  // 111's stock, as it stays
    };
    const Case cases[] = {
        {"the book's last line", "", "8"},
        {"a later line starts from the stock before it",
         "10\t2026-12-25T01:00:00Z\ttill-2\tsale\t111\t1\t12.50\t12.50\t8\t7\tSea|Birds\t\n", "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(".tavora-journal", kJournal + c.extra);
        put("111", std::string("Sea|Birds 12.50 ") + c.stock + " Lin|Ho Bay|Press\n");
        // check must name the sale before the void; otherwise its silence afterwards would prove
        // nothing.
        EXPECT_NE(run({"check"}).err.find("journal line 9: the sale did not reach 111"),
                  std::string::npos);
        Result r = tool({"void", "9"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("journal line 9: void (journal line "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("; it had not reached its book, whose stock is unchanged"),
                  std::string::npos);
        // A plain void would give 9 or 8 here, one copy more than the shop ever had.
        EXPECT_EQ(read("111"), std::string("Sea|Birds 12.50 ") + c.stock + " Lin|Ho Bay|Press\n");
        Result check = run({"check"});
        EXPECT_EQ(check.err.find("did not reach"), std::string::npos) << check.err;
        // The void must not trade one complaint for another: a stock that disagrees with the
        // journal's last line would be reported with this word.
        EXPECT_EQ(check.err.find("stock"), std::string::npos) << check.err;
    }
}

TEST_F(JournalTool, ListBelowIsTheReorderListByPublisherAndStock) {
    // 333 and 444 stand last in the index but must be listed first, so the order can't come from
    // the index.
    put("index.txt", "111 222 333 444 ");
    put("333", "Low 1.00 0 A B\n");
    put("444", "Last 2.00 -2. Lin|Ho Bay|Press\n");
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // The order is the target less the stock: for --to 10, a stock of -2. gives 12, 4 gives 6 and
    // 7 gives 3. With --to 3 a stock of 4 would give -1, which is written as 0. Rows go by
    // publisher and then by rising stock. The table leaves a repeated publisher blank, while the
    // CSV writes it on each row so that a row stands alone.
    const std::vector<Case> cases{
        {{"list", "--below", "5"},
         "Publisher  ISBN  Name       Author   Stock\n"
         "B          333   Low        A            0\n"
         "Bay Press  444   Last       Lin Ho     -2.\n"
         "           222   Caf\xC3\xA9 Noir  Ann Ong      4\n"},
        {{"list", "--below", "8", "--to", "10"},
         "Publisher  ISBN  Name       Author   Stock  Order\n"
         "B          333   Low        A            0     10\n"
         "Bay Press  444   Last       Lin Ho     -2.     12\n"
         "           222   Caf\xC3\xA9 Noir  Ann Ong      4      6\n"
         "           111   Sea Birds  Lin Ho       7      3\n"},
        {{"list", "--below", "5", "--to", "3", "--csv"},
         "Publisher,ISBN,Name,Author,Stock,Order\r\n"
         "B,333,Low,A,0,3\r\n"
         "Bay Press,444,Last,Lin Ho,-2.,5\r\n"
         "Bay Press,222,Caf\xC3\xA9 Noir,Ann Ong,4,0\r\n"},
    };
    for (const Case& c : cases) {
        Result r = run(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
    // --to needs --below; given alone it is a wrong command, status 2.
    EXPECT_EQ(run({"list", "--to", "3"}).status, 2);
}

TEST_F(JournalTool, CheckComparesEachBookWithItsLastLine) {
    struct Case {
        const char* what;
        // Without a file the loop also takes 111 out of the index, as a finished remove would.
        const char* book111;  // nullptr: no file
        std::string extra;    // lines after the fixture's
        std::string problems;
    };
    // Its after field is empty, because a removed book has no stock left.
    const std::string removed =
        "10\t2026-12-25T01:00:00Z\toffice\tremove\t111\t\t\t\t7\t\tSea|Birds\t\n";
    const Case cases[] = {
        {"books as their last lines left them", "Sea|Birds 12.50 7 Lin|Ho Bay|Press\n", "", ""},
        {"the last sale did not reach its book", "Sea|Birds 12.50 8 Lin|Ho Bay|Press\n", "",
         "tavora-shop: journal line 9: the sale did not reach 111\n"},
        {"a stock changed outside the suite", "Sea|Birds 12.50 3. Lin|Ho Bay|Press\n", "",
         "tavora-shop: 111: stock 3. in the book, 7 after journal line 9\n"},
        {"a remove that did not reach its book", "Sea|Birds 12.50 7 Lin|Ho Bay|Press\n", removed,
         "tavora-shop: journal line 10: the remove did not reach 111\n"},
        {"a remove that was made", nullptr, removed, ""},
        {"a cut sale followed by a later one", "Sea|Birds 12.50 7 Lin|Ho Bay|Press\n",
         "10\t2026-12-25T01:00:00Z\ttill-2\tsale\t111\t1\t12.50\t12.50\t8\t7\tSea|Birds\t\n",
         "tavora-shop: journal line 9: the sale did not reach 111\n"},
        {"numbers out of order", "Sea|Birds 12.50 7 Lin|Ho Bay|Press\n",
         "3\t2026-12-25T01:00:00Z\toffice\tsave\t222\t\t\t\t4\t4\tCaf\xE9|Noir\t\n",
         "tavora-shop: .tavora-journal: journal line 3 follows line 9\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(".tavora-journal", kJournal + c.extra);
        // The file of the case before would otherwise remain and spoil the case that wants none.
        std::filesystem::remove(shop_ + "/111");
        // The index must lose 111 together with its file, since a listed book without one would be
        // another problem.
        if (c.book111)
            put("111", c.book111);
        else
            put("index.txt", "222 ");
        Result r = run({"check"});
        const std::string hand =
            "tavora-shop: .tavora-journal: text line 4 is not a journal line (fewer than 12 "
            "fields)\n";
        const std::string expected = hand + c.problems;
        // The last message is check's summary, so everything before it is compared exactly: a
        // problem too many fails as well as one missing.
        EXPECT_EQ(r.err.substr(0, r.err.rfind("tavora-shop: ")), expected);
        // 1 even where a case adds no problem, because the hand-written line of the fixture is one
        // by itself.
        EXPECT_EQ(r.status, 1);
        // The index is put back for the next case, which may have the book again.
        put("index.txt", "111 222 ");
    }
}

// Lines written by hand into the journal: each forged sum, void or number is
// named with its line, and the rest of the journal stays clean.
TEST_F(JournalTool, CheckNamesEachForgedAmountVoidAndNumber) {
    // Number, time and till are filled in here, so the rest starts with the kind and must bring
    // the remaining nine fields to reach twelve.
    auto line = [](const std::string& seq, const std::string& rest) {
        return seq + "\t2026-12-25T01:00:00Z\ttill-1\t" + rest + "\n";
    };
    // It starts and ends with a tab: a case that needs a reference adds it directly behind, as in
    // cafe + "6", and one that needs none leaves the last field empty.
    const std::string cafe = "\tCaf\xE9|Noir\t";
    const struct {
        const char* what;
        std::string extra;  // lines after the fixture's
        std::string problems;
    } cases[] = {
        {"a sale whose amount is no price times copies",
         line("10", "sale\t222\t1\t12.50\t-500.00\t4\t4" + cafe),
         "journal line 10: amount -500.00 is not 12.50 x 1 (12.50)"},
        {"a return of copies sold", line("10", "return\t222\t5\t19.99\t99.95\t4\t4" + cafe),
         "journal line 10: a return of 5 copies"},
        {"a sale of copies returned", line("10", "sale\t222\t-2\t19.99\t-39.98\t4\t4" + cafe),
         "journal line 10: a sale of -2 copies"},
        {"a price that is none", line("10", "sale\t222\t1\tabc\t0.00\t4\t4" + cafe),
         "journal line 10: price \"abc\" is not a price"},
        {"a second void of one line", line("10", "void\t222\t-3\t19.99\t-59.97\t4\t4" + cafe + "6"),
         "journal line 10: voids line 6 again (journal line 7 voided it)"},
        {"a void of a void", line("10", "void\t222\t3\t19.99\t59.97\t4\t4" + cafe + "7"),
         "journal line 10: voids line 7, a void, not a sale or return"},
        {"a void of a save", line("10", "void\t111\t0\t\t0.00\t7\t7\tSea|Birds\t8"),
         "journal line 10: voids line 8, a save, not a sale or return"},
        {"a void of a line that does not exist",
         line("10", "void\t222\t-1\t99999.00\t-99999.00\t4\t4" + cafe + "424242"),
         "journal line 10: voids line 424242, which is no line before it"},
        {"a void of a later line",
         line("10", "void\t222\t-1\t19.99\t-19.99\t4\t4" + cafe + "11") +
             line("11", "sale\t222\t1\t19.99\t19.99\t4\t4" + cafe),
         "journal line 10: voids line 11, which is no line before it"},
        {"a void of another amount", line("10", "void\t222\t-1\t19.99\t-29.99\t4\t4" + cafe + "3"),
         "journal line 10: voids line 3 with -1 copies and -29.99, not -1 and -19.99"},
        {"a void of another book", line("10", "void\t111\t-1\t19.99\t-19.99\t7\t7\tSea|Birds\t3"),
         "journal line 10: voids line 3 of 222 but names 111"},
        {"a settle of no line before it", line("10", "settle\t222\t\t\t\t4\t4" + cafe + "10"),
         "journal line 10: settles line 10, which is no line before it"},
        {"a number left out", line("11", "save\t222\t\t\t\t4\t4" + cafe),
         ".tavora-journal: journal line 11 follows line 9"},
        {"a number written twice", line("9", "save\t222\t\t\t\t4\t4" + cafe),
         ".tavora-journal: journal line 9 follows line 9"},
    };
    const std::string hand =
        "tavora-shop: .tavora-journal: text line 4 is not a journal line (fewer than 12 fields)\n";
    // The fixture must give no finding but the hand-written line, or the cases below could not
    // tell their own problem from an old one.
    Result clean = run({"check"});
    EXPECT_EQ(clean.err.substr(0, clean.err.rfind("tavora-shop: ")), hand);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put(".tavora-journal", kJournal + c.extra);
        Result r = run({"check"});
        EXPECT_EQ(r.err.substr(0, r.err.rfind("tavora-shop: ")),
                  hand + "tavora-shop: " + c.problems + "\n");
        EXPECT_EQ(r.status, 1);
    }
}

// A journal that is not a file of the shop: check names it, the reports say so and
// print nothing, void and the tool's changes are refused, and it is left as it is.
TEST_F(JournalTool, AJournalThatIsNotAFileIsNamedAndNothingIsReported) {
    const std::string journal = shop_ + "/.tavora-journal";
    // It lies outside shop_, so that the hard link leads to a file that is not the shop's.
    const std::string outside = top_ + "/outside";
    struct Case {
        const char* what;
        // A failed ASSERT in one of these lambdas returns from the lambda only, and the test goes
        // on with the checks below.
        std::function<void()> plant;
        const char* named;
    };
    // The link leads to a regular, readable file, so following it would hide what the journal is.
    // A FIFO opened plainly for reading waits for a writer, so a tool that did so would hang here.
    const Case cases[] = {
        {"a symbolic link", [&] { ASSERT_EQ(::symlink("/etc/passwd", journal.c_str()), 0); },
         "not a regular file (a link, a directory or a FIFO)"},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(journal.c_str(), 0644), 0); },
         "not a regular file (a link, a directory or a FIFO)"},
        {"a directory", [&] { ASSERT_EQ(::mkdir(journal.c_str(), 0755), 0); },
         "not a regular file (a link, a directory or a FIFO)"},
        {"a hard link to a file outside",
         [&] {
             // A hard link is itself a regular file, so only its count of links shows that the
             // bytes have a second name elsewhere.
             putBytes(outside, kJournal);
             ASSERT_EQ(::link(outside.c_str(), journal.c_str()), 0);
         },
         "has a second hard link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all also takes a directory, which one of the cases leaves behind, and it removes
        // a symbolic link without touching its target. The first pass removes the fixture's
        // journal.
        std::filesystem::remove_all(journal);
        std::filesystem::remove(outside);
        c.plant();
        Result check = run({"check"});
        EXPECT_NE(check.err.find(std::string("tavora-shop: .tavora-journal: ") + c.named),
                  std::string::npos)
            << check.err;
        for (const char* command : {"sales", "journal"}) {
            Result r = tool({command});
            EXPECT_EQ(r.status, 1) << command;
            EXPECT_EQ(r.out, "") << command;
        }
        EXPECT_EQ(tool({"void", "2"}).status, 1);
        EXPECT_EQ(tool({"remove", "111"}).status, 1);
        // A refused change must leave the book too: a stock changed without its journal line would
        // no longer agree with the journal.
        EXPECT_EQ(read("111"), "Sea|Birds 12.50 7 Lin|Ho Bay|Press\n");
    }
    // The hard link case has to stay last: the loop removes this file at the start of each pass,
    // and only that case writes it. A line added through the second link would show here.
    EXPECT_EQ(fileBytes(outside), kJournal);
}

// A journal that ends in a long run of bytes with no line end (a file of the
// wrong kind copied over it) is read to its end once and named; the lines
// before it still count.
TEST_F(JournalTool, AJournalEndingWithoutALineEndIsNamedAndItsLinesStillCount) {
    put(".tavora-journal", kJournal + std::string(16 * 1024 * 1024, 'x'));
    Result check = run({"check"});
    EXPECT_NE(check.err.find("tavora-shop: .tavora-journal: text line 11 is not a journal line "
                             "(no line end at the end of the journal)"),
              std::string::npos)
        << check.err;
    Result sales = tool({"sales", "--day", "2026-12-24", "--by", "till", "--csv"});
    EXPECT_EQ(sales.status, 0);
    EXPECT_NE(sales.out.find("Total,4,7,117.46,-12.50,-59.97,44.99"), std::string::npos);
    // No change is made on it: its last line can't be found.
    EXPECT_EQ(tool({"remove", "111"}).status, 1);
    // The remove was refused before it touched the book.
    EXPECT_EQ(read("111"), "Sea|Birds 12.50 7 Lin|Ho Bay|Press\n");
}

TEST_F(JournalTool, AShopWithoutAJournalHasNoProblemAndNoSales) {
    std::filesystem::remove(shop_ + "/.tavora-journal");
    Result check = run({"check"});
    // The status is 0 here because the hand-written line went with the journal.
    EXPECT_EQ(check.status, 0) << check.err;
    Result sales = tool({"sales", "--by", "till", "--csv"});
    EXPECT_EQ(sales.status, 0);
    // With no till to list, the heading and a Total of zeros still come, so a reader of the CSV
    // finds the same shape on a day without sales.
    EXPECT_EQ(sales.out,
              "Till,Sales,Copies,Takings,Returns,Voids,Net,Customers,cash,card\r\n"
              "Total,0,0,0.00,0.00,0.00,0.00,0,0.00,0.00\r\n");
}

}  // namespace

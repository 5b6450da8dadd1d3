// receive, run as the real tavora-shop: a delivery counted into each book's
// stock, one locked update a book, on record as a delivery; what is refused is
// refused with its line and stops nothing else.
#include "tool_support.h"

namespace {

using namespace tooltest;

class Receive : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        ::setenv("TAVORA_TILL", "office", 1);
        put("index.txt", "111 222 333 444 ");
        put("111", "Sea|Birds 12.50 -3. Lin|Ho Bay|Press\n");
        put("222", "Caf\xE9|Noir 19.99 4 Ann|Ong Bay|Press\n");
        put("333", "Low|Tide 7.05 ten Kai|Berg Dune|Books\n");
        put("444", "Kites 15.00 2 Al|Ma Dune|Books\n");
    }
    void TearDown() override {
        ::unsetenv("TAVORA_TILL");
        ToolTest::TearDown();
    }
    // The journal's lines without their number and time.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream journal(read(".tavora-journal"));
        for (std::string line; std::getline(journal, line);)
            out.push_back(line.substr(line.find("\toffice\t") + 1));
        return out;
    }
};

TEST_F(Receive, CountsCopiesIntoTheStockOnRecordAsADelivery) {
    Result r = tool({"receive", "111", "10"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "tavora-shop: 111: 10 copies received, stock -3. -> 7\n"
              "tavora-shop: 1 received, 0 refused\n");
    EXPECT_EQ(read("111"), "Sea|Birds 12.50 7 Lin|Ho Bay|Press\n");
    EXPECT_EQ(lines(),
              std::vector<std::string>{"office\tdelivery\t111\t10\t\t\t-3.\t7\tSea|Birds\t"});
    // Copies sent back to the publisher count down; the check finds the books as
    // their last lines left them.
    EXPECT_EQ(tool({"receive", "222", "-4"}).status, 0);
    EXPECT_EQ(read("222"), "Caf\xE9|Noir 19.99 0 Ann|Ong Bay|Press\n");
    Result check = tool({"check"});
    EXPECT_EQ(check.err.find("after journal line"), std::string::npos) << check.err;
}

TEST_F(Receive, RefusesEachBadLineWithItsLineAndGoesOn) {
    const std::string csv = beside("delivery.csv",
                                   "ISBN;Copies\r\n"
                                   "111;5\r\n"
                                   "999;3\r\n"     // no such book
                                   "222;two\r\n"   // no number
                                   "222;2.5\r\n"   // no whole number
                                   "222;0\r\n"     // no copies
                                   "333;1\r\n"     // its stock is no number
                                   "../x;1\r\n"    // no book name
                                   "444;-1\r\n");  // sent back
    const std::map<std::string, std::string> before = books();
    for (bool dryRun : {true, false}) {
        SCOPED_TRACE(dryRun ? "dry run" : "received");
        std::vector<std::string> args{"receive", csv};
        if (dryRun) args.push_back("--dry-run");
        Result r = tool(args);
        EXPECT_EQ(r.status, 1);
        const std::string at = "tavora-shop: " + csv + ":";
        const std::string run = dryRun ? " (dry run)" : "";
        std::string expected;
        for (const std::string& line :
             {std::string("2: 111: 5 copies received").append(run).append(", stock -3. -> 2"),
              std::string("3: 999: not in the shop"),
              std::string("4: 222: copies \"two\" is not a whole number of copies"),
              std::string("5: 222: copies \"2.5\" is not a whole number of copies"),
              std::string("6: 222: copies \"0\" is not a whole number of copies"),
              std::string("7: 333: stock \"ten\" is not a number"),
              std::string("8: ../x: not a valid book name"),
              std::string("9: 444: 1 copy sent back").append(run).append(", stock 2 -> 1")})
            expected.append(at).append(line).append("\n");
        expected.append("tavora-shop: ")
            .append(dryRun ? "dry run, nothing written: would be " : "")
            .append("2 received, 6 refused\n");
        EXPECT_EQ(r.err, expected);
        if (dryRun) {
            EXPECT_EQ(books(), before);
        }
    }
    EXPECT_EQ(read("111"), "Sea|Birds 12.50 2 Lin|Ho Bay|Press\n");
    EXPECT_EQ(read("444"), "Kites 15.00 1 Al|Ma Dune|Books\n");
    EXPECT_EQ(read("999"), "<none>");
    EXPECT_EQ(lines().size(), 2U);
}

// A file that is no delivery's CSV, anywhere in it, changes no stock, not even
// of the rows before the fault.
TEST_F(Receive, ACsvWithoutItsColumnsOrMalformedChangesNothing) {
    const struct {
        const char* what;
        std::string csv;
        std::string error;  // after "tavora-shop: FILE"
    } cases[] = {
        {"no copies column", "isbn,quantity\n111,5\n",
         ":1: the header needs the columns isbn and copies"},
        {"a quote out of place", "isbn,copies\n111,5\n222,\"3\n",
         ":3: malformed CSV (a quote out of place)"},
        {"a cell over the bound", "isbn,copies\n111,5\n222," + std::string(70000, '7') + "\n",
         ":3: a cell longer than 64 KiB, \"" + std::string(40, '7') +
             "...\": no book field is that long"},
    };
    const std::map<std::string, std::string> before = books();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string csv = beside("d.csv", c.csv);
        Result r = tool({"receive", csv});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "tavora-shop: " + csv + c.error + "\n");
        EXPECT_EQ(books(), before);
    }
}

}  // namespace

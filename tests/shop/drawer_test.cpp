// count and the drawers' table of sales, run as the real tavora-shop: a till's
// float and counted cash on record as lines that touch no book, and per till and
// day the float, the cash taken, what the drawer should hold and its over or short.
#include "tool_support.h"

namespace {

using namespace tooltest;

// Two tills on 24 December (UTC): front floated and counted (a recount takes the
// first count's place), back counted without a float, and window neither.
const char* const kJournal =
    "1\t2026-12-24T08:55:00Z\tfront\tfloat\t\t\t\t150.00\t\t\t\t\n"
    "2\t2026-12-24T09:00:00Z\tfront\tsale\t111\t2\t12.50\t25.00\t10\t8\tSea|Birds\t\n"
    "3\t2026-12-24T10:00:00Z\tback\tsale\t222\t1\t19.99\t19.99\t5\t4\tCaf\xE9|Noir\t\n"
    "4\t2026-12-24T11:00:00Z\tfront\treturn\t111\t-1\t12.50\t-12.50\t8\t9\tSea|Birds\t\n"
    "5\t2026-12-24T12:00:00Z\twindow\tsale\t111\t1\t12.50\t12.50\t9\t8\tSea|Birds\t\n"
    "6\t2026-12-24T17:00:00Z\tfront\tcounted\t\t\t\t160.00\t\t\t\t\n"
    "7\t2026-12-24T17:05:00Z\tfront\tcounted\t\t\t\t162.00\t\t\t\t\n"
    "8\t2026-12-24T17:10:00Z\tback\tcounted\t\t\t\t20.00\t\t\t\t\n";

class Drawers : public UtcToolTest {
protected:
    void SetUp() override {
        UtcToolTest::SetUp();
        put(".tavora-journal", kJournal);
        put("index.txt", "111 222 ");
        put("111", "Sea|Birds 12.50 8 Lin|Ho Bay|Press\n");
        put("222", "Caf\xE9|Noir 19.99 4 Ann|Ong Bay|Press\n");
    }
};

TEST_F(Drawers, SalesShowsEachTillsFloatCashExpectedCountedAndOverOrShort) {
    Result r = tool({"sales", "--day", "2026-12-24", "--by", "drawer", "--csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Till,Day,Float,Cash,Expected,Counted,Over/short\r\n"
              "back,2026-12-24,,19.99,19.99,20.00,0.01\r\n"
              "front,2026-12-24,150.00,12.50,162.50,162.00,-0.50\r\n"
              "window,2026-12-24,,12.50,12.50,,\r\n");
    // Beside the tills' and books' tables once a drawer is on record; not otherwise.
    Result all = tool({"sales", "--day", "2026-12-24"});
    EXPECT_NE(all.out.find("front   2026-12-24  150.00  12.50    162.50   162.00       -0.50\n"),
              std::string::npos)
        << all.out;
    Result before = tool({"sales", "--day", "2026-12-23"});
    EXPECT_EQ(before.out.find("Over/short"), std::string::npos) << before.out;
    // The drawer's lines are no change of a book: check finds nothing.
    Result check = tool({"check"});
    EXPECT_EQ(check.status, 0) << check.err;
}

TEST_F(Drawers, CountPutsTheCashOnRecordInExactCents) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* line;  // the journal's new line from its kind on, or null for none
    };
    const Case cases[] = {
        {{"count", "--till", "front", "--float", "150"}, 0, "front\tfloat\t\t\t\t150.00\t\t\t\t"},
        {{"count", "--till", "front", "--counted", "150.5"},
         0,
         "front\tcounted\t\t\t\t150.50\t\t\t\t"},
        {{"count", "--till", "back", "--counted", "0,05"}, 0, "back\tcounted\t\t\t\t0.05\t\t\t\t"},
        {{"count", "--till", "back", "--counted", "1.505"}, 2, nullptr},
        {{"count", "--till", "back", "--counted", "-5"}, 2, nullptr},
        {{"count", "--till", "back", "--counted", "ten"}, 2, nullptr},
        {{"count", "--till", "back"}, 2, nullptr},
        {{"count", "--till", "back", "--float", "1", "--counted", "2"}, 2, nullptr},
        {{"count", "--float", "1"}, 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const std::string before = read(".tavora-journal");
        Result r = tool(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        const std::string after = read(".tavora-journal");
        if (c.line == nullptr) {
            EXPECT_EQ(after, before);
            continue;
        }
        ASSERT_GT(after.size(), before.size());
        const std::string added = after.substr(before.size());
        EXPECT_EQ(added.substr(added.find('\t', added.find('\t') + 1) + 1),
                  std::string(c.line) + "\n");
    }
}

}  // namespace

// The tax in sales and on the receipt, run as the real tavora-shop: with the
// shop's tax-rate, the tax the takings hold and the takings net of it, exact in
// cents and rounded once a receipt, on its total.
#include "tool_support.h"

namespace {

using namespace tooltest;

// A customer sale of three pins at 0.09 at the front (its tax rounded on its
// 0.27, not on each line), and a sale and its return of no customer sale at the back.
const char* const kJournal =
    "1\t2027-01-02T09:00:00Z\tfront\tsale\t111\t1\t0.09\t0.09\t10\t9.\tPin\t\t1\t\n"
    "2\t2027-01-02T09:00:10Z\tfront\tsale\t111\t1\t0.09\t0.09\t9.\t8.\tPin\t\t1\t\n"
    "3\t2027-01-02T09:00:20Z\tfront\tsale\t111\t1\t0.09\t0.09\t8.\t7.\tPin\t\t1\t\n"
    "4\t2027-01-02T09:01:00Z\tfront\tpaid\t\t3\t\t0.27\t\t\t\t\t1\tcash\n"
    "5\t2027-01-02T10:00:00Z\tback\tsale\t222\t1\t10.00\t10.00\t5\t4.\tKites\t\n"
    "6\t2027-01-02T10:30:00Z\tback\treturn\t222\t-1\t10.00\t-10.00\t4.\t5.\tKites\t\n";

class Tax : public UtcToolTest {
protected:
    void SetUp() override {
        UtcToolTest::SetUp();
        put(".tavora-journal", kJournal);
        put("index.txt", "111 222 ");
        put("111", "Pin 0.09 7. A B\n");
        put("222", "Kites 10.00 5. A B\n");
    }
};

TEST_F(Tax, SalesShowsTheTaxOfEachReceiptSummed) {
    struct Case {
        const char* settings;
        std::string out;
    };
    const std::string head = "Till,Sales,Copies,Takings,Returns,Voids,Net,Customers,cash,card";
    const Case cases[] = {
        {"tax-rate = 6\n", head + ",Tax,Net of tax\r\n" +
                               "back,1,1,10.00,-10.00,0.00,0.00,0,0.00,0.00,0.00,0.00\r\n"
                               "front,3,3,0.27,0.00,0.00,0.27,1,0.27,0.00,0.02,0.25\r\n"
                               "Total,4,4,10.27,-10.00,0.00,0.27,1,0.27,0.00,0.02,0.25\r\n"},
        {"tax-rate = 0\n", head + "\r\n" + "back,1,1,10.00,-10.00,0.00,0.00,0,0.00,0.00\r\n" +
                               "front,3,3,0.27,0.00,0.00,0.27,1,0.27,0.00\r\n" +
                               "Total,4,4,10.27,-10.00,0.00,0.27,1,0.27,0.00\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        put(".tavora-settings", c.settings);
        Result r = tool({"sales", "--day", "2027-01-02", "--csv"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

TEST_F(Tax, TheReceiptShowsTheTaxItsTotalHolds) {
    put(".tavora-settings", "tax-rate = 6.5\n");
    Result r = tool({"receipt", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("TOTAL                                 0.27\n"
                         "of which tax 6.5%                     0.02\n"),
              std::string::npos)
        << r.out;
}

}  // namespace

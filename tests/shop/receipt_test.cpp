// The shop tool over customer sales: cash and card in the sales report, receipts
// written again from the journal in every width, and the settings in force.
#include <cstdlib>

#include "tool_support.h"

namespace {

using namespace tooltest;

// Two customer sales at the front till (card, then cash with a return in it and a
// line voided later), one never ended at the back till, and an older line of no
// customer sale.
const char* const kJournal =
    "1\t2027-01-02T09:00:00Z\tfront\tsale\t111\t1\t12.50\t12.50\t11\t10\tSea|Birds\t\n"
    "2\t2027-01-02T10:00:00Z\tfront\tsale\t111\t2\t12.50\t25.00\t10\t8.\tSea|Birds\t\t2\t\n"
    "3\t2027-01-02T10:00:30Z\tfront\tsale\t222\t1\t19.99\t19.99\t5\t4.\tCaf\xE9|Noir\t\t2\t\n"
    "4\t2027-01-02T10:01:00Z\tfront\tpaid\t\t3\t\t44.99\t\t\t\t\t2\tcard\n"
    "5\t2027-01-02T11:00:00Z\tfront\tsale\t222\t2\t19.99\t39.98\t4.\t2.\tCaf\xE9|Noir\t\t5\t\n"
    "6\t2027-01-02T11:00:20Z\tfront\treturn\t111\t-1\t12.50\t-12.50\t8.\t9.\tSea|Birds\t\t5\t\n"
    "7\t2027-01-02T11:01:00Z\tfront\tpaid\t\t1\t\t27.48\t\t\t\t\t5\tcash\n"
    "8\t2027-01-02T12:00:00Z\tback\tsale\t111\t1\t12.50\t12.50\t9.\t8.\tSea|Birds\t\t8\t\n"
    "9\t2027-01-02T13:00:00Z\tfront\tvoid\t222\t-2\t19.99\t-39.98\t2.\t4\tCaf\xE9|Noir\t5\t5\t\n";

class ReceiptTool : public UtcToolTest {
protected:
    void SetUp() override {
        UtcToolTest::SetUp();
        put(".tavora-journal", kJournal);
        put("index.txt", "111 222 ");
        put("111", "Sea|Birds 12.50 8. Lin|Ho Bay|Press\n");
        put("222", "Caf\xE9|Noir 19.99 4 Ann|Ong Bay|Press\n");
    }
};

TEST_F(ReceiptTool, SalesCountsTheCustomerSalesAndTheirCashAndCardByEachLinesTill) {
    const Result r = tool({"sales", "--day", "2027-01-02", "--by", "till", "--csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The void of line 5 comes off the cash; the open sale at the back is in neither.
    EXPECT_EQ(r.out,
              "Till,Sales,Copies,Takings,Returns,Voids,Net,Customers,cash,card\r\n"
              "back,1,1,12.50,0.00,0.00,12.50,0,0.00,0.00\r\n"
              "front,4,6,97.47,-12.50,-39.98,44.99,2,-12.50,44.99\r\n"
              "Total,5,7,109.97,-12.50,-39.98,57.49,2,-12.50,44.99\r\n");
    const Result journal = tool({"journal", "--tail", "3"});
    EXPECT_NE(journal.out.find("27.48            sale 5, cash\n"), std::string::npos)
        << journal.out;
    const Result byDay = tool({"sales", "--day", "2027-01-02", "--by", "day", "--csv"});
    // One day holds every line, so its row must equal the Total of the report by till.
    EXPECT_NE(byDay.out.find("2027-01-02,5,7,109.97,-12.50,-39.98,57.49,2,-12.50,44.99\r\n"),
              std::string::npos)
        << byDay.out;
}

TEST_F(ReceiptTool, AReceiptIsWrittenAgainFromTheJournalInEachWidth) {
    put(".tavora-settings", "shop-name = Livraria\nshop-address = Rua Nova 12\n");
    // Sale 8 starts later but has no paid line, so the receipt chosen without a number is 5.
    Result r = tool({"receipt", "--encoding", "utf-8"});  // the last one ended: 5
    EXPECT_EQ(r.status, 0) << r.err;
    // The time is that of the paid line, 11:01, not of the first sale at 11:00. The void made at
    // 13:00 does not change it: the total stays 39.98 - 12.50 = 27.48, as the customer paid.
    EXPECT_EQ(r.out,
              "                 Livraria\n"
              "               Rua Nova 12\n"
              "------------------------------------------\n"
              "2027-01-02 11:01                Till front\n"
              "Receipt 5\n"
              "------------------------------------------\n"
              "Caf\xE9 Noir                  2 x 19.99 39.98\n"
              "Sea Birds                -1 x 12.50 -12.50\n"
              "------------------------------------------\n"
              "TOTAL                                27.48\n"
              "Paid in cash\n"
              "------------------------------------------\n");
    for (const char* width : {"32", "48"}) {
        SCOPED_TRACE(width);
        // This replaces the whole settings file, so the shop's name and address from above are
        // gone too.
        put(".tavora-settings", std::string("receipt-width = ") + width + "\n");
        r = tool({"receipt", "2", "--encoding", "utf-8"});  // a byte a column
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("Paid by card\n"), std::string::npos);
        size_t longest = 0;
        // end is set in the condition, and the loop stops when no further line end is found, so
        // each finished line is measured without its line end.
        for (size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos;
             start = end + 1)
            longest = std::max(longest, end - start);
        // Equal, not just within the limit: some line must fill the width, and none may pass it.
        EXPECT_EQ(longest, static_cast<size_t>(std::atoi(width)));
    }
}

TEST_F(ReceiptTool, AReceiptOfNoSaleOrOfASaleNeverEndedIsSaid) {
    // An open sale still gets its receipt on stdout, and the status and the message tell that no
    // payment is known.
    Result r = tool({"receipt", "8"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Payment not recorded\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "tavora-shop: receipt 8: the sale was never ended: no payment\n");
    r = tool({"receipt", "3"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tavora-shop: receipt 3: no such customer sale in the journal\n");
    ::unsetenv("TAVORA_RECEIPT_PRINTER");
    // Sale 2 was ended and the variable is unset just before, so the missing printer is the one
    // reason left to fail, whatever the machine running the test has set.
    r = tool({"receipt", "2", "--print"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tavora-shop: --print: TAVORA_RECEIPT_PRINTER names no printer\n");
}

TEST_F(ReceiptTool, SettingsShowWhereEachCameFromAndCheckNamesTheBadLines) {
    put(".tavora-settings",
        "# receipts\nshop-name = Livraria\nreceipt-width = 40\ndouble-click-ms = 300\n");
    Result r = tool({"settings"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "Key              Value     From\n"
              "shop-name        Livraria  .tavora-settings:2\n"
              "shop-address               default\n"
              "receipt-width    42        default\n"
              "double-click-ms  300       .tavora-settings:4\n"
              "tax-rate         0         default\n");
    const char* bad =
        "tavora-shop: .tavora-settings:3: receipt-width must be 42, 48 or 32, not \"40\"; its "
        "default is used\n";
    EXPECT_EQ(r.err, bad);
    r = tool({"check"});
    EXPECT_EQ(r.status, 1);
    // Searched for rather than compared whole, because check prints its summary as well.
    EXPECT_NE(r.err.find(bad), std::string::npos) << r.err;
}

}  // namespace

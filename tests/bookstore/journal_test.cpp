// The shop journal: its line format both ways, the numbering from the tail, the
// line written by every change and by none that failed, the void, and journals
// that are not what they should be.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "store_support.h"

// fsync is routed through the tests (the link wraps the store's calls), so that a
// case can make the journal's sync fail as a failing disk would.
namespace {
// Read by __wrap_fsync below. A test sets it just around the one change that should fail and
// clears it before its first assertion, because it is shared by the whole process and would
// otherwise fail the journal's syncs in later tests.
bool failJournalSync = false;
}  // namespace

// With the linker's wrap option for fsync, calls to fsync arrive at __wrap_fsync and this name
// reaches the real one. Both need C linkage, since the linker matches the plain names.
extern "C" int __real_fsync(int fd);
// Fails a sync only while the flag is set and the descriptor belongs to a journal file; other
// syncs, a book's file among them, go on to the disk. fsync gets no file name, so the name is
// looked up through the descriptor's link in /proc.
extern "C" int __wrap_fsync(int fd) {
    if (failJournalSync) {
        char link[64];
        char target[4096];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        // readlink puts no end mark after the name, so one byte is kept back for it. If the lookup
        // fails, n is -1 and the real fsync runs.
        const ssize_t n = ::readlink(link, target, sizeof target - 1);
        if (n > 0) {
            target[n] = '\0';
            if (std::strstr(target, "/.tavora-journal")) {
                // The caller must see what a failing disk gives: -1 with errno set to EIO.
                errno = EIO;
                return -1;
            }
        }
    }
    return __real_fsync(fd);
}

namespace {

using namespace storetest;

// Ten copies at 12.50, the stock from which the expected figures in the shop tests are counted.
// The fields are name, price, quantity, author and publisher, parted by spaces, so a field's own
// text holds none.
const char* const kBook = "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n";

JournalFields fields(JournalKind kind, long quantity, std::int64_t cents, const char* name) {
    return {7,
            "2026-12-25T14:03:09Z",
            "till-1",
            kind,
            "9780000000019",
            quantity,
            "12.50",
            cents,
            "10",
            "8",
            name,
            kind == JournalKind::voided || kind == JournalKind::settle ? 3 : 0};
}

// Each case is written, compared byte for byte, and read back from the very text just written, so
// writer and reader cannot drift apart together without the fixed text showing it.
TEST(JournalLineFormat, WritesAndReadsBackEveryKindOfLine) {
    struct Case {
        const char* what;
        JournalFields fields;
        const char* text;
    };
    const Case cases[] = {
        {"a sale", fields(JournalKind::sale, 2, 2500, "Sea|Birds"),
         "7\t2026-12-25T14:03:09Z\ttill-1\tsale\t9780000000019\t2\t12.50\t25.00\t10\t8\tSea|"
         "Birds\t\n"},
        {"a return: negative copies and amount", fields(JournalKind::returned, -1, -1250, "X"),
         "7\t2026-12-25T14:03:09Z\ttill-1\treturn\t9780000000019\t-1\t12.50\t-12.50\t10\t8\tX\t\n"},
        {"a void names the line it takes back", fields(JournalKind::voided, -2, -2500, "X"),
         "7\t2026-12-25T14:03:09Z\ttill-1\tvoid\t9780000000019\t-2\t12.50\t-25.00\t10\t8\tX\t3\n"},
        {"a save has no figures but the price", fields(JournalKind::save, 0, 0, "X"),
         "7\t2026-12-25T14:03:09Z\ttill-1\tsave\t9780000000019\t\t12.50\t\t10\t8\tX\t\n"},
        {"a settle names the line it makes good", fields(JournalKind::settle, 0, 0, "X"),
         "7\t2026-12-25T14:03:09Z\ttill-1\tsettle\t9780000000019\t\t12.50\t\t10\t8\tX\t3\n"},
        {"a remove has no figures", fields(JournalKind::remove, 0, 0, "X"),
         "7\t2026-12-25T14:03:09Z\ttill-1\tremove\t9780000000019\t\t\t\t10\t8\tX\t\n"},
        {"a drawer's count touches no book",
         {7, "2026-12-25T14:03:09Z", "till-1", JournalKind::drawerCounted, "", 0, "", 18150, "", "",
          "", 0},
         "7\t2026-12-25T14:03:09Z\ttill-1\tcounted\t\t\t\t181.50\t\t\t\t\n"},
        {"a delivery has its copies and no amount", fields(JournalKind::delivery, -2, 0, "X"),
         "7\t2026-12-25T14:03:09Z\ttill-1\tdelivery\t9780000000019\t-2\t\t\t10\t8\tX\t\n"},
        {"Latin-1 bytes are kept", fields(JournalKind::sale, 1, 1250, "Caf\xE9|Noir|\xC0"),
         "7\t2026-12-25T14:03:09Z\ttill-1\tsale\t9780000000019\t1\t12.50\t12.50\t10\t8\t"
         "Caf\xE9|Noir|\xC0\t\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The kind decides which columns are filled, not the values passed in. The remove case
        // hands over the price 12.50 and the delivery an amount of 0, yet those columns come out
        // empty.
        const std::string text = formatJournalLine(c.fields);
        EXPECT_EQ(text, c.text);
        JournalLine line;
        // The parser takes a line without its line end, so the last byte is cut off here.
        ASSERT_TRUE(parseJournalLine(std::string_view(text).substr(0, text.size() - 1), &line));
        EXPECT_EQ(line.seq, 7);
        EXPECT_EQ(line.kind, c.fields.kind);
        EXPECT_EQ(line.till, "till-1");
        EXPECT_EQ(line.name, c.fields.name);
        EXPECT_EQ(line.before, c.fields.before);
        EXPECT_EQ(line.after, c.fields.after);
        // Quantity, amount and price are compared only for kinds that write them. A save's
        // quantity column is empty, so there is no figure to read back.
        if (journalKindHasQuantity(c.fields.kind)) {
            EXPECT_EQ(line.quantity, c.fields.quantity);
        }
        if (journalKindCounts(c.fields.kind)) {
            EXPECT_EQ(line.cents, c.fields.cents);
        }
        if (journalKindCounts(c.fields.kind) || journalKindPrices(c.fields.kind)) {
            EXPECT_EQ(line.price, "12.50");
        }
        EXPECT_EQ(line.ref, c.fields.ref);
    }
}

// A save or an import written before these lines carried the price reads as ever.
TEST(JournalLineFormat, ASaveWithoutItsPriceReadsAsBefore) {
    JournalLine line;
    ASSERT_TRUE(
        parseJournalLine("7\t2026-12-25T14:03:09Z\tt\timport\t111\t\t\t\t8\t10\tS\t", &line));
    EXPECT_EQ(line.kind, JournalKind::import);
    // A missing price reads as empty text and does not make the line bad, so the old import still
    // gives its change of stock, here from 8 to 10.
    EXPECT_EQ(line.price, "");
    EXPECT_EQ(line.after, "10");
}

// The tab and the line end in the till's name each become an underscore. Left as they were, the
// tab would add a thirteenth field and the line end would cut the record in two.
TEST(JournalLineFormat, TabsAndLineEndsInAFieldCannotSplitTheLine) {
    JournalFields f = fields(JournalKind::sale, 1, 1250, "Sea|Birds");
    f.till = "front\tdesk\n";
    const std::string text = formatJournalLine(f);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    JournalLine line;
    ASSERT_TRUE(parseJournalLine(std::string_view(text).substr(0, text.size() - 1), &line));
    EXPECT_EQ(line.till, "front_desk_");
}

TEST(JournalLineFormat, RefusesWhatIsNoJournalLine) {
    // The text ends with a tab, so its twelfth field, the reference, is there but empty. That lets
    // a case add "3" to give a sale a reference, or a tab and a word to make a thirteenth field.
    const std::string good =
        "7\t2026-12-25T14:03:09Z\ttill-1\tsale\t111\t2\t12.50\t25.00\t10\t8\tSea|Birds\t";
    struct Case {
        std::string text;
        const char* why;
    };
    // The reason given is part of what is checked, since the reader passes it on to whoever looks
    // through a damaged journal. Note that 0 is no sequence number, that an amount needs its two
    // decimals ("25" is refused), and that an ISBN such as ../x is refused although it has the
    // right number of fields.
    const Case cases[] = {
        {"", "fewer than 12 fields"},
        {"hand-written note", "fewer than 12 fields"},
        {good + "\textra", "more than 12 fields"},
        {"x" + good.substr(1), "no sequence number"},
        {"0" + good.substr(1), "no sequence number"},
        {"7\t2026-12-25 14:03:09\ttill-1\tsale\t111\t2\t12.50\t25.00\t10\t8\tS\t", "no time"},
        {"7\t2026-12-25T14:03:09Z\t\tsale\t111\t2\t12.50\t25.00\t10\t8\tS\t", "no till"},
        {"7\t2026-12-25T14:03:09Z\tt\tgift\t111\t2\t12.50\t25.00\t10\t8\tS\t", "no kind of change"},
        {"7\t2026-12-25T14:03:09Z\tt\tsale\t../x\t2\t12.50\t25.00\t10\t8\tS\t", "no valid ISBN"},
        {"7\t2026-12-25T14:03:09Z\tt\tsale\t111\ttwo\t12.50\t25.00\t10\t8\tS\t", "no quantity"},
        {"7\t2026-12-25T14:03:09Z\tt\tsale\t111\t2\t12.50\t25\t10\t8\tS\t", "no amount"},
        {"7\t2026-12-25T14:03:09Z\tt\tsave\t111\t2\t\t\t10\t8\tS\t",
         "a quantity or amount on a line that does not count"},
        {"7\t2026-12-25T14:03:09Z\tt\tfloat\t111\t\t\t150.00\t\t\t\t",
         "a drawer's line with a book or without its amount"},
        {"7\t2026-12-25T14:03:09Z\tt\tcounted\t\t\t\t\t\t\t\t",
         "a drawer's line with a book or without its amount"},
        {"7\t2026-12-25T14:03:09Z\tt\tdelivery\t111\tten\t\t\t10\t8\tS\t",
         "no quantity, or a price or amount on a line that does not count"},
        {"7\t2026-12-25T14:03:09Z\tt\tdelivery\t111\t2\t12.50\t25.00\t10\t8\tS\t",
         "no quantity, or a price or amount on a line that does not count"},
        {"7\t2026-12-25T14:03:09Z\tt\tsale\t111\t2\t12.50\t25.00\t1 0\t8\tS\t", "no valid stock"},
        {"7\t2026-12-25T14:03:09Z\tt\tvoid\t111\t-2\t12.50\t-25.00\t8\t10\tS\t",
         "no valid reference"},
        {good + "3", "no valid reference"},
        {"7\t2026-12-25T14:03:09Z\tt\tsettle\t111\t\t12.50\t\t8\t10\tS\t", "no valid reference"},
        {"7\t2026-12-25T14:03:09Z\tt\tremove\t111\t\t12.50\t\t8\t\tS\t",
         "a quantity or amount on a line that does not count"},
    };
    for (const Case& c : cases) {
        JournalLine line;
        // It starts as null so that a refusal which sets no reason shows up in the comparison
        // below.
        const char* why = nullptr;
        EXPECT_FALSE(parseJournalLine(c.text, &line, &why)) << c.text;
        EXPECT_STREQ(why, c.why) << c.text;
    }
}

// The lines of a customer sale carry two more fields, its number and (on its
// payment line) how it was paid; every other line keeps the twelve it always had.
TEST(JournalLineFormat, ACustomerSalesLinesAndItsPaymentReadBack) {
    // A customer sale's number brings two fields with it, so this line has fourteen. The second of
    // them stays empty here, because only the payment line says how the customer paid.
    JournalFields sale = fields(JournalKind::sale, 2, 2500, "Sea|Birds");
    sale.sale = 5;
    // A payment belongs to the sale as a whole and not to one book, so the ISBN, price, stock and
    // name are left unset and come out as empty columns. Its quantity and amount are totals: 3
    // copies and 4499 cents, written 44.99.
    JournalFields paid{};
    paid.seq = 9;
    paid.time = "2026-12-25T14:03:09Z";
    paid.till = "till-1";
    paid.kind = JournalKind::paid;
    paid.quantity = 3;
    paid.cents = 4499;
    paid.sale = 5;
    paid.payment = JournalPayment::card;
    const std::string saleText = formatJournalLine(sale);
    const std::string paidText = formatJournalLine(paid);
    EXPECT_EQ(saleText,
              "7\t2026-12-25T14:03:09Z\ttill-1\tsale\t9780000000019\t2\t12.50\t25.00\t10\t8\tSea|"
              "Birds\t\t5\t\n");
    EXPECT_EQ(paidText, "9\t2026-12-25T14:03:09Z\ttill-1\tpaid\t\t3\t\t44.99\t\t\t\t\t5\tcard\n");
    JournalLine line;
    ASSERT_TRUE(parseJournalLine(std::string_view(saleText).substr(0, saleText.size() - 1), &line));
    EXPECT_EQ(line.sale, 5);
    EXPECT_EQ(line.payment, JournalPayment::none);
    ASSERT_TRUE(parseJournalLine(std::string_view(paidText).substr(0, paidText.size() - 1), &line));
    EXPECT_EQ(line.kind, JournalKind::paid);
    EXPECT_EQ(line.sale, 5);
    EXPECT_EQ(line.payment, JournalPayment::card);
    EXPECT_EQ(line.quantity, 3);
    EXPECT_EQ(line.cents, 4499);
    EXPECT_FALSE(journalKindCounts(JournalKind::paid)) << "its total sums lines counted already";

    const std::string old =
        "7\t2026-12-25T14:03:09Z\ttill-1\tsale\t111\t2\t12.50\t25.00\t10\t8\tSea|Birds\t";
    // The same line object still holds sale 5 from the payment read just before, so the 0 below
    // also shows that parsing clears what an earlier line left in it.
    ASSERT_TRUE(parseJournalLine(old, &line));
    EXPECT_EQ(line.sale, 0) << "a line written before customer sales belongs to none";

    // Stops right after the tab that follows the kind, so each case below goes on from the ISBN
    // column.
    const std::string p = "9\t2026-12-25T14:03:09Z\tt\tpaid\t";
    struct Case {
        std::string text;
        const char* why;
    };
    const Case cases[] = {
        {old + "\t5", "more than 12 fields"},
        {old + "\t5\tcash\textra", "more than 14 fields"},
        {old + "\t0\t", "no valid customer sale"},
        {old + "\t8\t", "no valid customer sale"},  // a sale numbered by a later line
        {old + "\t5\tcash", "no valid payment"},    // only a payment line says how
        {p + "\t3\t\t44.99\t\t\t\t\t5\tcheque", "no valid payment"},
        {p + "\t3\t\t44.99\t\t\t\t\t5\t", "no valid payment"},
        {p + "\t3\t\t44.99\t\t\t\t", "a payment with no customer sale"},
        {p + "111\t3\t\t44.99\t\t\t\t\t5\tcard", "no valid ISBN"},
        {p + "\t3\t12.50\t44.99\t\t\t\t\t5\tcard", "a book's fields on a payment line"},
        {p + "\tx\t\t44.99\t\t\t\t\t5\tcard", "no quantity"},
        {"7\t2026-12-25T14:03:09Z\tt\tsave\t111\t\t\t\t10\t8\tS\t\t5\t",
         "a customer sale on a line that does not count"},
    };
    for (const Case& c : cases) {
        const char* why = nullptr;
        EXPECT_FALSE(parseJournalLine(c.text, &line, &why)) << c.text;
        EXPECT_STREQ(why, c.why) << c.text;
    }
}

TEST(JournalTill, IsTheNamedTillElseTheHostName) {
    // The array is zeroed and its last byte held back, because gethostname need not end a name
    // that it had to cut.
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    struct Case {
        const char* set;  // nullptr: unset
        std::string till;
    };
    // The limit is 49 bytes. The first name is 47 letters and a two-byte é, 49 in all, and fits.
    // The second is 50 and loses the whole é, leaving 48. The third is 50 bytes of Latin-1 and
    // loses just one letter.
    const std::string fits = std::string(47, 'a') + "\xc3\xa9";
    const std::string over = std::string(48, 'a') + "\xc3\xa9";
    const std::string latin1 = std::string(48, 'a') + "\xe9\xe9";
    // An empty name counts as no name and gives the host's. A control character becomes one
    // underscore whether it takes one byte or, as C2 85 in UTF-8, two.
    const Case cases[] = {
        {"front", "front"},
        {"", host},
        {nullptr, host},
        {"back\toffice", "back_office"},
        {"a-very-long-till-name-that-goes-on-past-the-field-size",
         std::string("a-very-long-till-name-that-goes-on-past-the-field-size").substr(0, 49)},
        // UTF-8 is cut before a letter that would not fit whole; Latin-1, a
        // letter a byte, at 49. C1 controls go as C0 ones do, in either.
        {fits.c_str(), fits},
        {over.c_str(), std::string(48, 'a')},
        {latin1.c_str(), std::string(48, 'a') + "\xe9"},
        {"caf\xc3\xa9\xc2\x85till", "caf\xc3\xa9_till"},
        {"caf\xe9\x85till", "caf\xe9_till"},
        {"esc\x1b[2Jtill", "esc_[2Jtill"},
    };
    // The value is copied at once, because the setenv calls in the loop may change or free the
    // text that getenv points to.
    const char* old = std::getenv("TAVORA_TILL");
    const std::string saved = old ? old : "";
    for (const Case& c : cases) {
        if (c.set)
            ::setenv("TAVORA_TILL", c.set, 1);
        else
            ::unsetenv("TAVORA_TILL");
        // A failed EXPECT lets the loop go on to the restoring code below; an ASSERT would return
        // first and leave the last case's till set for later tests.
        EXPECT_EQ(journalTill(), c.till) << (c.set ? c.set : "unset");
    }
    if (old)
        ::setenv("TAVORA_TILL", saved.c_str(), 1);
    else
        ::unsetenv("TAVORA_TILL");
}

// ---------------------------------------------------------------- in a shop

class JournalTest : public ShopTest {
protected:
    // Names the till so that the expected lines do not depend on the machine: without the variable
    // the journal would carry the host name. The shop starts with one listed book, 111.
    void SetUp() override {
        ShopTest::SetUp();
        ::setenv("TAVORA_TILL", "till-1", 1);
        putFile("111", kBook);
        putFile("index.txt", "111 ");
    }
    // Also clears the name that a test set for itself, as the void test does with "office".
    void TearDown() override {
        ::unsetenv("TAVORA_TILL");
        ShopTest::TearDown();
    }

    // A till's sale of `quantity` copies at the stored price.
    static UpdateStatus sell(const char* isbn, long quantity) {
        // The note tells the journal what kind of change this is. It is handed over by address and
        // its amount is filled in by the callback, because the price is known only once the book
        // has been read.
        ChangeNote note;
        note.kind = JournalKind::sale;
        note.quantity = quantity;
        return updateBookRecord(
            isbn,
            [&](BookRecord& record, const StoredBook& stored) {
                // A book that does not exist is kept as it is: the caller gets unchanged, no file
                // is made and no line is written.
                if (!stored) return UpdateAction::keep;
                // The amount follows the sign of the quantity: 2 copies at 12.50 give 2500 cents,
                // and -1 gives -1250. The kind stays sale in both cases, and a negative quantity
                // shows up in the journal as a return.
                saleAmountCents(record.price, quantity, &note.cents);
                // Taking away a negative quantity adds copies, so a return of one takes 8 to 9.
                // There is no check against the stock here; tests must sell no more than the book
                // has.
                std::snprintf(record.quantity, kFieldSize, "%ld",
                              std::atol(record.quantity) - quantity);
                return UpdateAction::write;
            },
            &note);
    }

    // Puts the whole journal into short texts, one per line, with good and bad lines in file
    // order. A test that compares the full list therefore also catches a line too many or a
    // reference that should not be there.
    static std::vector<std::string> lines() {
        std::vector<std::string> read;
        readJournal(
            [&](const JournalLine& l) {
                read.push_back(std::to_string(l.seq) + " " + std::string(l.till) + " " +
                               journalKindName(l.kind) + " " + std::string(l.isbn) + " " +
                               std::to_string(l.quantity) + " " + std::to_string(l.cents) + " " +
                               std::string(l.before) + ">" + std::string(l.after) + " " +
                               std::string(l.name) +
                               (l.ref ? " ref " + std::to_string(l.ref) : ""));
            },
            [&](long long n, const char* why) {
                // Here n is the line's place in the file and not a sequence number, which a bad
                // line may not have.
                read.push_back("bad " + std::to_string(n) + ": " + why);
            });
        return read;
    }
};

// Runs each way of changing a book once and checks the stock each line carries on from. The sale
// takes 10 to 8 and the return 8 to 9, and the later save of 111 starts and ends at 9.
TEST_F(JournalTest, EveryChangeOfABookIsOnRecordInOrder) {
    ASSERT_EQ(sell("111", 2), UpdateStatus::written);
    ASSERT_EQ(sell("111", -1), UpdateStatus::written);
    const char* typed[kTypedBookFields] = {"Tide", "3.00", "5", "Ann Ong", "Bay Press"};
    ASSERT_STREQ(saveStatusText(saveTypedBook("222", typed)), "File saved!");
    // An empty typed field leaves the stored value alone, so this changes only the price. It is
    // still a change and gets its line, though the stock stays at 9.
    const char* price[kTypedBookFields] = {"", "13.00", "", "", ""};
    ASSERT_STREQ(saveStatusText(saveTypedBook("111", price)), "File saved!");
    ASSERT_EQ(removeBook("222"), RemoveStatus::removed);
    // Stock that does not exist is empty, not 0: a created book has nothing before it, ">5", and a
    // removed one nothing after, "5>".
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "1 till-1 sale 111 2 2500 10>8 Sea|Birds",
                           "2 till-1 return 111 -1 -1250 8>9 Sea|Birds",
                           "3 till-1 save 222 0 0 >5 Tide",
                           "4 till-1 save 111 0 0 9>9 Sea|Birds",
                           "5 till-1 remove 222 0 0 5> Tide",
                       }));
}

TEST_F(JournalTest, ACustomerSaleIsNumberedByItsFirstLineAndItsVoidKeepsTheNumber) {
    // Sells one copy as part of a customer sale and returns the number its journal line got.
    // updateBookRecord writes that number into the note, so it can be read only after the call.
    auto sellInSale = [](long long sale) {
        ChangeNote note;
        note.kind = JournalKind::sale;
        note.quantity = 1;
        note.cents = 1250;
        note.sale = sale;
        updateBookRecord(
            "111",
            [](BookRecord& r, const StoredBook&) {
                std::snprintf(r.quantity, kFieldSize, "%ld", std::atol(r.quantity) - 1);
                return UpdateAction::write;
            },
            &note);
        return note.seq;
    };
    ASSERT_EQ(sell("111", 1), UpdateStatus::written);  // a line of no customer sale
    const long long first = sellInSale(kStartsCustomerSale);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(sellInSale(first), 3);
    long long seq = 0;
    ASSERT_TRUE(recordPayment(first, JournalPayment::cash, 2, 2500, &seq));
    EXPECT_EQ(seq, 4);
    ASSERT_EQ(voidJournalLine(3), "");
    std::vector<std::string> read;
    readJournal(
        [&](const JournalLine& l) {
            read.push_back(std::string(journalKindName(l.kind)) + " " + std::to_string(l.sale) +
                           " " + journalPaymentName(l.payment));
        },
        [&](long long, const char*) { read.push_back("bad"); });
    EXPECT_EQ(read, (std::vector<std::string>{"sale 0 ", "sale 2 ", "sale 2 ", "paid 2 cash",
                                              "void 2 "}));
}

TEST_F(JournalTest, AChangeRefusedOrFailedLeavesNoLine) {
    ASSERT_EQ(sell("111", 1), UpdateStatus::written);
    // One good sale comes first, so that there is a journal whose bytes can be compared after the
    // attempts that follow.
    const std::string before = fileBytes(kJournalName);
    EXPECT_EQ(sell("999", 1), UpdateStatus::unchanged);  // no such book
    putFile("333", "Cut 1.00\n");
    // The book's file is too short for a full record, and the callback answers keep, so there is
    // nothing to write or to put on record. No note is passed either.
    EXPECT_EQ(
        updateBookRecord("333", [](BookRecord&, const StoredBook&) { return UpdateAction::keep; }),
        UpdateStatus::unchanged);
    // A shop directory that is not writable: the book's new file can't be made.
    ASSERT_EQ(::chmod(".", 0555), 0);
    // Root may write in spite of the mode, and the sale would then succeed, so it is tried only
    // where the directory really refuses.
    if (::access(".", W_OK) != 0) {
        EXPECT_EQ(sell("111", 1), UpdateStatus::writeFailed);
    }
    // The mode goes back before the files are compared, so that later steps can change the
    // directory again.
    ASSERT_EQ(::chmod(".", 0755), 0);
    EXPECT_EQ(fileBytes(kJournalName), before);
    EXPECT_EQ(fileBytes("111"), "Sea|Birds 12.50 9 Lin|Ho Bay|Press\n");
}

// A line that did not reach the disk is no record: a sale refused as not recorded
// leaves none, so the takings count only the copies that left the shelf.
TEST_F(JournalTest, ASaleWhoseLineCannotBeSyncedIsRefusedAndLeavesNoLine) {
    ASSERT_EQ(sell("111", 1), UpdateStatus::written);
    const std::string before = fileBytes(kJournalName);
    failJournalSync = true;
    // The result is kept and the flag cleared before it is checked, so that a failed assertion
    // cannot leave the flag set.
    const UpdateStatus failed = sell("111", 1);
    failJournalSync = false;
    EXPECT_EQ(failed, UpdateStatus::writeFailed);
    // The line is appended before the sync can fail, so equal bytes mean it was taken off again.
    EXPECT_EQ(fileBytes(kJournalName), before);
    EXPECT_EQ(fileBytes("111"), "Sea|Birds 12.50 9 Lin|Ho Bay|Press\n");
    ASSERT_EQ(sell("111", 1), UpdateStatus::written);  // the cashier sells again
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "1 till-1 sale 111 1 1250 10>9 Sea|Birds",
                           "2 till-1 sale 111 1 1250 9>8 Sea|Birds",
                       }));
}

// Every change appends to the journal, so whoever may change a book may write it:
// the owner, and the group and others where they may write the shop directory,
// whatever the index allows (a sale never writes the index).
TEST_F(JournalTest, ANewJournalIsWritableByWhoeverMayChangeABook) {
    // Reading follows the index or the directory's write bits, and writing follows the directory.
    // Index 0640 in a 0700 directory gives 0640, while 0600 in a 0777 one gives 0666. The
    // set-group-ID bit of 02775 is not carried over, nor are the execute bits.
    const struct {
        mode_t index, directory, journal;
    } cases[] = {
        {0640, 0700, 0640},
        {0444, 0755, 0644},
        {0644, 02775, 0664},
        {0600, 0777, 0666},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " " + std::to_string(c.directory));
        ::unlink(kJournalName);
        ASSERT_EQ(::chmod("index.txt", c.index), 0);
        ASSERT_EQ(::chmod(".", c.directory), 0);
        EXPECT_EQ(sell("111", 1), UpdateStatus::written);
        // The last case opens the directory to everyone, so it is closed again once the sale is
        // done.
        ASSERT_EQ(::chmod(".", 0700), 0);
        struct stat st;
        ASSERT_EQ(::stat(kJournalName, &st), 0);
        // The mask removes the file type but keeps the special bits, so a set-group-ID bit on the
        // journal would fail the comparison.
        EXPECT_EQ(st.st_mode & 07777, c.journal);
    }
}

// The next number is one above the highest usable number found near the end, not one above the
// last line's. Text that is no journal line is passed over, but a journal with text and no usable
// number refuses the change, since numbering from 1 again could repeat a number.
TEST_F(JournalTest, TheNextNumberComesFromTheTail) {
    struct Case {
        const char* what;
        std::string journal;
        const char* next;  // the new line's first bytes, or nullptr for a refused sale
    };
    const std::string line5 = "5\t2026-12-25T14:03:09Z\tt\tsave\t111\t\t\t\t10\t10\tS\t\n";
    const Case cases[] = {
        {"an empty journal", "", "1\t"},
        {"after line 5", line5, "6\t"},
        {"after a hand-written note", line5 + "checked by Ann\n", "6\t"},
        {"after 10 KiB of notes", line5 + std::string(10 * 1024, 'n') + "\n", "6\t"},
        {"after a cut last line", line5 + "6\t2026-12-25T14:0", "\n7\t"},
        {"after a line end only", line5 + "\n", "6\t"},
        {"no line of the suite at all", "a note\nanother\n", nullptr},
        // Numbers edited by hand: a lower one, or one past what the next could
        // carry, is never gone on from.
        {"after a last line edited lower",
         line5 + "3\t2026-12-25T14:03:09Z\tt\tsave\t111\t\t\t\t10\t10\tS\t\n", "6\t"},
        {"after a last line edited past every number",
         line5 + "999999999999999999\t2026-12-25T14:03:09Z\tt\tsave\t111\t\t\t\t10\t10\tS\t\n",
         "6\t"},
        {"after only a number past every other",
         "999999999999999999\t2026-12-25T14:03:09Z\tt\tsave\t111\t\t\t\t10\t10\tS\t\n", nullptr},
        {"one long line with no end", std::string(200 * 1024, 'x'), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Journal and book are both put back for each case, so the stock does not run down and
        // each number comes from this case's text alone.
        putFile(kJournalName, c.journal);
        putFile("111", kBook);
        const UpdateStatus status = sell("111", 1);
        const std::string after = fileBytes(kJournalName);
        if (c.next == nullptr) {
            // A sale that cannot be numbered must leave no trace: neither the journal nor the book
            // may change.
            EXPECT_EQ(status, UpdateStatus::writeFailed);
            EXPECT_EQ(after, c.journal);
            EXPECT_EQ(fileBytes("111"), kBook);
        } else {
            EXPECT_EQ(status, UpdateStatus::written);
            // What was there must still be the start of the file. Notes and damaged lines are kept
            // as they are, and the new line only follows them.
            EXPECT_EQ(after.substr(0, c.journal.size()), c.journal);
            EXPECT_EQ(after.substr(c.journal.size(), std::strlen(c.next)), c.next);
        }
    }
}

TEST_F(JournalTest, AGigabyteWithoutALineEndIsRefusedWithoutReadingItWhole) {
    // Sparse: a gigabyte of zero bytes that costs no disk.
    int fd = ::open(kJournalName, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // The file reads as zero bytes with no line end among them, so a search backwards for the last
    // line would go through the whole gigabyte if nothing limited it.
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
    ::close(fd);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sell("111", 1), UpdateStatus::writeFailed);
    // The time limit stands in for a count of the bytes read.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(fileBytes("111"), kBook);
    struct stat st;
    ASSERT_EQ(::stat(kJournalName, &st), 0);
    EXPECT_EQ(st.st_size, off_t{1} << 30);
}

// A bad line costs only itself: the good lines around it still arrive with their figures.
TEST_F(JournalTest, TheReaderTellsEachLineThatIsNoJournalLineAndGoesOn) {
    const std::string line1 =
        "1\t2026-12-25T14:03:09Z\tt\tsale\t111\t1\t12.50\t12.50\t10\t9\tS\t\n";
    const std::string line2 = "2\t2026-12-25T14:04:09Z\tt\tsale\t111\t1\t12.50\t12.50\t9\t8\tS\t\n";
    putFile(kJournalName, "note by hand\n" + line1 + std::string(3 * 1024 * 1024, 'x') + "\n" +
                              line2 + "3\t2026-12-25T14");
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "bad 1: fewer than 12 fields",
                           "1 t sale 111 1 1250 10>9 S",
                           "bad 3: longer than 4096 bytes",
                           "2 t sale 111 1 1250 9>8 S",
                           "bad 5: no line end at the end of the journal",
                       }));
}

// Plants something else under the journal's name and tries a sale, a save, a removal and a void.
// Each must fail, and neither the shop's files nor the file outside may change, so a link cannot
// lead the store to write elsewhere.
TEST_F(JournalTest, AJournalThatIsNotAPlainFileOfTheShopFailsTheChange) {
    ASSERT_EQ(::mkdir((parent() + "/outside").c_str(), 0755), 0);
    const std::string victim = parent() + "/outside/victim";
    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    // A hard link is a plain file by its type, and only its second name outside the shop sets it
    // apart. The dangling link is there because opening it with leave to create would make the
    // file it points to.
    const Case cases[] = {
        {"a symbolic link to a file outside",
         [&] {
             putFile(victim, "");
             ASSERT_EQ(::symlink(victim.c_str(), kJournalName), 0);
         }},
        {"a dangling symbolic link",
         [&] { ASSERT_EQ(::symlink(victim.c_str(), kJournalName), 0); }},
        {"a FIFO", [] { ASSERT_EQ(::mkfifo(kJournalName, 0644), 0); }},
        {"a directory", [] { ASSERT_EQ(::mkdir(kJournalName, 0755), 0); }},
        {"a hard link to a file outside",
         [&] {
             putFile(victim, "");
             ASSERT_EQ(::link(victim.c_str(), kJournalName), 0);
         }},
        {"a file that can't be written",
         [] {
             putFile(kJournalName, "");
             ::chmod(kJournalName, 0444);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all takes away a link itself and not what it points to, and it also clears the
        // directory case. The file outside is removed next, or the dangling link would find the
        // one made by the case before.
        std::filesystem::remove_all(kJournalName);
        std::filesystem::remove(victim);
        putFile("111", kBook);
        c.plant();
        // Taken after planting, so that the file the case itself puts there is not counted as a
        // change.
        const auto outside = snapshot(parent() + "/outside");
        if (std::string(c.what) == "a file that can't be written" &&
            ::access(kJournalName, W_OK) == 0)
            continue;  // root writes it anyway
        // Opening a FIFO that has no process at its other end can wait without limit, so the
        // refusals must also come quickly.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(sell("111", 1), UpdateStatus::writeFailed);
        const char* typed[kTypedBookFields] = {"", "13.00", "", "", ""};
        EXPECT_STREQ(saveStatusText(saveTypedBook("111", typed)), "Not saved: write failed");
        EXPECT_EQ(removeBook("111"), RemoveStatus::failed);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        // The change is given up as a whole: the book keeps its bytes and the removal leaves the
        // index listing it.
        EXPECT_EQ(fileBytes("111"), kBook);
        EXPECT_EQ(fileBytes("index.txt"), "111 ");
        EXPECT_EQ(snapshot(parent() + "/outside"), outside);
        EXPECT_NE(voidJournalLine(1), "");
    }
}

// The first change, made by root, leaves a journal that the shop's own user can
// go on appending to: it takes the index's owner, group and mode.
TEST_F(JournalTest, ANewJournalBelongsToTheShopNotToItsFirstWriter) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to write as another user's shop";
    // The index is given an owner and group that differ from the root user who makes the first
    // sale, so the checks below can tell the two apart.
    ASSERT_EQ(::chown("index.txt", 65534, 65534), 0);
    ASSERT_EQ(::chmod("index.txt", 0640), 0);
    ASSERT_EQ(sell("111", 1), UpdateStatus::written);
    struct stat st;
    ASSERT_EQ(::stat(kJournalName, &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Two lines are voided after the price has changed and more copies have gone, to show that a void
// adds to today's stock and does not put back the stock of that day. A void is itself no sale, so
// it cannot be voided.
TEST_F(JournalTest, VoidGivesTheCopiesBackOnceAndOnlyForASaleOrReturn) {
    ASSERT_EQ(sell("111", 3), UpdateStatus::written);   // line 1: 10 -> 7
    ASSERT_EQ(sell("111", -1), UpdateStatus::written);  // line 2: 7 -> 8
    const char* typed[kTypedBookFields] = {"", "13.00", "", "", ""};
    ASSERT_STREQ(saveStatusText(saveTypedBook("111", typed)), "File saved!");  // line 3
    ASSERT_EQ(sell("111", 2), UpdateStatus::written);                          // line 4: 8 -> 6

    // Voided from another till: the void is the drawer's of the sale.
    ::setenv("TAVORA_TILL", "office", 1);
    long long voidSeq = 0;
    // Empty text means the void was done; otherwise the text is the reason. The number of the
    // void's own line comes back through the pointer.
    EXPECT_EQ(voidJournalLine(1, &voidSeq), "");
    EXPECT_EQ(voidSeq, 5);
    EXPECT_EQ(voidJournalLine(2, &voidSeq), "");
    EXPECT_EQ(voidSeq, 6);
    struct Refused {
        long long seq;
        const char* why;
    };
    const Refused refused[] = {
        {1, "journal line 1 is already void"},
        {2, "journal line 2 is already void"},
        {3, "journal line 3 is a save, not a sale or return"},
        {5, "journal line 5 is a void, not a sale or return"},
        {99, "journal line 99 does not exist"},
    };
    for (const Refused& r : refused) EXPECT_EQ(voidJournalLine(r.seq), r.why);
    // 6 now, plus the 3 of the sale, less the 1 of the return; the amounts are
    // those taken and paid back, at the price of the day.
    EXPECT_EQ(fileBytes("111"), "Sea|Birds 13.00 8 Lin|Ho Bay|Press\n");
    const std::vector<std::string> read = lines();
    ASSERT_EQ(read.size(), 6u);
    // Though the void was made at "office", its line names till-1, where the money was taken. The
    // amount is 3 times the old 12.50, or 3750 cents, while the book now costs 13.00. Voiding the
    // return turns the signs round: one copy leaves the shelf again and 1250 cents count as taken.
    EXPECT_EQ(read[4], "5 till-1 void 111 -3 -3750 6>9 Sea|Birds ref 1");
    EXPECT_EQ(read[5], "6 till-1 void 111 1 1250 9>8 Sea|Birds ref 2");
}

// A number that several lines carry (a journal edited by hand) names no one line,
// and a void takes back only the line whose content it matches.
TEST_F(JournalTest, VoidFindsTheLineByNumberAndContent) {
    ASSERT_EQ(sell("111", 3), UpdateStatus::written);  // line 1: 10 -> 7
    ASSERT_EQ(sell("111", 2), UpdateStatus::written);  // line 2: 7 -> 5
    // Kept so that the odd line can be added after the two real ones.
    const std::string journal = fileBytes(kJournalName);
    // A void of another line 1 (3 copies of 222), left by an edit: it takes back
    // nothing of this line 1.
    putFile(kJournalName,
            journal + "3\t2026-12-25T14:03:09Z\tt\tvoid\t222\t-3\t12.50\t-37.50\t1\t4\tS\t1\n");
    EXPECT_EQ(voidJournalLine(1), "");
    EXPECT_EQ(fileBytes("111"), "Sea|Birds 12.50 8 Lin|Ho Bay|Press\n");
    EXPECT_EQ(voidJournalLine(1), "journal line 1 is already void");
    // Line 2 carried twice: no void chooses between them.
    putFile(kJournalName,
            fileBytes(kJournalName) +
                "2\t2026-12-25T14:03:09Z\tt\tsale\t111\t1\t12.50\t12.50\t8\t7\tS\t\n");
    // Both lines are sales of 111, of 2 copies and of 1, so picking either could give back the
    // wrong number of copies.
    EXPECT_EQ(voidJournalLine(2),
              "journal line 2 is not one line: 2 lines carry that number (edited by hand); "
              "check names them");
}

// The void reads the journal before it takes the shop lock and under it only the
// lines appended since: whatever happened to the journal while it waited for the
// lock, it takes back the line on record when it has the lock, once.
TEST_F(JournalTest, VoidTakesBackTheLineOnRecordWhenItHasTheLock) {
    const std::string line3Void =
        "3\t2026-12-25T14:03:09Z\ttill-1\tvoid\t111\t-2\t12.50\t-25.00\t5\t7\tSea|Birds\t2\n";
    struct Case {
        const char* what;
        // Runs while the void is waiting for the lock. It changes the journal and the book
        // together, so that the two agree when the void goes on.
        std::function<void(const std::string& journal)> meanwhile;  // given lines 1 and 2
        const char* answer;
        const char* book;  // afterwards
    };
    const Case cases[] = {
        {"line 2 cut back off, as a change that failed takes its line back",
         [](const std::string& journal) {
             putFile(kJournalName, journal.substr(0, journal.find('\n') + 1));
             putFile("111", "Sea|Birds 12.50 7 Lin|Ho Bay|Press\n");
         },
         "journal line 2 does not exist", "Sea|Birds 12.50 7 Lin|Ho Bay|Press\n"},
        {"line 2 voided by another till",
         [&](const std::string& journal) {
             putFile(kJournalName, journal + line3Void);
             putFile("111", "Sea|Birds 12.50 7 Lin|Ho Bay|Press\n");
         },
         "journal line 2 is already void", "Sea|Birds 12.50 7 Lin|Ho Bay|Press\n"},
        {"the journal replaced by one whose line 2 sold one copy",
         [](const std::string& journal) {
             const size_t second = journal.find('\n') + 1;
             std::string other = journal;
             const size_t copies = other.find("\t2\t", second);
             other.replace(copies, 3, "\t1\t");
             const size_t amount = other.find("25.00", second);
             other.replace(amount, 5, "12.50");
             const size_t stock = other.find("\t7\t5\t", second);
             other.replace(stock, 5, "\t7\t6\t");
             putFile("replaced", other);
             // The rename puts a different file under the name, so a void that went on with the
             // file it had read earlier would give back 2 copies. The right answer is the 1 copy
             // now on record, taking 6 to 7.
             ASSERT_EQ(::rename("replaced", kJournalName), 0);
             putFile("111", "Sea|Birds 12.50 6 Lin|Ho Bay|Press\n");
         },
         "", "Sea|Birds 12.50 7 Lin|Ho Bay|Press\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(kJournalName);
        putFile("111", kBook);
        ASSERT_EQ(sell("111", 3), UpdateStatus::written);  // line 1: 10 -> 7
        ASSERT_EQ(sell("111", 2), UpdateStatus::written);  // line 2: 7 -> 5
        const std::string journal = fileBytes(kJournalName);
        // The void starts while the lock is held elsewhere, the case's change is made, and only
        // then can the void go on. The book is checked as well as the answer, since a wrong void
        // could give the right text and still move stock.
        EXPECT_EQ(
            answerWhileLocked([] { return voidJournalLine(2); }, [&] { c.meanwhile(journal); }),
            c.answer);
        EXPECT_EQ(fileBytes("111"), c.book);
    }
}

TEST_F(JournalTest, VoidOfABookNoLongerInTheShopIsRefused) {
    ASSERT_EQ(sell("111", 1), UpdateStatus::written);
    ASSERT_EQ(removeBook("111"), RemoveStatus::removed);
    // The sale is on record and not void, but there is no stock left to put the copy back into,
    // and the void does not create the book again.
    EXPECT_EQ(voidJournalLine(1), "111 is no longer in the shop");
    // Only the sale and the removal are there; the refused void added no line.
    EXPECT_EQ(lines().size(), 2u);
}

TEST_F(JournalTest, AnImportPutsEveryBookItWritesOnRecord) {
    // The third row repeats the first, so by its turn 111 already has those values. The last one
    // names a new book but gives none of its other fields.
    std::vector<TypedBook> books = {
        {"111", {"", "12.50", "4", "", ""}},                     // changed
        {"222", {"Tide", "3.00", "5", "Ann Ong", "Bay Press"}},  // created
        {"111", {"", "12.50", "4", "", ""}},                     // unchanged: no line
        {"333", {"Cut", "", "", "", ""}},                        // refused: no line
    };
    std::vector<SaveResult> results(books.size());
    // One call may take fewer rows than it is offered and returns how many it took, so the loop
    // goes on from there and writes the results at the same places.
    size_t done = 0;
    while (done < books.size())
        done += saveTypedBooks(books.data() + done, books.size() - done, true, 10000,
                               results.data() + done);
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "1 till-1 import 111 0 0 10>4 Sea|Birds",
                           "2 till-1 import 222 0 0 >5 Tide",
                       }));
}

// A till sells while an import's group waits for the shop lock: a row that then
// leaves the book as the sale left it changes nothing, and is neither put on
// record nor counted as a change.
TEST_F(JournalTest, AnImportRowLeftUnchangedByASaleMeanwhileIsNoChange) {
    // A child process plays the till. The pipe must exist before the fork, so that both sides hold
    // it and the child can say when it has the lock.
    int locked[2];
    ASSERT_EQ(::pipe(locked), 0);
    const pid_t till = ::fork();
    ASSERT_GE(till, 0);
    if (till == 0) {
        ShopLock lock;
        // The answer is sent either way, so that a lock not gained fails the test at once and does
        // not leave the parent waiting.
        const char ready = lock.held() ? 'y' : 'n';
        if (::write(locked[1], &ready, 1) != 1) ::_exit(2);
        // The import reads the book and writes its file aside meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::_exit(sell("111", 1) == UpdateStatus::written ? 0 : 1);  // 10 -> 9
    }
    char ready = 0;
    // Waits until the child holds the lock. An import started earlier could be finished before the
    // sale, and the case would not arise.
    ASSERT_EQ(::read(locked[0], &ready, 1), 1);
    ASSERT_EQ(ready, 'y');
    // The book has 10 copies when the import first reads it, so 9 looks like a change. The sale
    // then makes it 9, and the row has nothing left to do once the import gets the lock.
    std::vector<TypedBook> books = {{"111", {"", "12.50", "9", "", ""}}};
    std::vector<SaveResult> results(1);
    ASSERT_EQ(saveTypedBooks(books.data(), 1, true, 10000, results.data()), 1u);
    int status = 0;
    ASSERT_EQ(::waitpid(till, &status, 0), till);
    // The child reports its sale by its exit status, since a failed assertion there would not
    // reach this process.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(locked[0]);
    ::close(locked[1]);
    EXPECT_EQ(results[0].outcome, SaveOutcome::unchanged);
    // Only the till's sale is on record. An import line here would read 9>9 and claim a change
    // that nobody made.
    EXPECT_EQ(lines(), (std::vector<std::string>{"1 till-1 sale 111 1 1250 10>9 Sea|Birds"}));
    EXPECT_EQ(fileBytes("111"), "Sea|Birds 12.50 9 Lin|Ho Bay|Press\n");
}

}  // namespace

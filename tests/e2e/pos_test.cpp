// tavora in a real window: verifying books, sales written to the book file, and the
// refusals that write nothing, read back from the shop and from the lists' pixels.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "programs_support.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

const char* const kSeaBirds = "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n";

std::string book(const std::string& price, const std::string& stock) {
    return "Sea|Birds " + price + " " + stock + " Lin|Ho Bay|Press\n";
}

class SaleScreen : public ::testing::Test {
protected:
    void start() {
        app_ = std::make_unique<App>(kTavora, shop_.path());
        ASSERT_TRUE(app_->waitForWindow()) << app_->errorOutput();
    }
    // One sale: item ID, quantity, Total; returns the window afterwards.
    Snapshot sell(const std::string& itemId, const std::string& quantity) {
        fill(*app_, sale::itemId, itemId);
        fill(*app_, sale::quantity, quantity);
        EXPECT_TRUE(pressButton(*app_, sale::total));
        return app_->snapshot();
    }
    Snapshot verify(const std::string& itemId) {
        fill(*app_, sale::itemId, itemId);
        EXPECT_TRUE(pressButton(*app_, sale::verify));
        return app_->snapshot();
    }

    ShopDir shop_;
    std::unique_ptr<App> app_;
};

TEST_F(SaleScreen, VerifyShowsTheBookAndEachTotalLowersTheStock) {
    ReferenceTexts texts({"Sea Birds", "12.50", "10", "7.", "4.", "37.50"});
    shop_.put("111", kSeaBirds);
    start();

    Snapshot s = verify("111");
    EXPECT_TRUE(texts.shows(s, sale::name, "Sea Birds"));
    EXPECT_TRUE(texts.shows(s, sale::price, "12.50"));
    EXPECT_TRUE(texts.shows(s, sale::stock, "10"));
    EXPECT_EQ(shop_.read("111"), kSeaBirds);

    s = sell("111", "3");
    EXPECT_EQ(shop_.read("111"), book("12.50", "7."));
    EXPECT_TRUE(texts.shows(s, sale::amount, "37.50"));
    EXPECT_TRUE(texts.shows(s, sale::stock, "7."));
    EXPECT_TRUE(texts.shows(s, sale::name, "Sea Birds"));

    s = sell("111", "3");
    EXPECT_EQ(shop_.read("111"), book("12.50", "4."));
    EXPECT_TRUE(texts.shows(s, sale::amount, "37.50"));
    EXPECT_TRUE(texts.shows(s, sale::stock, "4."));
}

struct SaleCase {
    const char* price;
    const char* stock;
    const char* quantity;
    const char* newStock;  // as written to the file
    const char* total;     // as the total list shows it
};

// The amount to the cent from the price text, never in an exponent form; the stock
// written whole, exactly, also from 10000 up, where four digits would round it.
const SaleCase kSales[] = {
    {"12.50", "10", "3", "7.", "37.50"},
    {"12.50", "10", "-2", "12.", "-25.00"},  // a return
    {"12.50", "10", "12", "-2.", "150.00"},  // more than the stock
    {"19.99", "10", "7", "3.", "139.93"},
    {"45", "400", "300", "100.", "13500.00"},
    {"0.1", "10", "3", "7.", "0.30"},
    {"0.005", "10", "1", "9.", "0.01"},
    {"100", "10", "100", "-90.", "10000.00"},
    {"2", "1240", "6", "1234", "12.00"},
    {"2", "10005", "5", "10000", "10.00"},
    {"2", "20000", "7654", "12346", "15308.00"},
    {"2", "-9000", "2000", "-11000", "4000.00"},
    {"1", "10", "99999", "-99989", "99999.00"},  // the largest quantity
};

TEST_F(SaleScreen, TotalShowsTheAmountAndWritesTheNewStockExactly) {
    std::vector<std::string> totals;
    for (const SaleCase& c : kSales) totals.push_back(c.total);
    ReferenceTexts texts(totals);
    for (size_t i = 0; i < std::size(kSales); ++i)
        shop_.put("b" + std::to_string(i), book(kSales[i].price, kSales[i].stock));
    start();

    for (size_t i = 0; i < std::size(kSales); ++i) {
        const SaleCase& c = kSales[i];
        SCOPED_TRACE(std::string("price ") + c.price + ", stock " + c.stock + ", quantity \"" +
                     c.quantity + "\"");
        Snapshot s = sell("b" + std::to_string(i), c.quantity);
        EXPECT_EQ(shop_.read("b" + std::to_string(i)), book(c.price, c.newStock));
        EXPECT_TRUE(texts.shows(s, sale::amount, c.total));
    }
}

struct RefusedCase {
    const char* price;
    const char* quantity;
    const char* shown;
};

const RefusedCase kRefused[] = {
    {"12.50", "", "Quantity not valid"},  // once sold as 0 copies
    {"12.50", "abc", "Quantity not valid"},
    {"12.50", "2.5", "Quantity not valid"},  // once sold as 2
    {"12.50", "1e3", "Quantity not valid"},  // once sold as 1000
    {"12.50", "2x", "Quantity not valid"},
    {"12.50", "0", "Quantity not valid"},
    {"12.50", "100000", "Quantity not valid"},
    {"12,50", "1", "Price not valid"},  // a decimal comma would sell at 12
    {"inf", "1", "Price not valid"},
    {"nan", "1", "Price not valid"},
    {"1e400", "1", "Total too large"},
    {"92233720368547758.07", "2", "Total too large"},  // cents beyond 64 bits
};

TEST_F(SaleScreen, QuantityOrPriceNotValidOrTotalTooLargeWritesNothing) {
    ReferenceTexts texts(
        {"Quantity not valid", "Price not valid", "Total too large", "Sea Birds", "10"});
    for (size_t i = 0; i < std::size(kRefused); ++i)
        shop_.put("b" + std::to_string(i), book(kRefused[i].price, "10"));
    auto before = shopContents(shop_);
    start();

    for (size_t i = 0; i < std::size(kRefused); ++i) {
        const RefusedCase& c = kRefused[i];
        SCOPED_TRACE(std::string("price ") + c.price + ", quantity " + c.quantity);
        Snapshot s = sell("b" + std::to_string(i), c.quantity);
        EXPECT_TRUE(texts.shows(s, sale::amount, c.shown));
        // The book refused, as its file still holds it.
        EXPECT_TRUE(texts.shows(s, sale::name, "Sea Birds"));
        EXPECT_TRUE(texts.shows(s, sale::stock, "10"));
    }
    EXPECT_EQ(shopContents(shop_), before);
}

// Item IDs that name no book: no file, a file without a token, a name the store
// refuses although a file of that name holds a record.
struct UnknownCase {
    const char* itemId;
    const char* setUp;  // what the file of that name holds, if made
};

const UnknownCase kUnknown[] = {
    {"999", nullptr},
    {"", nullptr},
    {"blank", " \n\t\n"},
    {"index.txt", nullptr},  // the shop's index, holding "111 222 "
    {"sub/111", "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n"},
    {".hidden", "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n"},
    {"1 11", "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n"},
    {"12345678901234567890123456789012345678901234567890",  // 50 characters
     "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n"},
};

TEST_F(SaleScreen, ItemIdThatNamesNoBookShowsBookNotFoundAndChangesNothing) {
    ReferenceTexts texts({"Book not found"});
    shop_.put("111", kSeaBirds);
    shop_.put("index.txt", "111 222 ");
    fs::create_directory(shop_.file("sub"));
    for (const UnknownCase& c : kUnknown)
        if (c.setUp) shop_.put(c.itemId, c.setUp);
    auto before = shopContents(shop_);
    std::string subBook = shop_.read("sub/111");
    start();

    for (const UnknownCase& c : kUnknown) {
        SCOPED_TRACE(std::string("item ID \"") + c.itemId + "\"");
        verify("111");  // a book on the screen first, which must not stay there
        Snapshot s = verify(c.itemId);
        EXPECT_TRUE(texts.shows(s, sale::name, "Book not found"));
        EXPECT_TRUE(showsEmptyLine(s, sale::price));
        EXPECT_TRUE(showsEmptyLine(s, sale::stock));

        s = sell(c.itemId, "3");
        EXPECT_TRUE(texts.shows(s, sale::amount, "Book not found"));
    }
    EXPECT_EQ(shopContents(shop_), before);
    EXPECT_EQ(shop_.read("sub/111"), subBook);
}

TEST_F(SaleScreen, FailedWriteShowsSaleNotRecordedAndKeepsTheStock) {
    ReferenceTexts texts({"Sale not recorded", "10"});
    shop_.put("111", kSeaBirds);
    // The book's line is written to a temporary file first; a directory in its
    // place makes the write fail, also for root.
    fs::create_directory(shop_.file(".111.tmp"));
    start();

    Snapshot s = sell("111", "3");
    EXPECT_TRUE(texts.shows(s, sale::amount, "Sale not recorded"));
    EXPECT_TRUE(texts.shows(s, sale::stock, "10"));
    EXPECT_EQ(shop_.read("111"), kSeaBirds);
}

TEST_F(SaleScreen, TotalWithoutVerifyShowsTheBookItSold) {
    ReferenceTexts texts({"37.50", "Sea Birds", "12.50", "7."});
    shop_.put("111", kSeaBirds);
    start();

    Snapshot s = sell("111", "3");
    EXPECT_EQ(shop_.read("111"), book("12.50", "7."));
    EXPECT_TRUE(texts.shows(s, sale::amount, "37.50"));
    EXPECT_TRUE(texts.shows(s, sale::name, "Sea Birds"));
    EXPECT_TRUE(texts.shows(s, sale::price, "12.50"));
    EXPECT_TRUE(texts.shows(s, sale::stock, "7."));
}

// Each action shows the book it read in all three lists, so no name, price, stock
// or total of one book stays beside another.
TEST_F(SaleScreen, ListsShowOnlyTheBookOfTheLastAction) {
    ReferenceTexts texts({"Tide", "2.00", "4.", "2.00", "5", "Book not found"});
    shop_.put("111", kSeaBirds);
    shop_.put("222", "Tide 2.00 5 Ann|Ong Sea|Press\n");
    start();

    // Verify A, then Total B: B sold, and B alone on the screen.
    verify("111");
    Snapshot s = sell("222", "1");
    EXPECT_EQ(shop_.read("222"), "Tide 2.00 4. Ann|Ong Sea|Press\n");
    EXPECT_EQ(shop_.read("111"), kSeaBirds);
    EXPECT_TRUE(texts.shows(s, sale::name, "Tide"));
    EXPECT_TRUE(texts.shows(s, sale::price, "2.00"));
    EXPECT_TRUE(texts.shows(s, sale::stock, "4."));
    EXPECT_TRUE(texts.shows(s, sale::amount, "2.00"));

    // A sale, then Verify of another book: no total beside it.
    shop_.put("333", "Tide 2.00 5 Ann|Ong Sea|Press\n");
    s = verify("333");
    EXPECT_TRUE(texts.shows(s, sale::name, "Tide"));
    EXPECT_TRUE(texts.shows(s, sale::stock, "5"));
    EXPECT_TRUE(showsNoLines(s, sale::amount));

    // Verify A, then Total of an item that names no book: nothing of A left.
    verify("111");
    s = sell("999", "1");
    EXPECT_TRUE(texts.shows(s, sale::amount, "Book not found"));
    EXPECT_TRUE(texts.shows(s, sale::name, "Book not found"));
    EXPECT_TRUE(showsEmptyLine(s, sale::price));
    EXPECT_TRUE(showsEmptyLine(s, sale::stock));
    EXPECT_FALSE(shop_.exists("999"));
}

}  // namespace

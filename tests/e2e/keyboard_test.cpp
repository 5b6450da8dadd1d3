// The keyboard in real windows: a barcode scanner's run over two tills on one shop,
// Tab through each screen's boxes, control keys that never land in a box, and a File
// menu closed by a click on Total that lets that click's spot act again.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "programs_support.h"

namespace {

using namespace e2e;

std::string book(const std::string& name, const std::string& stock) {
    return name + " 12.50 " + stock + " Lin|Ho Bay|Press\n";
}

// Both tills open their windows in the same place; the one raised last takes the
// pointer. Keys go to the window an input is sent to, whichever is on top.
class Till : public ::testing::Test {
protected:
    std::unique_ptr<App> open() {
        auto app = std::make_unique<App>(kTavora, shop_.path());
        EXPECT_TRUE(app->waitForWindow()) << app->errorOutput();
        return app;
    }
    static void front(App& till) {
        till.raise();
        EXPECT_TRUE(sync(till, sale::verify, sale::kIdleX, sale::kIdleY));
    }
    static void clickInto(App& app, const TextBox& box) { app.click(box.xmax - 5, box.ymin + 13); }

    ShopDir shop_;
};

// A scanner types the code's digits 5 ms apart and then Enter; the cashier types the
// quantity and Enter, or only Enter to sell the last quantity again. Nothing waits for
// the till between sales.
TEST_F(Till, ScannerRunOverFiveBooksOnTwoTillsLeavesEveryStockExact) {
    const std::vector<std::string> isbns = {"9789670000011", "9789670000028", "9789670000035",
                                            "9789670000042", "9789670000059"};
    std::map<std::string, int> stock;
    for (const std::string& isbn : isbns) {
        shop_.put(isbn, book("B" + isbn.substr(12), "50"));
        stock[isbn] = 50;
    }
    shop_.put("index.txt", "");
    std::unique_ptr<App> a = open(), b = open();
    front(*a);
    clickInto(*a, sale::itemId);  // the only click: the keys do the rest
    front(*b);
    clickInto(*b, sale::itemId);

    struct Sale {
        App* till;
        int book;
        const char* quantity;  // typed before Enter; "" keeps the last one
        int sold;              // what the step takes off the stock
    };
    const Sale run[] = {
        {a.get(), 0, "2", 2},   {b.get(), 1, "1", 1},   {a.get(), 2, "3", 3},
        {b.get(), 3, "", 1},     // the quantity of B's last sale, one Enter away
        {a.get(), 4, "-1", -1},  // a return
        {a.get(), 0, "", -1},   {b.get(), 0, "12", 12}, {a.get(), 1, "5", 5},
        {b.get(), 2, "2", 2},   {b.get(), 4, "7", 7},   {a.get(), 3, "4", 4},
    };
    for (const Sale& s : run) {
        s.till->type(isbns[static_cast<size_t>(s.book)] + "\n");
        s.till->type(std::string(s.quantity) + "\n");
        stock[isbns[static_cast<size_t>(s.book)]] -= s.sold;
    }
    // A scanner that sends a second Enter only verifies again, and the next scan then
    // lands in Quantity, where thirteen digits are no quantity: nothing is sold, and the
    // scan after it goes to Item ID again.
    a->type("\n");
    a->type(isbns[1] + "\n");
    a->type(isbns[1] + "\n");
    a->type("1\n");
    stock[isbns[1]] -= 1;

    for (const std::string& isbn : isbns) {
        const std::string want = book("B" + isbn.substr(12), std::to_string(stock[isbn]) + ".");
        EXPECT_TRUE(waitUntil([&] { return shop_.read(isbn) == want; }, 10s))
            << isbn << " holds " << shop_.read(isbn) << " instead of " << want;
    }
    // Nothing else was written: no book file for a scan that went astray.
    EXPECT_EQ(shop_.list().size(),
              isbns.size() + 3);  // the books, the index, the lock, the journal
    EXPECT_EQ(shop_.read("index.txt"), "");
}

// A scanner set to send Tab after the code moves on to Quantity; Escape, Delete and
// other control keys typed into a box put nothing into it.
TEST_F(Till, TabEscapeAndDeleteTypedIntoABoxChangeNothing) {
    ReferenceTexts texts({"Sea Birds", "12.50"});
    shop_.put("111", book("Sea|Birds", "10"));
    shop_.put("222", book("Tide", "10"));
    std::unique_ptr<App> till = open();
    clickInto(*till, sale::itemId);

    till->type("111");
    till->key("Escape Delete ctrl+a ctrl+b Escape");
    till->key("Return");  // Verify: the box still reads 111
    ASSERT_TRUE(waitUntil([&] { return texts.shows(till->snapshot(), sale::name, "Sea Birds"); }));
    till->type("1");
    till->key("Delete Escape Return");
    EXPECT_TRUE(waitUntil([&] { return shop_.read("111") == book("Sea|Birds", "9."); }));

    till->type("222\t");  // Tab: on to Quantity, its "1" selected
    till->type("2\n");
    EXPECT_TRUE(waitUntil([&] { return shop_.read("222") == book("Tide", "8."); }));
    EXPECT_EQ(shop_.read("111"), book("Sea|Birds", "9."));
}

TEST_F(Till, TabWalksItemIdAndQuantityWithTheirTextsSelected) {
    shop_.put("111", book("Sea|Birds", "10"));
    shop_.put("222", book("Tide", "10"));
    std::unique_ptr<App> till = open();
    clickInto(*till, sale::itemId);
    till->type("111");
    till->key("Tab");
    till->type("2");
    till->key("Tab");   // wraps to Item ID, "111" selected
    till->type("222");  // replaces it
    till->key("Tab");   // Quantity, "2" selected
    till->type("3");
    ASSERT_TRUE(pressButton(*till, sale::total));
    EXPECT_TRUE(waitUntil([&] { return shop_.read("222") == book("Tide", "7."); }));
    EXPECT_EQ(shop_.read("111"), book("Sea|Birds", "10"));
}

TEST(SearchKeys, TabAndShiftTabWalkTheBoxesAndEnterRunsThatBoxsSearch) {
    ReferenceTexts texts({"111", "222"});
    ShopDir shop;
    shop.put("index.txt", "111 222 ");
    shop.put("111", "Tide 3.00 5 Ann|Ong Sea|House\n");
    shop.put("222", "Sea|Birds 12.50 7. Lin|Ho Bay|Press\n");
    App app(kTavoraSearch, shop.path());
    ASSERT_TRUE(app.waitForWindow()) << app.errorOutput();
    app.click(search::isbn.xmax - 5, search::isbn.ymin + 13);
    app.key("Tab Tab Tab");  // ISBN, Book name, Author, Publisher
    app.type("Bay Press\n");
    EXPECT_TRUE(waitUntil([&] { return texts.shows(app.snapshot(), search::isbnList, "222"); }));
    app.key("Tab");  // wraps to ISBN
    app.type("111\n");
    EXPECT_TRUE(waitUntil([&] { return texts.shows(app.snapshot(), search::isbnList, "111"); }));
    app.key("Tab Tab");  // Author
    app.type("Lin Ho\n");
    EXPECT_TRUE(waitUntil([&] { return texts.shows(app.snapshot(), search::isbnList, "222"); }));
    app.key("shift+Tab");  // back to Book name (forward it would be Publisher)
    app.type("Tide\n");
    EXPECT_TRUE(waitUntil([&] { return texts.shows(app.snapshot(), search::isbnList, "111"); }));
}

// Tab and Enter both move on through the six boxes; only the button saves.
TEST(UpdateKeys, TabAndEnterWalkTheBoxesInOrderAndOnlyTheButtonSaves) {
    ShopDir shop;
    App app(kTavoraUpdate, shop.path());
    ASSERT_TRUE(app.waitForWindow()) << app.errorOutput();
    app.click(update::isbn.xmax - 5, update::isbn.ymin + 13);
    app.type("555\tNew Book\n2.50\t5\nAnn Ong\tSea Press\n");
    app.type("556");  // back at ISBN after Publisher, "555" selected and replaced
    ASSERT_TRUE(sync(app, update::save, update::kIdleX, update::kIdleY));
    EXPECT_FALSE(shop.exists("555"));
    EXPECT_FALSE(shop.exists("556"));  // no Enter saved anything
    ASSERT_TRUE(pressButton(app, update::save));
    EXPECT_TRUE(waitUntil([&] {
        return shop.read("556") == "New|Book 2.50 5 Ann|Ong Sea|Press\n";
    })) << shop.read("556");
    EXPECT_EQ(shop.read("index.txt"), "556 ");
}

// A click on Total closes the File menu (GLUT takes that click); a second click on the
// same spot, without a move between, then presses Total, not File again.
TEST_F(Till, FileMenuClosedByAClickOnTotalLetsTheNextClickThereSell) {
    shop_.put("111", book("Sea|Birds", "10"));
    std::unique_ptr<App> till = open();
    fill(*till, sale::itemId, "111");
    fill(*till, sale::quantity, "1");

    ASSERT_TRUE(till->openMenu(App::kFileX));
    till->click(sale::total.cx(), sale::total.cy());
    ASSERT_TRUE(waitUntil([&] { return !till->menuShown(); }));
    EXPECT_EQ(shop_.read("111"), book("Sea|Birds", "10"));  // the closing click sold nothing

    till->press();  // where the pointer already is
    till->release();
    EXPECT_TRUE(waitUntil([&] { return shop_.read("111") == book("Sea|Birds", "9."); }));
    EXPECT_TRUE(sync(*till, sale::verify, sale::kIdleX, sale::kIdleY));
    EXPECT_FALSE(till->menuShown());
    EXPECT_TRUE(till->running());
    EXPECT_EQ(shop_.read("111"), book("Sea|Birds", "9."));  // once
}

}  // namespace

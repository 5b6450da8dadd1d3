// An import and a real tavora window selling the same book at once: the import
// changes the book's price again and again while the till sells, and no sale is
// lost; and two tills whose takings the shop tool reports as they showed them
// (label "e2e": under Xvfb, driven with xdotool).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "child_wait.h"
#include "programs_support.h"

namespace {

using namespace e2e;

TEST(ImportBesideATill, SalesDuringAnImportAreAllCounted) {
    constexpr int kStock = 1000, kSales = 25, kRows = 4000;
    ShopDir shop;
    shop.put("111", "Sea|Birds 12.50 1000 Lin|Ho Bay|Press\n");
    // Every click is a sale of its own, however close to the last.
    shop.put(".tavora-settings", "double-click-ms = 0\n");
    shop.put("index.txt", "111 ");
    std::string csv = "isbn,name,price,quantity,author,publisher\n";
    std::string lastPrice;
    for (int i = 0; i < kRows; ++i) {
        if (i % 50 == 0) {
            // The same book, its price changed and its stock kept (an empty cell).
            lastPrice = std::to_string(20 + i / 50) + ".00";
            csv += "111,," + lastPrice + ",,,\n";
        }
        csv += std::to_string(500000 + i) + ",Book " + std::to_string(i) + ",1.00,1,A,B\n";
    }
    shop.put("catalogue.csv", csv);

    App till(kTavora, shop.path());
    ASSERT_TRUE(till.waitForWindow()) << till.errorOutput();
    fill(till, sale::itemId, "111");
    fill(till, sale::quantity, "1");
    ASSERT_TRUE(sync(till, sale::verify, sale::kIdleX, sale::kIdleY));

    pid_t import = ::fork();
    if (import == 0) {
        ::execl(TAVORA_SHOP_PROGRAM, TAVORA_SHOP_PROGRAM, "import",
                (shop.path() + "/catalogue.csv").c_str(), shop.path().c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The sales, as fast as the till takes them, while the import runs.
    WindowInfo w = till.info();
    run({"xdotool", "mousemove", std::to_string(w.x + sale::total.cx()),
         std::to_string(w.y + w.height - sale::total.cy()), "click", "--repeat",
         std::to_string(kSales), "--delay", "20", "1"});
    EXPECT_EQ(childwait::exitStatusBounded(import), 0);

    // Every sale counted, and the import's last price kept.
    const std::string expected =
        "Sea|Birds " + lastPrice + " " + std::to_string(kStock - kSales) + ". Lin|Ho Bay|Press\n";
    EXPECT_TRUE(waitUntil([&] { return shop.read("111") == expected; }, 10s)) << shop.read("111");
    EXPECT_TRUE(sync(till, sale::verify, sale::kIdleX, sale::kIdleY));
    EXPECT_EQ(shop.read("111"), expected);
}

// Two tills, named by TAVORA_TILL, sell ten books between them; each shows the
// amount of each sale, and sales then gives each till the sum of what it showed.
TEST(NamedTills, SalesReportsEachTillsTakingsAsTheTillsShowedThem) {
    struct Sale {
        const char* till;
        const char* isbn;
        const char* price;
        const char* quantity;
        const char* cents;  // the amount to the cent, as the till shows it
        long amount;        // in cents
    };
    const Sale sales[] = {
        {"front", "b0", "12.50", "1", "12.50", 1250}, {"back", "b1", "19.99", "3", "59.97", 5997},
        {"front", "b2", "7.25", "2", "14.50", 1450},  {"back", "b3", "3.10", "1", "3.10", 310},
        {"front", "b4", "24.90", "2", "49.80", 4980}, {"back", "b5", "5.00", "-1", "-5.00", -500},
        {"front", "b6", "0.99", "3", "2.97", 297},    {"back", "b7", "11.11", "2", "22.22", 2222},
        {"front", "b8", "8.40", "1", "8.40", 840},    {"back", "b9", "15.00", "2", "30.00", 3000},
    };
    std::vector<std::string> shown;
    for (const Sale& s : sales) shown.push_back(s.cents);
    ReferenceTexts texts(shown);
    ShopDir shop;
    std::string index;
    for (const Sale& s : sales) {
        shop.put(s.isbn, std::string("Book ") + s.price + " 50 A B\n");
        index += std::string(s.isbn) + " ";
    }
    shop.put("index.txt", index);

    std::map<std::string, std::unique_ptr<App>> tills;
    for (const char* name : {"front", "back"}) {
        ::setenv("TAVORA_TILL", name, 1);
        tills[name] = std::make_unique<App>(kTavora, shop.path());
        ASSERT_TRUE(tills[name]->waitForWindow()) << tills[name]->errorOutput();
    }
    ::unsetenv("TAVORA_TILL");

    std::map<std::string, long> takings, returns;
    for (const Sale& s : sales) {
        SCOPED_TRACE(std::string(s.till) + " sells " + s.quantity + " of " + s.isbn);
        App& till = *tills[s.till];
        till.raise();
        fill(till, sale::itemId, s.isbn);
        fill(till, sale::quantity, s.quantity);
        ASSERT_TRUE(pressButton(till, sale::total));
        Snapshot after = till.snapshot();
        EXPECT_TRUE(texts.shows(after, sale::amount, s.cents));
        (s.amount < 0 ? returns : takings)[s.till] += s.amount;
    }

    // Beside the shop, not in it, where check would take it for a book.
    const std::string out = shop.path() + ".sales.csv";
    pid_t report = ::fork();
    if (report == 0) {
        std::freopen(out.c_str(), "w", stdout);
        ::execl(TAVORA_SHOP_PROGRAM, TAVORA_SHOP_PROGRAM, "sales", "--by", "till", "--csv", "-C",
                shop.path().c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_EQ(childwait::exitStatusBounded(report), 0);
    std::stringstream csv;
    {
        std::ifstream in(out);
        csv << in.rdbuf();
    }
    std::remove(out.c_str());
    auto money = [](long cents) {
        char text[32];
        std::snprintf(text, sizeof text, "%s%ld.%02ld", cents < 0 ? "-" : "",
                      std::labs(cents) / 100, std::labs(cents) % 100);
        return std::string(text);
    };
    auto row = [&](const std::string& till, int count, long copies) {
        return till + "," + std::to_string(count) + "," + std::to_string(copies) + "," +
               money(takings[till]) + "," + money(returns[till]) + ",0.00," +
               money(takings[till] + returns[till]) + ",0,0.00,0.00\r\n";
    };
    EXPECT_EQ(csv.str(), "Till,Sales,Copies,Takings,Returns,Voids,Net,Customers,cash,card\r\n" +
                             row("back", 4, 8) + row("front", 5, 9) + "Total,9,17," +
                             money(takings["back"] + takings["front"]) + "," +
                             money(returns["back"]) + ",0.00," +
                             money(takings["back"] + takings["front"] + returns["back"]) +
                             ",0,0.00,0.00\r\n");
}

}  // namespace

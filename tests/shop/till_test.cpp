// An import and a real tavora window selling the same book at once: the import
// changes the book's price again and again while the till sells, and no sale is
// lost (label "e2e": under Xvfb, driven with xdotool).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "child_wait.h"
#include "programs_support.h"

namespace {

using namespace e2e;

TEST(ImportBesideATill, SalesDuringAnImportAreAllCounted) {
    constexpr int kStock = 1000, kSales = 25, kRows = 4000;
    ShopDir shop;
    shop.put("111", "Sea|Birds 12.50 1000 Lin|Ho Bay|Press\n");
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

}  // namespace

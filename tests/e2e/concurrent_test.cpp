// Two tavora windows and tavora_update on one shop: sales made in turn and at the
// same time as price changes are all counted, and no field of the book is lost.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>

#include "programs_support.h"

namespace {

using namespace e2e;

// The stock a book line holds: its third token.
std::string stockOf(const std::string& line) {
    std::istringstream in(line);
    std::string token;
    for (int i = 0; i < 3 && in >> token; ++i) {}
    return token;
}

// Both tills open their windows in the same place; the one raised last takes the
// pointer, and only its pixels can be read.
class TwoTills : public ::testing::Test {
protected:
    void start() {
        a_ = std::make_unique<App>(kTavora, shop_.path());
        b_ = std::make_unique<App>(kTavora, shop_.path());
        ASSERT_TRUE(a_->waitForWindow()) << a_->errorOutput();
        ASSERT_TRUE(b_->waitForWindow()) << b_->errorOutput();
    }
    // Raises the till and waits until it has drawn itself on top.
    App& front(App& till) {
        till.raise();
        EXPECT_TRUE(sync(till, sale::verify, sale::kIdleX, sale::kIdleY));
        return till;
    }
    void prepare(App& till, const std::string& quantity) {
        front(till);
        fill(till, sale::itemId, "111");
        fill(till, sale::quantity, quantity);
    }

    ShopDir shop_;
    std::unique_ptr<App> a_, b_;
};

TEST_F(TwoTills, SalesInTurnAreAllCounted) {
    shop_.put("111", "Sea|Birds 12.50 100 Lin|Ho Bay|Press\n");
    start();

    const struct {
        App* till;
        const char* quantity;
        const char* stock;
    } sales[] = {
        {a_.get(), "3", "97."}, {b_.get(), "5", "92."}, {a_.get(), "2", "90."},
        {b_.get(), "1", "89."}, {b_.get(), "4", "85."}, {a_.get(), "-5", "90."},
    };
    for (const auto& s : sales) {
        SCOPED_TRACE(std::string(s.till == a_.get() ? "till A" : "till B") + " sells " +
                     s.quantity);
        prepare(*s.till, s.quantity);
        ASSERT_TRUE(pressButton(*s.till, sale::total));
        EXPECT_EQ(shop_.read("111"),
                  std::string("Sea|Birds 12.50 ") + s.stock + " Lin|Ho Bay|Press\n");
    }
}

// Where a toolkit point of a window lies on the screen, from where the window is now.
struct ScreenPoint {
    int x, y;
};
ScreenPoint onScreen(const App& app, int x, int y) {
    WindowInfo w = app.info();
    return {w.x + x, w.y + w.height - y};
}

TEST_F(TwoTills, SalesAtTheSameTimeAsPriceChangesLoseNoSaleAndNoField) {
    constexpr int kStock = 1000, kA = 3, kB = 5, kRounds = 15;
    shop_.put("111", "Sea|Birds 12.50 1000 Lin|Ho Bay|Press\n");
    // Every click is a sale of its own, however close to the last.
    shop_.put(".tavora-settings", "double-click-ms = 0\n");
    shop_.put("index.txt", "111 ");
    start();
    App update(kTavoraUpdate, shop_.path());
    ASSERT_TRUE(update.waitForWindow()) << update.errorOutput();

    prepare(*a_, std::to_string(kA));
    prepare(*b_, std::to_string(kB));
    fill(update, update::isbn, "111");

    // Till B moves out from under the pointer's way to the right of the update
    // window, so that one burst of input reaches all three programs at once.
    char id[32];
    std::snprintf(id, sizeof id, "%lu", b_->window());
    run({"xdotool", "windowmove", "--sync", id, "760", "20"});
    ASSERT_EQ(b_->info().x, 760);
    const ScreenPoint totalA = onScreen(*a_, sale::total.cx(), sale::total.cy());
    const ScreenPoint totalB = onScreen(*b_, sale::total.cx(), sale::total.cy());
    const ScreenPoint save = onScreen(update, update::save.cx(), update::save.cy());
    auto click = [](const ScreenPoint& p) {
        return std::vector<std::string>{
            "mousemove", std::to_string(p.x), std::to_string(p.y), "mousedown", "1", "mouseup",
            "1"};
    };

    // No waiting between the clicks: the three programs handle them side by side,
    // each save replacing the price while the tills sell.
    std::string price;
    for (int round = 0; round < kRounds; ++round) {
        price = std::to_string(20 + round) + ".00";
        fill(update, update::price, price);
        std::vector<std::string> burst{"xdotool"};
        for (const ScreenPoint& p : {save, totalA, totalB}) {
            auto c = click(p);
            burst.insert(burst.end(), c.begin(), c.end());
        }
        run(burst);
    }

    const std::string expected = std::to_string(kStock - kRounds * (kA + kB)) + ".";
    EXPECT_TRUE(waitUntil([&] { return stockOf(shop_.read("111")) == expected; }, 10s))
        << "stock " << stockOf(shop_.read("111")) << ", expected " << expected;
    // Every click has been handled; nothing more is on its way.
    EXPECT_TRUE(sync(*a_, sale::verify, sale::kIdleX, sale::kIdleY));
    EXPECT_TRUE(sync(update, update::save, update::kIdleX, update::kIdleY));
    EXPECT_EQ(shop_.read("111"), "Sea|Birds " + price + " " + expected + " Lin|Ho Bay|Press\n");
    EXPECT_EQ(shop_.read("index.txt"), "111 ");
}

}  // namespace

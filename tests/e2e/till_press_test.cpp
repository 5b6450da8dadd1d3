// The till in a real window, driven with the mouse as a hurried cashier might: a sale
// happens only for a press that went down on Total, and a drag that crosses the item ID
// box leaves its text and selection as they were.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "programs_support.h"

namespace {

using namespace e2e;

std::string book(const std::string& stock) {
    return "Sea|Birds 12.50 " + stock + " Lin|Ho Bay|Press\n";
}

class TillPress : public ::testing::Test {
protected:
    void SetUp() override {
        shop_.put("111", book("12"));
        app_ = std::make_unique<App>(kTavora, shop_.path());
        ASSERT_TRUE(app_->waitForWindow()) << app_->errorOutput();
    }

    ShopDir shop_;
    std::unique_ptr<App> app_;
};

TEST_F(TillPress, AReleaseOverTotalSellsOnlyAfterAPressOnIt) {
    struct Case {
        const char* name;
        int x, y;  // where the second press goes down
    };
    const Case cases[] = {
        {"beside Total", sale::kIdleX, sale::kIdleY},
        {"on the item ID box", sale::itemId.xmax - 5, sale::itemId.ymin + 13},
    };
    fill(*app_, sale::itemId, "111");
    fill(*app_, sale::quantity, "1");
    ASSERT_TRUE(pressButton(*app_, sale::total));
    ASSERT_EQ(shop_.read("111"), book("11."));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app_->move(c.x, c.y);
        app_->press();
        app_->move(sale::total.cx(), sale::total.cy());
        app_->release();
        ASSERT_TRUE(sync(*app_, sale::verify, sale::kIdleX, sale::kIdleY));
        EXPECT_EQ(shop_.read("111"), book("11."));
    }
    ASSERT_TRUE(pressButton(*app_, sale::total));  // a click on Total still sells
    EXPECT_EQ(shop_.read("111"), book("10."));
}

TEST_F(TillPress, ADragFromTotalAcrossTheItemIdLeavesItsDigits) {
    shop_.put("1115", book("5"));
    fill(*app_, sale::quantity, "1");
    fill(*app_, sale::itemId, "111");  // the active box
    app_->move(sale::total.cx(), sale::total.cy());
    app_->press();
    app_->move(sale::itemId.xmin + 8, sale::itemId.ymin + 13);  // over the first digit
    app_->move(sale::total.cx(), sale::total.cy());
    app_->release();
    // The sale selected the whole item ID for the next scan, and the drag left that
    // selection alone: what is typed now replaces all of it.
    app_->type("1115");
    ASSERT_TRUE(pressButton(*app_, sale::total));
    EXPECT_EQ(shop_.read("111"), book("11."));  // the press on Total sold 111
    EXPECT_EQ(shop_.read("1115"), book("4."));
}

}  // namespace

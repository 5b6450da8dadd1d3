// tavora in a real window with a scanner's timing: a customer's sale of several
// books with its running total, ended by F2, F3 or the File menu; the stray keys and
// clicks that must never put the till out of step; a double click that sells once;
// and the till's name in the title.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

#include "programs_support.h"

namespace {

using namespace e2e;

const char* const kSeaBirds = "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n";
const char* const kTide = "Tide 3.00 5 Ann|Ong Bay|Press\n";
const char* const kDune = "Dune 20.00 4 Frank|Herbert Ace\n";

// The journal's lines, each cut to its kind, isbn, quantity, amount, sale and
// payment: what a person checks against the screen.
std::string journalSummary(const std::string& journal) {
    std::istringstream in(journal);
    std::string line, out;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '\t')) f.push_back(field);
        if (line.back() == '\t') f.push_back("");
        if (f.size() < 12) {
            out += "<bad> " + line + "\n";
            continue;
        }
        out += f[3] + " " + f[4] + " " + f[5] + " " + f[7];
        if (f.size() == 14) out += " sale " + f[12] + (f[13].empty() ? "" : " " + f[13]);
        out += "\n";
    }
    return out;
}

// Whether the line of the list shows nothing at all: its face is gray there.
bool bare(const Snapshot& s, const TextList& l, int line) {
    return s.count(kGray, l.xmin + 4, l.baseline(line) - 6, l.xmax - 4, l.baseline(line) + 10) ==
           (l.xmax - l.xmin - 8) * 16;
}

class CustomerSale : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        texts_ = new ReferenceTexts({"Sea Birds", "Tide", "Dune", "25.00", "3.00", "20.00", "48.00",
                                     "Sale: 3 books 28.00", "Sale: 4 books 48.00",
                                     "Paid by card, receipt 1", "Paid in cash, receipt 1",
                                     "Quantity not valid", "No sale to end"});
    }
    static void TearDownTestSuite() {
        delete texts_;
        texts_ = nullptr;
    }

    void start() {
        shop_.put("9780000000019", kSeaBirds);
        shop_.put("9780000000026", kTide);
        shop_.put("9780000000033", kDune);
        app_ = std::make_unique<App>(kTavora, shop_.path());
        ASSERT_TRUE(app_->waitForWindow()) << app_->errorOutput();
        app_->click(sale::itemId.xmax - 5, sale::itemId.ymin + 13);  // the keys go to Item ID
    }
    // Every key and click sent so far has been handled.
    void settled() { ASSERT_TRUE(sync(*app_, sale::verify, sale::kIdleX, sale::kIdleY)); }
    Snapshot shot() {
        settled();
        return app_->snapshot();
    }
    bool shows(const Snapshot& s, const TextList& l, const std::string& text, int line = 0) {
        return line == 0 ? texts_->shows(s, l, text) : texts_->showsUnselected(s, l, text, line);
    }
    // Two left clicks on Total, `gap` milliseconds apart, by xdotool's own clock.
    void doubleClickTotal(int gap) {
        const WindowInfo w = app_->info();
        const int sx = w.x + sale::total.cx();
        const int sy = w.y + w.height - sale::total.cy();
        run({"xdotool", "mousemove", std::to_string(sx), std::to_string(sy), "click", "--repeat",
             "2", "--delay", std::to_string(gap), "1"});
    }

    static ReferenceTexts* texts_;
    ShopDir shop_;
    std::unique_ptr<App> app_;
};
ReferenceTexts* CustomerSale::texts_ = nullptr;

TEST_F(CustomerSale, ThreeBooksShowTheRunningTotalFromTheSecondAndF3EndsThemPaidByCard) {
    start();
    app_->type("9780000000019\n");
    app_->type("2\n");
    Snapshot s = shot();
    EXPECT_TRUE(shows(s, sale::amount, "25.00"));
    EXPECT_TRUE(bare(s, sale::amount, 1)) << "one book: the screen as it always was";

    app_->type("9780000000026\n");
    s = shot();
    EXPECT_TRUE(showsNoLines(s, sale::amount)) << "the last book's amount is not the next's";
    app_->type("1\n");
    s = shot();
    EXPECT_TRUE(shows(s, sale::amount, "3.00"));
    EXPECT_TRUE(shows(s, sale::amount, "Sale: 3 books 28.00", 1));

    app_->type("9780000000033\n");
    app_->type("1\n");
    app_->key("F3");
    s = shot();
    EXPECT_TRUE(shows(s, sale::amount, "48.00"));
    EXPECT_TRUE(shows(s, sale::amount, "Paid by card, receipt 1", 1));
    EXPECT_EQ(journalSummary(shop_.read(".tavora-journal")),
              "sale 9780000000019 2 25.00 sale 1\n"
              "sale 9780000000026 1 3.00 sale 1\n"
              "sale 9780000000033 1 20.00 sale 1\n"
              "paid  4 48.00 sale 1 card\n");

    // The next scan is the next customer's first book, and F2 with no book ends nothing.
    app_->type("9780000000026\n");
    app_->type("1\n");
    app_->key("F2");
    app_->key("F2");
    s = shot();
    EXPECT_TRUE(shows(s, sale::amount, "No sale to end"));
    EXPECT_EQ(shop_.read("9780000000026"), "Tide 3.00 3. Ann|Ong Bay|Press\n");
    const std::string journal = journalSummary(shop_.read(".tavora-journal"));
    EXPECT_NE(journal.find("sale 9780000000026 1 3.00 sale 5\npaid  1 3.00 sale 5 cash\n"),
              std::string::npos)
        << journal;
}

TEST_F(CustomerSale, TheFileMenuEndsTheSalePaidInCash) {
    start();
    app_->type("9780000000019\n");
    app_->type("2\n");
    settled();
    ASSERT_TRUE(app_->chooseMenu(App::kFileX, 1)) << "Sale paid in cash";
    const Snapshot s = shot();
    EXPECT_TRUE(shows(s, sale::amount, "25.00"));
    EXPECT_TRUE(shows(s, sale::amount, "Paid in cash, receipt 1", 1));
    EXPECT_EQ(journalSummary(shop_.read(".tavora-journal")),
              "sale 9780000000019 2 25.00 sale 1\npaid  2 25.00 sale 1 cash\n");
}

// Stray keys and clicks at a scanner's 5 ms a key: whatever came between, the next
// scan is the next book, and nothing is sold that no one asked for.
TEST_F(CustomerSale, NoStrayKeyOrClickPutsTheTillOutOfStep) {
    struct Step {
        enum { type, key, clickItemId } what;
        const char* text;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* seaBirds;  // the stocks afterwards
        const char* tide;
        const char* journal;
        const char* bookShown;
        const char* amountShown;
    };
    // What a person expects: two copies of Sea Birds and one of Tide sold, or that one.
    const char* const seaBirdsSold = "Sea|Birds 12.50 8. Lin|Ho Bay|Press\n";
    const char* const tideSold = "Tide 3.00 4. Ann|Ong Bay|Press\n";
    const char* const bothSold =
        "sale 9780000000019 2 25.00 sale 1\nsale 9780000000026 1 3.00 sale 1\n";
    const char* const seaBirdsOnly = "sale 9780000000019 2 25.00 sale 1\n";
    const Case cases[] = {
        {"double Enter after a Total",
         {{Step::type, "9780000000019\n"},
          {Step::type, "2\n\n"},
          {Step::type, "9780000000026\n"},
          {Step::type, "1\n"}},
         seaBirdsSold,
         tideSold,
         bothSold,
         "Tide",
         "3.00"},
        {"Enter on an empty Item ID",
         {{Step::key, "Return"}, {Step::type, "9780000000019\n"}, {Step::type, "2\n"}},
         seaBirdsSold,
         kTide,
         seaBirdsOnly,
         "Sea Birds",
         "25.00"},
        {"Enter in Quantity with nothing typed",
         {{Step::type, "9780000000019\n"}, {Step::key, "Return"}, {Step::type, "2\n"}},
         seaBirdsSold,
         kTide,
         seaBirdsOnly,
         "Sea Birds",
         "25.00"},
        {"a click in the middle of Item ID, then a scan",
         {{Step::type, "9780000000019\n"},
          {Step::type, "2\n"},
          {Step::clickItemId, nullptr},
          {Step::type, "9780000000026\n"},
          {Step::type, "1\n"}},
         seaBirdsSold,
         tideSold,
         bothSold,
         "Tide",
         "3.00"},
        {"a scan while Quantity has the focus",
         {{Step::type, "9780000000019\n"}, {Step::type, "9780000000026\n"}, {Step::type, "1\n"}},
         kSeaBirds,
         tideSold,
         "sale 9780000000026 1 3.00 sale 1\n",
         "Tide",
         "3.00"},
        {"Tab and Shift+Tab between",
         {{Step::type, "9780000000019\n"},
          {Step::key, "Tab"},
          {Step::key, "shift+Tab"},
          {Step::type, "2\n"},
          {Step::key, "Tab"},
          {Step::type, "9780000000026\n"},
          {Step::type, "1\n"}},
         seaBirdsSold,
         tideSold,
         bothSold,
         "Tide",
         "3.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        for (const Step& step : c.steps) {
            if (step.what == Step::type) app_->type(step.text);
            if (step.what == Step::key) app_->key(step.text);
            // In the middle of the text, where a click once put the caret.
            if (step.what == Step::clickItemId) app_->click(sale::itemId.xmin + 40, 358);
        }
        const Snapshot s = shot();
        EXPECT_EQ(shop_.read("9780000000019"), c.seaBirds);
        EXPECT_EQ(shop_.read("9780000000026"), c.tide);
        EXPECT_EQ(journalSummary(shop_.read(".tavora-journal")), c.journal);
        EXPECT_TRUE(shows(s, sale::name, c.bookShown));
        EXPECT_TRUE(shows(s, sale::amount, c.amountShown));
        app_.reset();
        std::filesystem::remove(shop_.file(".tavora-journal"));
    }
}

TEST_F(CustomerSale, ADoubleClickOnTotalSellsOnceAndTwoSlowPressesSellTwice) {
    struct Case {
        int gap;
        const char* stock;
        const char* journal;
    };
    const Case cases[] = {
        {120, "Sea|Birds 12.50 8. Lin|Ho Bay|Press\n", "sale 9780000000019 2 25.00 sale 1\n"},
        {700, "Sea|Birds 12.50 6. Lin|Ho Bay|Press\n",
         "sale 9780000000019 2 25.00 sale 1\nsale 9780000000019 2 25.00 sale 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        start();
        fill(*app_, sale::itemId, "9780000000019");
        fill(*app_, sale::quantity, "2");
        doubleClickTotal(c.gap);
        settled();
        EXPECT_EQ(shop_.read("9780000000019"), c.stock);
        EXPECT_EQ(journalSummary(shop_.read(".tavora-journal")), c.journal);
        app_.reset();
        std::filesystem::remove(shop_.file(".tavora-journal"));
    }
}

TEST_F(CustomerSale, TheTitleNamesTheTillWhenOneIsSet) {
    ::setenv("TAVORA_TILL", "front", 1);
    start();
    EXPECT_TRUE(waitUntil([&] { return app_->info().title == "Tavora Bookstore System: front"; }))
        << app_->info().title;
    app_.reset();
    ::unsetenv("TAVORA_TILL");
    start();
    EXPECT_EQ(app_->info().title, "Tavora Bookstore System");
}

}  // namespace

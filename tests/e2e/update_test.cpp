// tavora_update in a real window: new and existing books written to the shop, the
// index appended once, and the status line's reasons for not saving.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <utility>

#include "programs_support.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

const char* const kSaved = "File saved!";
const char* const kInvalidIsbn = "Not saved: invalid ISBN";
const char* const kTooLong = "Not saved: text too long";
const char* const kInvalidCharacters = "Not saved: invalid characters";
const char* const kPriceNotValid = "Not saved: price not valid";
const char* const kQuantityNotValid = "Not saved: quantity not valid";
const char* const kFillIn = "Not saved: fill in every field";
const char* const kWriteFailed = "Not saved: write failed";

// What is typed into the six boxes before a save.
struct Typed {
    std::string isbn, name, price, quantity, author, publisher;
};

const Typed kSeaBirds{"111", "Sea Birds", "12.50", "10", "Lin Ho", "Bay Press"};
const char* const kSeaBirdsLine = "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n";

class UpdateScreen : public ::testing::Test {
protected:
    void start() {
        app_ = std::make_unique<App>(kTavoraUpdate, shop_.path());
        ASSERT_TRUE(app_->waitForWindow()) << app_->errorOutput();
        for (const TextBox& box : {update::isbn, update::name, update::price, update::quantity,
                                   update::author, update::publisher})
            held_[box.ymin] = "";
    }
    // Types each text whose box doesn't hold it yet (a save leaves the boxes as
    // they were), then presses the button.
    Snapshot save(const Typed& t) {
        const std::pair<TextBox, const std::string*> boxes[] = {
            {update::isbn, &t.isbn},     {update::name, &t.name},
            {update::price, &t.price},   {update::quantity, &t.quantity},
            {update::author, &t.author}, {update::publisher, &t.publisher},
        };
        for (const auto& [box, text] : boxes) {
            auto held = held_.find(box.ymin);
            if (held != held_.end() && held->second == *text) continue;
            fill(*app_, box, *text);
            held_[box.ymin] = *text;
        }
        EXPECT_TRUE(pressButton(*app_, update::save));
        return app_->snapshot();
    }

    ShopDir shop_;
    std::unique_ptr<App> app_;
    std::map<int, std::string> held_;  // what each box holds, by its ymin
};

// Saves whose status is the same in turn are told apart by a refused save between
// them, so that a status left from the save before can't pass for the new one.
TEST_F(UpdateScreen, NewBookIsWrittenAndIndexedThenTypedFieldsReplaceItsOwn) {
    ReferenceTexts texts({kSaved, kInvalidIsbn});
    start();
    ASSERT_TRUE(sync(*app_, update::save, update::kIdleX, update::kIdleY));
    EXPECT_TRUE(showsNoLines(app_->snapshot(), update::status));

    Snapshot s = save(kSeaBirds);
    EXPECT_EQ(shop_.read("111"), kSeaBirdsLine);
    EXPECT_EQ(shop_.read("index.txt"), "111 ");
    EXPECT_TRUE(texts.shows(s, update::status, kSaved));

    const std::pair<Typed, const char*> changes[] = {
        {{"111", "", "13.00", "", "", ""}, "Sea|Birds 13.00 10 Lin|Ho Bay|Press\n"},
        {{"111", "", "", "", "Ann Ong", ""}, "Sea|Birds 13.00 10 Ann|Ong Bay|Press\n"},
        {{"111", "", "", "", "Ann Ong", ""}, "Sea|Birds 13.00 10 Ann|Ong Bay|Press\n"},  // again
        {kSeaBirds, kSeaBirdsLine},  // every field typed
    };
    for (const auto& [typed, line] : changes) {
        SCOPED_TRACE(line);
        s = save({"", "", "", "", "", ""});
        EXPECT_TRUE(texts.shows(s, update::status, kInvalidIsbn));
        s = save(typed);
        EXPECT_EQ(shop_.read("111"), line);
        EXPECT_EQ(shop_.read("index.txt"), "111 ");
        EXPECT_TRUE(texts.shows(s, update::status, kSaved));
    }
}

TEST_F(UpdateScreen, BookWhosePriceIsZeroKeepsItsOtherFields) {
    ReferenceTexts texts({kSaved});
    shop_.put("222", "Tide 0 5 Ann|Ong Sea|Press\n");
    shop_.put("index.txt", "222 ");
    start();

    Snapshot s = save({"222", "Low Tide", "", "", "", ""});
    EXPECT_EQ(shop_.read("222"), "Low|Tide 0 5 Ann|Ong Sea|Press\n");
    EXPECT_EQ(shop_.read("index.txt"), "222 ");
    EXPECT_TRUE(texts.shows(s, update::status, kSaved));
}

TEST_F(UpdateScreen, BookMadeByASaleIsChangedAndNotIndexed) {
    ReferenceTexts texts({kSaved});
    shop_.put("333", "Tide 2.00 -3. Ann|Ong Sea|Press\n");  // sold before it was listed
    shop_.put("index.txt", "111 ");
    start();

    Snapshot s = save({"333", "", "", "10", "", ""});
    EXPECT_EQ(shop_.read("333"), "Tide 2.00 10 Ann|Ong Sea|Press\n");
    EXPECT_EQ(shop_.read("index.txt"), "111 ");
    EXPECT_TRUE(texts.shows(s, update::status, kSaved));
}

struct SavedCase {
    const char* what;
    Typed typed;
    std::string line;  // the book file afterwards
};

TEST_F(UpdateScreen, NewBookReadsBackAsTypedAndIsListedOnce) {
    const std::string name49(49, 'N');
    const SavedCase cases[] = {
        {"trailing space",
         {"a1", "Sea Birds ", "1", "2", "Lin Ho", "Bay"},
         "Sea|Birds| 1 2 Lin|Ho Bay\n"},
        {"name of spaces", {"a2", "  ", "1", "2", "A", "B"}, "|| 1 2 A B\n"},
        {"49 characters", {"a3", name49, "1", "2", "A", "B"}, name49 + " 1 2 A B\n"},
        {"already listed", {"a4", "Tide", "0", "5", "A", "B"}, "Tide 0 5 A B\n"},
        {"bytes as typed",
         {"a5", "x|y", "1e3", "7.", "<A&B>", "\"Q\""},
         "x|y 1e3 7. <A&B> \"Q\"\n"},
    };
    shop_.put("index.txt", "a4 ");
    start();
    for (const SavedCase& c : cases) {
        SCOPED_TRACE(c.what);
        save(c.typed);
        EXPECT_EQ(shop_.read(c.typed.isbn), c.line);
    }
    EXPECT_EQ(shop_.read("index.txt"), "a4 a1 a2 a3 a5 ");
}

struct RefusedCase {
    const char* what;
    Typed typed;
    std::string status;
};

// Saves refused before anything is written: each leaves the shop as it was and the
// status says the first reason that applies, in the order invalid ISBN, text too
// long, invalid characters, price not valid, quantity not valid, fill in every
// field. In each table each status differs from the one before it, so that a
// status left from the case before can't pass.
class RefusedSave : public UpdateScreen {
protected:
    void expectRefused(const std::vector<RefusedCase>& cases) {
        ReferenceTexts texts({kInvalidIsbn, kTooLong, kInvalidCharacters, kPriceNotValid,
                              kQuantityNotValid, kFillIn});
        shop_.put("333", "N 1 2\n");  // name, price and quantity only
        shop_.put("index.txt", "333 ");
        fs::create_directory(shop_.file("sub"));
        shop_.put("sub/111", kSeaBirdsLine);
        shop_.put(".n8", kSeaBirdsLine);
        auto before = shopContents(shop_);
        start();

        std::string previous;
        for (const RefusedCase& c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_NE(c.status, previous) << "a stale status would pass";
            previous = c.status;
            Snapshot s = save(c.typed);
            EXPECT_TRUE(texts.shows(s, update::status, c.status));
            EXPECT_EQ(shopContents(shop_), before);
        }
        EXPECT_EQ(shop_.read("sub/111"), kSeaBirdsLine);
    }
};

const std::string kLong50(50, 'x');

TEST_F(RefusedSave, EachReasonAloneIsReportedAndWritesNothing) {
    expectRefused({
        {"empty ISBN", {"", "Sea Birds", "1", "2", "A", "B"}, kInvalidIsbn},
        {"long name", {"n1", kLong50, "1", "2", "A", "B"}, kTooLong},
        {"ISBN with a directory", {"sub/111", "Sea Birds", "1", "2", "A", "B"}, kInvalidIsbn},
        {"space in the price", {"n2", "Sea Birds", "12 .50", "2", "A", "B"}, kInvalidCharacters},
        {"the index as ISBN", {"index.txt", "Sea Birds", "1", "2", "A", "B"}, kInvalidIsbn},
        {"new book without author", {"n3", "Sea Birds", "1", "2", "", "B"}, kFillIn},
        {"ISBN of 50 characters", {kLong50, "Sea Birds", "1", "2", "A", "B"}, kInvalidIsbn},
        {"space in the quantity", {"n4", "Sea Birds", "1", "1 0", "A", "B"}, kInvalidCharacters},
        {"ISBN with a space", {"n 5", "Sea Birds", "1", "2", "A", "B"}, kInvalidIsbn},
        {"long publisher", {"n6", "Sea Birds", "1", "2", "A", kLong50}, kTooLong},
        {"space inside the price", {"n7", "Sea Birds", "1 2", "2", "A", "B"}, kInvalidCharacters},
        {"existing book short of fields", {"333", "", "5", "", "", ""}, kFillIn},
        {"hidden ISBN", {".n8", "Sea Birds", "1", "2", "A", "B"}, kInvalidIsbn},
        {"empty fields of a new book", {"n11", "", "", "", "", ""}, kFillIn},
        {"leading space in the price", {"n12", "N", " 1", "2", "A", "B"}, kInvalidCharacters},
        {"decimal comma in the price", {"n13", "N", "12,50", "2", "A", "B"}, kPriceNotValid},
        {"quantity that is no whole number", {"n14", "N", "1", "2.5", "A", "B"}, kQuantityNotValid},
        {"negative price of an existing book", {"333", "", "-5", "", "", ""}, kPriceNotValid},
    });
}

TEST_F(RefusedSave, FirstOfSeveralReasonsIsReported) {
    expectRefused({
        {"every box empty", {"", "", "", "", "", ""}, kInvalidIsbn},
        {"long price before a space in the quantity",
         {"n9", "A", kLong50, "1 0", "A", "B"},
         kTooLong},
        {"invalid ISBN before a long name", {"x/y", kLong50, "1", "2", "A", "B"}, kInvalidIsbn},
        {"space in the quantity before an empty author",
         {"n10", "N", "1", "1 0", "", "B"},
         kInvalidCharacters},
        {"empty ISBN before a space in the price", {"", "A", "1 0", "2", "A", "B"}, kInvalidIsbn},
        {"existing book, long author before empty fields",
         {"333", "", "", "", kLong50, ""},
         kTooLong},
        {"price not valid before quantity not valid",
         {"n15", "N", "abc", "ten", "A", "B"},
         kPriceNotValid},
        {"space in the quantity before a price not valid",
         {"n16", "A", "abc", "1 0", "A", "B"},
         kInvalidCharacters},
        {"quantity not valid before an empty author",
         {"n17", "N", "1", "-3", "", "B"},
         kQuantityNotValid},
        {"ISBN before a price not valid", {"", "N", "abc", "2", "A", "B"}, kInvalidIsbn},
    });
}

// The till sells at the price the file holds and counts its stock down, so each
// text is saved only if it is wholly a number that the till can use. Each case is
// preceded by a save refused for its ISBN, so that no status passes for the next.
TEST_F(UpdateScreen, PriceAndQuantityAreSavedOnlyAsNumbers) {
    ReferenceTexts texts(
        {kSaved, kInvalidIsbn, kInvalidCharacters, kPriceNotValid, kQuantityNotValid});
    struct Case {
        const char* price;
        const char* quantity;
        const char* status;
        const char* line;  // the book file afterwards
    };
    const Case cases[] = {
        {"12,50", "", kPriceNotValid, kSeaBirdsLine},
        {"abc", "", kPriceNotValid, kSeaBirdsLine},
        {"-5", "", kPriceNotValid, kSeaBirdsLine},
        {"1e3", "", kSaved, "Sea|Birds 1e3 10 Lin|Ho Bay|Press\n"},
        {"0.99", "", kSaved, "Sea|Birds 0.99 10 Lin|Ho Bay|Press\n"},
        {"12", "", kSaved, "Sea|Birds 12 10 Lin|Ho Bay|Press\n"},
        {" 12", "", kInvalidCharacters, kSeaBirdsLine},
        {"12.", "", kSaved, "Sea|Birds 12. 10 Lin|Ho Bay|Press\n"},
        {".5", "", kSaved, "Sea|Birds .5 10 Lin|Ho Bay|Press\n"},
        {"", "7", kSaved, "Sea|Birds 12.50 7 Lin|Ho Bay|Press\n"},
        {"", "-3", kQuantityNotValid, kSeaBirdsLine},
        {"", "2.5", kQuantityNotValid, kSeaBirdsLine},
        {"", "ten", kQuantityNotValid, kSeaBirdsLine},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("price \"") + c.price + "\", quantity \"" + c.quantity + "\"");
        shop_.put("111", kSeaBirdsLine);
        Snapshot s = save({"", "", c.price, c.quantity, "", ""});
        EXPECT_TRUE(texts.shows(s, update::status, kInvalidIsbn));
        s = save({"111", "", c.price, c.quantity, "", ""});
        EXPECT_TRUE(texts.shows(s, update::status, c.status));
        EXPECT_EQ(shop_.read("111"), c.line);
    }
}

// Delete and Escape typed into a box put nothing into its text, so the save writes
// the field as the letters typed. (A tab or a line break that reaches a text some
// other way is still refused by the save.)
TEST_F(UpdateScreen, DeleteAndEscapeInAFieldPutNothingIntoIt) {
    ReferenceTexts texts({kSaved, kInvalidIsbn});
    start();
    struct Case {
        TextBox box;
        const char* key;
        const char* line;  // the book file after the save
    };
    const Case cases[] = {
        {update::name, "Delete", "1 12.50 10 Lin|Ho Bay|Press\n"},
        {update::price, "Escape", "Sea|Birds 1 10 Lin|Ho Bay|Press\n"},
        {update::quantity, "Delete", "Sea|Birds 12.50 1 Lin|Ho Bay|Press\n"},
        {update::author, "Escape", "Sea|Birds 12.50 10 1 Bay|Press\n"},
        {update::publisher, "Delete", "Sea|Birds 12.50 10 Lin|Ho 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " in the box at " + std::to_string(c.box.ymin));
        shop_.put("111", kSeaBirdsLine);
        Snapshot s = save({"", "", "", "", "", ""});
        EXPECT_TRUE(texts.shows(s, update::status, kInvalidIsbn));
        fill(*app_, update::isbn, "111");
        held_[update::isbn.ymin] = "111";
        fill(*app_, c.box, "1");
        app_->key(c.key);
        held_[c.box.ymin] = "1";
        EXPECT_TRUE(pressButton(*app_, update::save));
        EXPECT_TRUE(texts.shows(app_->snapshot(), update::status, kSaved));
        EXPECT_EQ(shop_.read("111"), c.line);
    }
}

TEST_F(UpdateScreen, FailedWriteSaysWriteFailed) {
    ReferenceTexts texts({kSaved, kWriteFailed});
    // A directory where a file must be written makes the write fail, also for root:
    // the book's temporary file, the index, and a book file that can't be read.
    shop_.put("index.txt", "");
    fs::create_directory(shop_.file(".111.tmp"));
    fs::create_directory(shop_.file("333"));
    start();

    // A new book is listed first, then written: the failed write leaves it listed
    // with no file, and the next save of it completes it without listing it again.
    Snapshot s = save(kSeaBirds);
    EXPECT_TRUE(texts.shows(s, update::status, kWriteFailed));
    EXPECT_FALSE(shop_.exists("111"));
    EXPECT_EQ(shop_.read("index.txt"), "111 ");

    s = save({"333", "Sea Birds", "1", "2", "A", "B"});
    EXPECT_TRUE(texts.shows(s, update::status, kWriteFailed));
    EXPECT_TRUE(fs::is_directory(shop_.file("333")));
    EXPECT_EQ(shop_.read("index.txt"), "111 ");

    fs::remove(shop_.file(".111.tmp"));
    s = save(kSeaBirds);
    EXPECT_TRUE(texts.shows(s, update::status, kSaved));
    EXPECT_EQ(shop_.read("111"), kSeaBirdsLine);
    EXPECT_EQ(shop_.read("index.txt"), "111 ");

    // The index can't be appended to: the new book is not reported saved, nor written.
    fs::remove(shop_.file("index.txt"));
    fs::create_directory(shop_.file("index.txt"));
    s = save({"444", "Sea Birds", "1", "2", "A", "B"});
    EXPECT_TRUE(texts.shows(s, update::status, kWriteFailed));
    EXPECT_FALSE(shop_.exists("444"));  // the book written is taken back out
}

}  // namespace

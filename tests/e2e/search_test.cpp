// tavora_search in a real window: the ISBN search and the three index walks, read
// back from the result lists' pixels, and searches that find nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "programs_support.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

// 444 is listed but has no file; 222 is listed twice; 333 shares 222's author and
// comes later; 666 has a file but no listing; 555 is an empty file.
class SearchScreen : public ::testing::Test {
protected:
    void SetUp() override {
        shop_.put("index.txt", "444 111 222 333 222 ");
        shop_.put("111", "Tide 3.00 5 Ann|Ong Sea|Press\n");
        shop_.put("222", "Sea|Birds 12.50 7. Lin|Ho Bay|Press\n");
        shop_.put("333", "Sea|Birds|Two 9.00 2 Lin|Ho Gull|Books\n");
        shop_.put("555", "");
        shop_.put("666", "Unlisted|Book 1.00 1 Kim|Li Sea|Press\n");
        fs::create_directory(shop_.file("sub"));
        shop_.put("sub/777", "Sea|Birds 12.50 7. Lin|Ho Bay|Press\n");
    }
    void start() {
        app_ = std::make_unique<App>(kTavoraSearch, shop_.path());
        ASSERT_TRUE(app_->waitForWindow()) << app_->errorOutput();
    }
    Snapshot search(const TextBox& box, const PushButton& button, const std::string& text) {
        fill(*app_, box, text);
        EXPECT_TRUE(pressButton(*app_, button));
        return app_->snapshot();
    }
    Snapshot searchIsbn(const std::string& isbn) {
        return search(search::isbn, search::byIsbn, isbn);
    }
    // Whether the six result lists of a and b show the same.
    static bool sameResult(const Snapshot& a, const Snapshot& b) {
        for (const TextList& l : search::results)
            if (!sameList(a, b, l)) return false;
        return true;
    }

    ShopDir shop_;
    std::unique_ptr<App> app_;
};

TEST_F(SearchScreen, IsbnSearchShowsTheIsbnAndEveryFieldAsStored) {
    ReferenceTexts texts({"222", "Sea Birds", "12.50", "7.", "Lin Ho", "Bay Press"});
    auto before = shopContents(shop_);
    start();

    Snapshot s = searchIsbn("222");
    EXPECT_TRUE(texts.shows(s, search::isbnList, "222"));
    EXPECT_TRUE(texts.shows(s, search::nameList, "Sea Birds"));
    EXPECT_TRUE(texts.shows(s, search::priceList, "12.50"));
    EXPECT_TRUE(texts.shows(s, search::quantityList, "7."));
    EXPECT_TRUE(texts.shows(s, search::authorList, "Lin Ho"));
    EXPECT_TRUE(texts.shows(s, search::publisherList, "Bay Press"));

    // Typing leaves the shown result alone.
    fill(*app_, search::isbn, "999");
    fill(*app_, search::name, "Tide");
    ASSERT_TRUE(sync(*app_, search::byIsbn, search::kIdleX, search::kIdleY));
    EXPECT_TRUE(sameResult(app_->snapshot(), s));

    EXPECT_EQ(shopContents(shop_), before);
}

struct WalkCase {
    const char* what;
    TextBox box;
    PushButton button;
    const char* text;
    const char* isbn;  // the book the walk must show
};

const WalkCase kWalks[] = {
    {"name", search::name, search::byName, "Sea Birds", "222"},
    {"name with a bar for the space", search::name, search::byName, "Sea|Birds", "222"},
    {"name of a later book", search::name, search::byName, "Sea Birds Two", "333"},
    {"author of two books", search::author, search::byAuthor, "Lin Ho", "222"},
    {"publisher also of an unlisted book", search::publisher, search::byPublisher, "Sea Press",
     "111"},
    {"publisher", search::publisher, search::byPublisher, "Gull Books", "333"},
};

TEST_F(SearchScreen, WalkShowsTheFirstListedMatchAsTheIsbnSearchShowsIt) {
    start();
    for (const WalkCase& c : kWalks) {
        SCOPED_TRACE(std::string(c.what) + " \"" + c.text + "\"");
        Snapshot expected = searchIsbn(c.isbn);
        searchIsbn("666");  // another book on the screen first
        Snapshot s = search(c.box, c.button, c.text);
        EXPECT_TRUE(sameResult(s, expected));
    }
    // The listed book without a file was passed over and left behind empty.
    EXPECT_TRUE(shop_.exists("444"));
    EXPECT_EQ(shop_.read("444"), "");
}

struct NothingCase {
    const char* what;
    TextBox box;
    PushButton button;
    std::string text;
};

const std::vector<NothingCase> kIsbnMisses = {
    {"no book file", search::isbn, search::byIsbn, "999"},
    {"empty book file", search::isbn, search::byIsbn, "555"},
    {"empty text", search::isbn, search::byIsbn, ""},
    {"refused name of a real file", search::isbn, search::byIsbn, "sub/777"},
    {"the index", search::isbn, search::byIsbn, "index.txt"},
    {"over-long text", search::isbn, search::byIsbn, std::string(60, '2')},
};

const std::vector<NothingCase> kWalkMisses = {
    {"other case", search::name, search::byName, "sea birds"},
    {"trailing space", search::name, search::byName, "Sea Birds "},
    {"prefix", search::name, search::byName, "Sea"},
    {"unlisted book", search::name, search::byName, "Unlisted Book"},
    {"no such author", search::author, search::byAuthor, "Nobody"},
};

// Texts that no stored field can equal: their walks still run.
const std::vector<NothingCase> kEmptyOrOverLongWalks = {
    {"empty name", search::name, search::byName, ""},
    {"over-long name", search::name, search::byName, std::string(60, 'S')},
    {"empty author", search::author, search::byAuthor, ""},
    {"over-long author", search::author, search::byAuthor, std::string(50, 'L')},
    {"empty publisher", search::publisher, search::byPublisher, ""},
    {"over-long publisher", search::publisher, search::byPublisher, std::string(50, 'B')},
};

// Every search that finds nothing, after one that found book 222: the name list
// shows "No book found" and the other five lists show empty lines.
class SearchMisses : public SearchScreen {
protected:
    // walks: the cases walk the index, which leaves the listed, missing book file
    // 444 behind empty, and the catalog; an ISBN search makes no file.
    void expectNothingFound(const std::vector<NothingCase>& cases, bool walks) {
        ReferenceTexts texts({"No book found"});
        auto before = shopContents(shop_);
        if (walks) before["444"] = "";
        start();
        for (const NothingCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " \"" + c.text + "\"");
            searchIsbn("222");
            Snapshot s = search(c.box, c.button, c.text);
            EXPECT_TRUE(texts.shows(s, search::nameList, "No book found"));
            for (const TextList& l : {search::priceList, search::quantityList, search::authorList,
                                      search::publisherList, search::isbnList})
                EXPECT_TRUE(showsEmptyLine(s, l)) << "list at y " << l.ymin;
        }
        auto after = shopContents(shop_);
        // The walks leave the search catalog they made: a cache of the books, no book.
        if (walks) {
            EXPECT_EQ(after.erase(".tavora-catalog"), 1u);
        }
        EXPECT_EQ(after, before);
    }
};

TEST_F(SearchMisses, IsbnSearchThatFindsNothingShowsNoBookFoundAndMakesNoFile) {
    expectNothingFound(kIsbnMisses, false);
}

TEST_F(SearchMisses, WalkThatFindsNothingShowsNoBookFound) {
    expectNothingFound(kWalkMisses, true);
}

TEST_F(SearchMisses, EmptyOrOverLongTextWalksTheIndexAndShowsNoBookFound) {
    expectNothingFound(kEmptyOrOverLongWalks, true);
}

}  // namespace

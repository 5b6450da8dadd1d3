// The search screen: its widgets, the ISBN search, the three index walks and
// what the six result lists show, on real book files.
#include "search.h"

#include "shop.h"

namespace {

using shop::shown;

class SearchTest : public shop::ShopTest {
protected:
    void SetUp() override {
        resetSearchTexts();
        openScreen(kSearchFrame, buildScreen);
    }

    // The six result lists, ISBN first, then in file order.
    static std::vector<std::string> result() {
        return {shown(isbnList),     shown(nameList),   shown(priceList),
                shown(quantityList), shown(authorList), shown(publisherList)};
    }
    static std::vector<std::string> nothingFound() { return {"", "No book found", "", "", "", ""}; }

    static void byIsbn(const char* text) {
        muiSetTextboxString(isbnBox, text);
        searchByIsbn(isbnButton, muiResultButtonPress);
    }
    static void byName(const char* text) {
        muiSetTextboxString(nameBox, text);
        searchByName(nameButton, muiResultButtonPress);
    }
    static void byAuthor(const char* text) {
        muiSetTextboxString(authorBox, text);
        searchByAuthor(authorButton, muiResultButtonPress);
    }
    static void byPublisher(const char* text) {
        muiSetTextboxString(publisherBox, text);
        searchByPublisher(publisherButton, muiResultButtonPress);
    }

    // Two listed books and one that the index does not list.
    static void stockShop() {
        put("index.txt", "111 222 ");
        put("111", "Tide 3.00 5 Ann|Ong Sea|House\n");
        put("222", "Sea|Birds 12.50 7. Lin|Ho Bay|Press\n");
        put("333", "Hidden 1 1 Lin|Ho Bay|Press\n");
    }
};

const std::vector<std::string> kSeaBirds = {"222", "Sea Birds", "12.50",
                                            "7.",  "Lin Ho",    "Bay Press"};

TEST_F(SearchTest, ScreenHoldsItsWidgetsInOrderWithTheirTexts) {
    const std::vector<std::string> expected = {
        "button(10,180,35,60) Search ISBN",
        "button(10,180,5,30) Search Book name",
        "button(200,370,5,30) Search Author",
        "button(200,370,35,60) Search Publisher",
        "bold(10,505) Search Engine",
        "label(10,475) ISBN",
        "textbox(10,150,442)",
        "label(10,425) Book name",
        "textbox(10,350,393)",
        "label(10,377) Author",
        "textbox(10,200,345)",
        "label(10,330) Publisher",
        "textbox(10,350,298)",
        "label(10,283) Book Name",
        "textlist(10,254,360,1)",
        "label(10,240) Price (RM)",
        "textlist(10,212,150,1)",
        "label(10,197) Quantity",
        "textlist(10,169,150,1)",
        "label(10,153) Author",
        "textlist(10,125,360,1)",
        "label(10,110) Publisher",
        "textlist(10,82,360,1)",
        "label(170,197) ISBN",
        "textlist(170,169,350,1)",
        "pulldown(0,387) File=file help About=about",
    };
    EXPECT_EQ(shop::describeScreen(), expected);
    EXPECT_EQ(isbnButton->callback, searchByIsbn);
    EXPECT_EQ(nameButton->callback, searchByName);
    EXPECT_EQ(authorButton->callback, searchByAuthor);
    EXPECT_EQ(publisherButton->callback, searchByPublisher);
    EXPECT_EQ(result(), std::vector<std::string>(6, "<no lines>"));
}

TEST_F(SearchTest, IsbnSearchShowsTheBookAndWritesNothing) {
    stockShop();
    const std::string before = snapshot();
    byIsbn("222");
    EXPECT_EQ(result(), kSeaBirds);
    // The ISBN list shows a copy: typing on does not change it.
    muiSetTextboxString(isbnBox, "999");
    EXPECT_EQ(shown(isbnList), "222");
    // A book the index does not list is still found by its ISBN.
    byIsbn("333");
    EXPECT_EQ(result(),
              (std::vector<std::string>{"333", "Hidden", "1", "1", "Lin Ho", "Bay Press"}));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(SearchTest, IsbnSearchThatFindsNoBookClearsTheResultAndMakesNoFile) {
    stockShop();
    put("empty", "");
    const std::string longIsbn(60, '2');
    const char* texts[] = {"999",    "empty", "",        " ",         "222 ",          "a b",
                           "../222", "/tmp",  ".hidden", "index.txt", longIsbn.c_str()};
    for (const char* text : texts) {
        SCOPED_TRACE(std::string("ISBN [") + text + "]");
        byIsbn("222");
        const std::string before = snapshot();
        byIsbn(text);
        EXPECT_EQ(result(), nothingFound());
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(SearchTest, EachWalkShowsTheFirstListedBookWhoseFieldMatches) {
    stockShop();
    put("index.txt", "111 222 444 ");
    put("444", "Sea|Birds 9.99 1 Lin|Ho Bay|Press\n");  // matches too, but later
    struct Case {
        void (*search)(const char*);
        const char* text;
        const char* isbn;
    };
    const Case cases[] = {
        {byName, "Sea Birds", "222"},      {byName, "Tide", "111"},
        {byAuthor, "Lin Ho", "222"},       {byAuthor, "Ann Ong", "111"},
        {byPublisher, "Bay Press", "222"}, {byPublisher, "Sea House", "111"},
        {byName, "Sea|Birds", "222"},  // a typed "|" matches a stored one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        byIsbn("999");
        c.search(c.text);
        EXPECT_EQ(shown(isbnList), c.isbn);
    }
    byName("Sea Birds");
    EXPECT_EQ(result(), kSeaBirds);
}

TEST_F(SearchTest, EnterInABoxRunsThatBoxsSearch) {
    stockShop();
    struct Case {
        muiObject* box;
        const char* typed;
        const char* isbn;
    };
    const Case cases[] = {
        {isbnBox, "111", "111"},
        {nameBox, "Sea Birds", "222"},
        {authorBox, "Ann Ong", "111"},
        {publisherBox, "Bay Press", "222"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        byIsbn("999");
        // Every box holds a text of its own, so only the box's own search can find it.
        for (muiObject* box : {isbnBox, nameBox, authorBox, publisherBox})
            muiSetTextboxString(box, "none");
        muiSelectTextboxText(c.box);
        for (const char* k = c.typed; *k; ++k) muiHandleEvent(muiEventKey, *k, 0, 0);
        muiHandleEvent(muiEventKey, '\r', 0, 0);
        EXPECT_EQ(shown(isbnList), c.isbn);
    }
}

TEST_F(SearchTest, WalkThatFindsNothingClearsTheResult) {
    stockShop();
    const std::string longText(60, 'S');
    struct Case {
        void (*search)(const char*);
        const char* text;
    };
    const Case cases[] = {
        {byName, "sea birds"},       // case matters
        {byName, "Sea Birds "},      // nothing is trimmed
        {byName, "Sea"},             // no prefix match
        {byName, ""},                // an empty text
        {byName, longText.c_str()},  // longer than any field
        {byName, "Hidden"},          // not listed in the index
        {byName, "12.50"},           // the walk compares its own field only
        {byAuthor, "Lin"},
        {byAuthor, ""},
        {byPublisher, "Bay\tPress"},
        {byPublisher, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("[") + c.text + "]");
        byName("Sea Birds");
        ASSERT_EQ(result(), kSeaBirds);
        c.search(c.text);
        EXPECT_EQ(result(), nothingFound());
    }
}

TEST_F(SearchTest, WalkPassesOverListedBooksThatAreMissing) {
    put("index.txt", "404\n222\n");
    put("222", "Sea|Birds 12.50 7. Lin|Ho Bay|Press\n");
    byAuthor("Lin Ho");
    EXPECT_EQ(result(), kSeaBirds);
    // The walk reads listed books with create set, which leaves an empty one.
    EXPECT_EQ(read("404"), "");
}

TEST_F(SearchTest, WalkWithoutAnIndexFindsNothing) {
    put("222", "Sea|Birds 12.50 7. Lin|Ho Bay|Press\n");
    byName("Sea Birds");
    EXPECT_EQ(result(), nothingFound());
    EXPECT_EQ(read("index.txt"), "");
}

// An empty or over-long text matches nothing, but its walk runs as every walk
// does: a missing index is created empty, and so are missing listed books.
TEST_F(SearchTest, EmptyOrOverLongTextWalksTheIndexAndFindsNothing) {
    const std::string longText(kFieldSize, 'S');
    for (void (*search)(const char*) : {byName, byAuthor, byPublisher}) {
        for (const std::string& text : {std::string(), longText}) {
            SCOPED_TRACE("text of " + std::to_string(text.size()) + " characters");
            std::filesystem::remove("index.txt");
            search(text.c_str());
            EXPECT_EQ(result(), nothingFound());
            EXPECT_EQ(read("index.txt"), "");
            put("index.txt", "404 ");
            std::filesystem::remove("404");
            search(text.c_str());
            EXPECT_EQ(result(), nothingFound());
            EXPECT_EQ(read("404"), "");
        }
    }
}

// A text longer than the 49 characters of a field is not cut down to them.
TEST_F(SearchTest, OverLongTextDoesNotMatchTheFieldItBeginsWith) {
    const std::string longest(kFieldSize - 1, 'S');
    put("index.txt", "222 ");
    put("222", longest + " 1 1 " + longest + " " + longest + "\n");
    for (void (*search)(const char*) : {byName, byAuthor, byPublisher}) {
        search(longest.c_str());
        EXPECT_EQ(shown(isbnList), "222");
        search((longest + "S").c_str());
        EXPECT_EQ(result(), nothingFound());
    }
}

TEST_F(SearchTest, ShortRecordsShowEmptyFieldsAndMatchNoEmptyKey) {
    put("index.txt", "555 ");
    put("555", "Tide 3.00\n");
    byName("Tide");
    EXPECT_EQ(result(), (std::vector<std::string>{"555", "Tide", "3.00", "", "", ""}));
    byAuthor("");
    EXPECT_EQ(result(), nothingFound());
}

}  // namespace

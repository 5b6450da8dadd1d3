// The search catalog on the local disk: every change of the table leaves the
// catalog's answers the walk's, and a current catalog spares the opens.
#include "catalog_changes.h"

#include "store_support.h"

namespace {

using storetest::exists;
using storetest::fileBytes;

class CatalogTest : public storetest::ShopTest {
protected:
    void SetUp() override {
        storetest::ShopTest::SetUp();
        setCatalogMarginForTests(catalogcases::kTestMargin);
    }
    void TearDown() override {
        setCatalogMarginForTests(kCatalogMargin);
        storetest::ShopTest::TearDown();
    }
    // Books B0 to B(count - 1), named Book0 onwards, listed in order and old enough
    // to be entered.
    static void stockBooks(int count) {
        std::string index;
        for (int i = 0; i < count; ++i) {
            const std::string isbn = "B" + std::to_string(i);
            catalogcases::put(isbn, "Book" + std::to_string(i) + " 1 1 Kim Bay|Press\n");
            index += isbn + " ";
        }
        catalogcases::put("index.txt", index);
        catalogcases::waitPastMargin();
    }
    // A stocked shop whose catalog vouches for every listed book.
    void stockWithCatalog(const std::string& dir) {
        catalogcases::stockShop(dir);
        catalogcases::waitPastMargin();
        catalogcases::inShop(dir, [] {
            size_t entries = 0;
            ASSERT_TRUE(rebuildCatalog(&entries));
            EXPECT_EQ(entries, 4u);
            EXPECT_EQ(inspectCatalog().state, CatalogReport::State::current);
        });
    }
};

TEST_F(CatalogTest, EveryChangeOfTheTableLeavesTheWalksAnswer) {
    int n = 0;
    for (const catalogcases::Change& change : catalogcases::changes()) {
        SCOPED_TRACE(change.what);
        const std::string dir = shop() + "/" + std::to_string(++n);
        ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
        stockWithCatalog(dir);
        change.make(dir);
        catalogcases::inShop(dir, [&] { catalogcases::expectWalksAnswers(change.what); });
    }
}

TEST_F(CatalogTest, ACurrentCatalogOpensOnlyTheBookShown) {
    stockWithCatalog(".");
    char isbn[kFieldSize];
    BookRecord record;
    size_t before = catalogBookReads();
    ASSERT_TRUE(findBookInCatalog(BookField::publisher, "Kite|Books", isbn, &record));
    EXPECT_STREQ(isbn, "333");
    EXPECT_STREQ(record.price, "9");
    EXPECT_EQ(catalogBookReads() - before, 1u);
    before = catalogBookReads();
    EXPECT_FALSE(findBookInCatalog(BookField::name, "Nowhere", isbn, &record));
    EXPECT_EQ(catalogBookReads() - before, 0u);
}

TEST_F(CatalogTest, ChangedBooksAreReadUntilTheCatalogIsWrittenAgain) {
    // A shop large enough that one change does not rewrite the catalog at once.
    stockBooks(200);
    ASSERT_TRUE(rebuildCatalog());
    const std::string written = fileBytes(kCatalogName);
    catalogcases::overwrite("B7", "Moved 1 1 Kim Bay|Press\n");
    char isbn[kFieldSize];
    BookRecord record;
    size_t before = catalogBookReads();
    ASSERT_TRUE(findBookInCatalog(BookField::name, "Moved", isbn, &record));
    EXPECT_STREQ(isbn, "B7");
    EXPECT_EQ(catalogBookReads() - before, 1u) << "the changed book is read once, and shown";
    EXPECT_EQ(fileBytes(kCatalogName), written) << "one change does not rewrite the catalog";
    EXPECT_EQ(inspectCatalog().state, CatalogReport::State::outOfDate);

    // Enough changed books (old enough to enter) and the next search writes it again.
    for (int i = 10; i < 50; ++i)
        catalogcases::overwrite("B" + std::to_string(i), "Book 1 1 Kim Bay|Press\n");
    catalogcases::waitPastMargin();
    EXPECT_FALSE(findBookInCatalog(BookField::name, "Nowhere", isbn, &record));
    EXPECT_NE(fileBytes(kCatalogName), written);
    EXPECT_EQ(inspectCatalog().state, CatalogReport::State::current);
    before = catalogBookReads();
    EXPECT_FALSE(findBookInCatalog(BookField::name, "Nowhere", isbn, &record));
    EXPECT_EQ(catalogBookReads() - before, 0u);
}

TEST_F(CatalogTest, BooksChangedWithinTheMarginAreNotEntered) {
    catalogcases::stockShop(".");
    size_t entries = 9;
    ASSERT_TRUE(rebuildCatalog(&entries));
    EXPECT_EQ(entries, 0u) << "every book was written just now";
    catalogcases::waitPastMargin();
    ASSERT_TRUE(rebuildCatalog(&entries));
    EXPECT_EQ(entries, 4u);
}

TEST_F(CatalogTest, AMissingCatalogIsMadeByTheNextSearch) {
    catalogcases::stockShop(".");
    catalogcases::waitPastMargin();
    char isbn[kFieldSize];
    BookRecord record;
    ASSERT_TRUE(findBookInCatalog(BookField::name, "Deep", isbn, &record));
    EXPECT_STREQ(isbn, "444");
    const CatalogReport report = inspectCatalog();
    EXPECT_EQ(report.state, CatalogReport::State::current);
    EXPECT_EQ(report.entries, 4u);
}

TEST_F(CatalogTest, TheCheckNamesEntriesThatDisagreeWithTheirBooks) {
    stockWithCatalog(".");
    // The catalog as another program might leave it: 222's entry with its file's
    // very identity but another name, and the whole file's checksum made good.
    std::string bytes = fileBytes(kCatalogName);
    const size_t at = bytes.find("\tTide\t");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 6, "\tTidy\t");
    catalogcases::put(kCatalogName, bytes);
    CatalogReport report = inspectCatalog();
    EXPECT_EQ(report.state, CatalogReport::State::unusable) << "its checksum no longer matches";
    EXPECT_EQ(report.why, "damaged (its checksum does not match)");

    ASSERT_TRUE(rebuildCatalog());
    catalogcases::overwrite("222", "Tidy 5 3 Ann|Ong Bay|Press\n");
    std::vector<CatalogDisagreement> found;
    bool told = false;
    report = inspectCatalog([&](const CatalogReport&) { told = found.empty(); },
                            [&](const CatalogDisagreement& d) { found.push_back(d); });
    EXPECT_TRUE(told) << "the counts come before the disagreements";
    EXPECT_EQ(report.state, CatalogReport::State::outOfDate);
    EXPECT_EQ(report.stale, 1u);
    EXPECT_EQ(report.disagreements, 1u);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].isbn, "222");
    EXPECT_STREQ(found[0].field, "name");
    EXPECT_EQ(found[0].catalogText, "Tide");
    EXPECT_EQ(found[0].bookText, "Tidy");
}

TEST_F(CatalogTest, TheListGivesEveryListedBookOnceInIndexOrder) {
    stockWithCatalog(".");
    catalogcases::put("index.txt", "333 999 111 333 ../x 222 ");
    std::vector<CatalogBook> books;
    ASSERT_TRUE(listCatalogBooks(&books));
    ASSERT_EQ(books.size(), 4u);
    const char* isbns[] = {"333", "999", "111", "222"};
    for (size_t i = 0; i < books.size(); ++i) EXPECT_EQ(books[i].isbn, isbns[i]);
    EXPECT_EQ(books[0].state, FileState::ok);
    EXPECT_STREQ(books[0].fields.publisher, "Kite|Books");
    EXPECT_EQ(books[1].state, FileState::missing);
    EXPECT_FALSE(exists("999")) << "the list creates nothing";
    EXPECT_STREQ(books[3].fields.author, "Ann|Ong");
}

TEST_F(CatalogTest, SearchesAtOnceLeaveAWholeCatalog) {
    stockBooks(300);
    std::vector<pid_t> searchers;
    for (int s = 0; s < 6; ++s) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            int wrong = 0;
            for (int round = 0; round < 15; ++round) {
                // Each round removes the catalog or changes books, so that the
                // searchers keep writing it again at the same time.
                if (s == 0 && round % 3 == 0) ::unlink(kCatalogName);
                char isbn[kFieldSize];
                BookRecord record;
                const std::string want = "Book" + std::to_string((s * 37 + round * 11) % 300);
                if (!findBookInCatalog(BookField::name, want.c_str(), isbn, &record) ||
                    std::string(record.name) != want)
                    ++wrong;
            }
            ::_exit(wrong);
        }
        searchers.push_back(pid);
    }
    for (pid_t pid : searchers) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wrong answers";
    }
    const CatalogReport report = inspectCatalog();
    EXPECT_TRUE(report.state == CatalogReport::State::current ||
                report.state == CatalogReport::State::missing)
        << report.why;
    std::vector<ShopEntry> entries;
    ASSERT_TRUE(listShopEntries(&entries));
    for (const ShopEntry& entry : entries)
        EXPECT_NE(entry.name.rfind(std::string(kCatalogName) + ".", 0), 0u)
            << entry.name << " left behind";
}

// Searches with at most `names` of the index's names a pass (0: the default).
class PassNames {
public:
    explicit PassNames(int names) {
        if (names > 0) ::setenv("TAVORA_INDEX_PASS_NAMES", std::to_string(names).c_str(), 1);
    }
    ~PassNames() { ::unsetenv("TAVORA_INDEX_PASS_NAMES"); }
    PassNames(const PassNames&) = delete;
    PassNames& operator=(const PassNames&) = delete;
};

// A catalog made, then 111 rewritten (its entry no longer vouches for it), 555 no
// longer listed (its entry left), 999 listed with no file, and 111, 222 and 333
// listed again after names a small pass has no room for: one to three names a
// pass give the walk's answers and the same list, and each search writes the
// catalog again as a rebuild makes it.
TEST_F(CatalogTest, EveryNumberOfPassesGivesTheSameAnswersListAndCatalog) {
    const char* books[][2] = {{"111", "Sea 1 1 Ann Bay\n"},  {"222", "Tide 1 1 Ann Bay\n"},
                              {"333", "Sea 1 1 Kim Bay\n"},  {"444", "Tide 1 1 Lee Bay\n"},
                              {"555", "Gone 1 1 Lee Bay\n"}, {"666", "Late 1 1 Ole Far\n"}};
    for (const auto& book : books) catalogcases::put(book[0], book[1]);
    catalogcases::put("index.txt", "111 222 333 444 555 666 ");
    catalogcases::waitPastMargin();
    ASSERT_TRUE(rebuildCatalog());
    const std::string stale = fileBytes(kCatalogName);
    catalogcases::put("111", "Sand 1 1 Ann Bay\n");
    catalogcases::put("index.txt", "111 222 333 111 444 222 999 666 333 ");
    catalogcases::waitPastMargin();
    ASSERT_TRUE(rebuildCatalog());
    const std::string catalog = fileBytes(kCatalogName);
    std::string isbns;
    const std::string lines = catalogLinesForTests(catalog);
    for (size_t at = 0; at < lines.size(); at = lines.find('\n', at) + 1)
        isbns += lines.substr(at, lines.find('\t', at) - at) + " ";
    EXPECT_EQ(isbns, "111 222 333 444 666 ");

    const struct {
        BookField field;
        const char* key;
        const char* isbn;  // "" for none
    } cases[] = {
        {BookField::name, "Late", "666"},  // in the last pass only, after the book with no file
        {BookField::name, "Tide", "222"},  // listed before 444, and again after it
        {BookField::name, "Sea", "333"},   // 111's entry still says Sea
        {BookField::name, "Sand", "111"},
        {BookField::name, "Gone", ""},  // only in the entry of a book no longer listed
        {BookField::author, "Ole", "666"},
    };
    for (int names : {0, 1, 2, 3}) {
        SCOPED_TRACE(names);
        PassNames passes(names);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.key);
            catalogcases::put(kCatalogName, stale);
            ::unlink("999");
            char isbn[kFieldSize] = "";
            BookRecord record{};
            const bool found = findBookInCatalog(c.field, c.key, isbn, &record);
            EXPECT_EQ(found ? isbn : "", std::string(c.isbn));
            const std::string answer = catalogcases::answer(found, isbn, record);
            const bool made = exists("999");
            ::unlink("999");
            const bool walked = findBookByField(c.field, c.key, isbn, &record);
            EXPECT_EQ(answer, catalogcases::answer(walked, isbn, record));
            EXPECT_EQ(made, exists("999"))
                << "a listed book with no file is made as the walk makes it";
            EXPECT_EQ(fileBytes(kCatalogName), catalog) << "written again by the search";
        }
        ::unlink("999");
        catalogcases::put(kCatalogName, stale);
        std::vector<CatalogBook> listed;
        ASSERT_TRUE(listCatalogBooks(&listed));
        std::string shown;
        for (const CatalogBook& book : listed)
            shown +=
                book.isbn + ":" + (book.state == FileState::ok ? book.fields.name : "none") + " ";
        EXPECT_EQ(shown, "111:Sand 222:Tide 333:Sea 444:Tide 999:none 666:Late ");
        EXPECT_EQ(fileBytes(kCatalogName), catalog) << "written again by the list";

        ASSERT_TRUE(rebuildCatalog());
        EXPECT_EQ(fileBytes(kCatalogName), catalog);
    }
}

}  // namespace

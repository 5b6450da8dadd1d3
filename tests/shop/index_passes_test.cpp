// An index of more names than one pass over it holds: check, list --all, export
// --all and import tell and do exactly what they do when it fits one pass, with
// duplicates, a missing book and unlisted files on both sides of a pass's end.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "catalog.h"
#include "tool_support.h"

namespace {

using namespace tooltest;

// Runs the tool with at most this many names a pass (0: the default).
class PassNames {
public:
    explicit PassNames(int names) {
        if (names > 0) ::setenv("TAVORA_INDEX_PASS_NAMES", std::to_string(names).c_str(), 1);
    }
    ~PassNames() { ::unsetenv("TAVORA_INDEX_PASS_NAMES"); }
};

// From one name a pass to more than the index holds.
const int kPassNames[] = {1, 2, 3, 5, 0};

class IndexPasses : public ToolTest {
protected:
    // Tokens 2 and 7 are no names; 111, 222, 978-1 and 333 are listed twice, the
    // second time after names that a small pass has no room for; 333 has no
    // file; 0111 and 777 are not listed (0111 is not 111); no final separator.
    void makeShop() {
        put("index.txt", "111 ../x 222 978-1 333 111 " + std::string(60, '9') +
                             " 444 0555 555\n222 978-1 333 666");
        for (const char* isbn : {"111", "222", "978-1", "444", "0555", "555", "666", "0111", "777"})
            put(isbn, std::string("Book|") + isbn + " 1.00 2 A B\n");
    }
};

TEST_F(IndexPasses, CheckListAndExportTellTheSameInEveryNumberOfPasses) {
    makeShop();
    const std::string check =
        "tavora-shop: index.txt: entry 2 \"../x\" is not a valid book name\n"
        "tavora-shop: index.txt: entry 7 \"" +
        std::string(49, '9') +
        "...\" is not a valid book name\n"
        "tavora-shop: index.txt: 111 listed 2 times\n"
        "tavora-shop: index.txt: 222 listed 2 times\n"
        "tavora-shop: index.txt: 978-1 listed 2 times\n"
        "tavora-shop: index.txt: 333 listed 2 times\n"
        "tavora-shop: 333: listed but has no file\n"
        "tavora-shop: index.txt: does not end with a separator\n"
        "tavora-shop: 0111: book file not listed in index.txt\n"
        "tavora-shop: 777: book file not listed in index.txt\n"
        "tavora-shop: 8 books listed, 2 unlisted, 10 problems\n";
    std::string list, exported;
    for (const char* isbn : {"111", "222", "978-1", "444", "0555", "555", "666", "0111", "777"}) {
        list += std::string(isbn) + std::string(7 - std::strlen(isbn), ' ') + "Book " + isbn +
                std::string(7 - std::strlen(isbn), ' ') + "1.00   2      A       B\n";
        exported += std::string(isbn) + ",Book " + isbn + ",1.00,2,A,B\r\n";
    }
    const auto before = snapshot();
    for (int names : kPassNames) {
        SCOPED_TRACE(names);
        PassNames passes(names);
        Result r = run({"check"});
        EXPECT_EQ(r.err, check);
        EXPECT_EQ(r.status, 1);

        r = run({"list", "--all"});
        EXPECT_EQ(r.out, "ISBN   Name        Price  Stock  Author  Publisher\n" + list);
        EXPECT_EQ(r.err, "tavora-shop: 333: listed but has no file\n");
        EXPECT_EQ(r.status, 1);

        r = run({"export", "--all"});
        EXPECT_EQ(r.out, "isbn,name,price,quantity,author,publisher\r\n" + exported);
        EXPECT_EQ(r.err, "tavora-shop: 333: listed but has no file\n");
        EXPECT_EQ(snapshot(), before) << "a read changed the shop";
    }
}

// The import lists a new book once and a listed book with no file not again,
// within a group and across groups, whether the index's names are held whole or
// only the group's are looked for.
TEST_F(IndexPasses, ImportListsEachNewBookOnceInEveryNumberOfPasses) {
    std::string csv =
        "isbn,name,price,quantity,author,publisher\n"
        "333,Tide,1.00,2,A,B\n"   // listed, no file: made, not listed again
        "888,Tide,1.00,2,A,B\n"   // new
        "0888,Tide,1.00,2,A,B\n"  // new, not 888
        "111,Tide,3.00,2,A,B\n";  // listed: changed
    std::string appended = " 888 0888 ";
    // Past the first group of 256, a new book and one the first group listed.
    for (int i = 0; i < 300; ++i) {
        csv += std::to_string(100000 + i) + ",Book,1.00,2,A,B\n";
        appended += std::to_string(100000 + i) + " ";
    }
    csv += "888,Tide,2.00,2,A,B\n";
    for (int names : kPassNames) {
        SCOPED_TRACE(names);
        TearDown();
        SetUp();
        makeShop();
        const std::string index = read("index.txt");
        const std::string path = beside("books.csv", csv);
        PassNames passes(names);
        Result r = run({"import", path});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("303 created, 2 changed, 0 unchanged, 0 refused\n"), std::string::npos)
            << r.err;
        EXPECT_EQ(read("index.txt"), index + appended);
        EXPECT_EQ(read("888"), "Tide 2.00 2 A B\n");
    }
}

// With a catalog, check tells the same of it in every number of passes: an entry
// whose book was rewritten in place under it, one whose book was replaced with the
// same fields, a book whose entry was dropped, copies of entries put in by hand
// with another name (a book's entry at its own place in index order is the one
// compared, else its first), one of a book no longer listed, and a book listed
// twice; then a catalog of garbage.
TEST_F(IndexPasses, CheckTellsTheCatalogTheSameInEveryNumberOfPasses) {
    put("index.txt", "111 222 111 333 444 555 666 ");
    for (const char* isbn : {"111", "222", "333", "444", "555", "666"})
        put(isbn, std::string("Book|") + isbn + " 1.00 2 A B\n");
    // A book changed within the last two seconds is not entered yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    ASSERT_EQ(run({"catalog"}).err, "tavora-shop: .tavora-catalog: made: 6 books\n");
    std::string lines = catalogLinesForTests(read(".tavora-catalog"));
    auto lineOf = [&lines](const std::string& isbn) {
        const size_t at = lines.find(isbn + "\t");
        return at == std::string::npos ? std::string()
                                       : lines.substr(at, lines.find('\n', at) + 1 - at);
    };
    auto renamed = [](std::string line, const std::string& isbn, const std::string& name) {
        return line.replace(line.find("Book|" + isbn), 8, name);
    };
    const std::string line222 = lineOf("222"), line444 = lineOf("444"), line666 = lineOf("666");
    ASSERT_FALSE(line222.empty() || line444.empty() || line666.empty()) << lines;
    // 444's own entry stays at its place, 444's copy takes 222's; 666's copy comes first.
    lines.replace(lines.find(line222), line222.size(), renamed(line444, "444", "Other"));
    lines.insert(lines.find(line666), renamed(line666, "666", "Sixth"));
    put(".tavora-catalog", catalogOfLinesForTests(lines));
    put("index.txt", "111 222 111 333 444 666 ");
    ASSERT_EQ(::unlink((shop_ + "/555").c_str()), 0);
    {
        std::fstream book(shop_ + "/111", std::ios::in | std::ios::out | std::ios::binary);
        book << "Tidy";
    }
    put("333", "Book|333 1.00 2 A B\n");

    const std::string told =
        "tavora-shop: index.txt: 111 listed 2 times\n"
        "tavora-shop: .tavora-catalog: out of date: 3 of 5 listed books not vouched for, 1 "
        "entries of books no longer listed (searches read those books)\n"
        "tavora-shop: 111: the catalog holds the name \"Book|111\", the book \"Tidy|111\"\n"
        "tavora-shop: 666: the catalog holds the name \"Sixth\", the book \"Book|666\"\n"
        "tavora-shop: 5 books listed, 0 unlisted, 1 problem\n";
    const std::string unusable =
        "tavora-shop: index.txt: 111 listed 2 times\n"
        "tavora-shop: .tavora-catalog: can't be used: not a catalog; the next search or "
        "tavora-shop catalog makes it again\n"
        "tavora-shop: 5 books listed, 0 unlisted, 1 problem\n";
    const std::string catalog = read(".tavora-catalog");
    for (int names : {1, 2, 0}) {
        SCOPED_TRACE(names);
        PassNames passes(names);
        put(".tavora-catalog", catalog);
        const auto before = snapshot();
        Result r = run({"check"});
        EXPECT_EQ(r.err, told);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(snapshot(), before) << "the check changed the shop";

        put(".tavora-catalog", "garbage\n");
        r = run({"check"});
        EXPECT_EQ(r.err, unusable);
    }
}

// find and catalog over a catalog made before 111 was rewritten (its entry, which
// says Sea, no longer vouches for it) and 555 left out of the index (its entry
// left), with 999 listed and no file and names listed again after a small pass's
// end: every number of passes finds the same books in index order and makes the
// same catalog.
TEST_F(IndexPasses, FindAndCatalogGiveTheSameInEveryNumberOfPasses) {
    const char* books[][2] = {{"111", "Sand 1 1 Ann Bay\n"}, {"222", "Tide 1 1 Ann Bay\n"},
                              {"333", "Sea 1 1 Kim Bay\n"},  {"444", "Tide 1 1 Lee Bay\n"},
                              {"555", "Gone 1 1 Lee Bay\n"}, {"666", "Late 1 1 Ole Far\n"}};
    for (const auto& book : books) put(book[0], book[1]);
    put("index.txt", "111 222 333 444 555 666 ");
    // A book changed within the last two seconds is not entered yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    ASSERT_EQ(run({"catalog"}).err, "tavora-shop: .tavora-catalog: made: 6 books\n");
    std::string lines = catalogLinesForTests(read(".tavora-catalog"));
    const size_t line111 = lines.find("111\t");
    ASSERT_EQ(line111, 0u) << lines;
    lines.replace(lines.find("\tSand\t"), 6, "\tSea\t").replace(4, lines.find('\t', 4) - 4, "1");
    const std::string stale = catalogOfLinesForTests(lines);
    put("index.txt", "111 222 333 111 444 222 999 666 333 ");

    const struct {
        const char* text;
        const char* isbns;  // found, in order
    } cases[] = {
        {"Late", "666 "},      // in the last pass only
        {"Sea", "333 "},       // not 111, whose entry says Sea
        {"Tide", "222 444 "},  // 222 first listed before 444
        {"Gone", ""},          // only in the entry of a book no longer listed
        {"Ole", "666 "},
    };
    std::string made;
    for (int names : {0, 1, 2, 3}) {
        SCOPED_TRACE(names);
        PassNames passes(names);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            put(".tavora-catalog", stale);
            const Result r = run({"find", c.text});
            std::string found;
            std::istringstream rows(r.out);
            std::string row;
            for (std::getline(rows, row); std::getline(rows, row);)
                found += row.substr(0, row.find(' ')) + " ";
            EXPECT_EQ(found, c.isbns);
            EXPECT_EQ(r.err, std::string("tavora-shop: 999: listed but has no file\n") +
                                 (*c.isbns ? "" : "tavora-shop: Gone: no book found\n"));
            EXPECT_EQ(r.status, 1);
        }
        EXPECT_EQ(run({"catalog"}).err, "tavora-shop: .tavora-catalog: made: 5 books\n");
        if (names == 0) made = read(".tavora-catalog");
        EXPECT_EQ(read(".tavora-catalog"), made);
    }
}

}  // namespace

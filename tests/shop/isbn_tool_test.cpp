// The ISBN warnings of import and check, run as the real tavora-shop: an ISBN
// written with hyphens or spaces, or with a wrong check digit, is told; a shop's
// own code is not; --isbn-digits stores the digits a scanner reads.
#include "tool_support.h"

namespace {

using namespace tooltest;

class IsbnTool : public ToolTest {};

TEST_F(IsbnTool, ImportWarnsOfWhatAScannerNeverFinds) {
    struct Case {
        const char* isbn;         // as the row writes it
        std::string warning;      // "" for none
        const char* stored;       // the book file's name without --isbn-digits
        const char* digitStored;  // with it
    };
    const std::string separated =
        "an ISBN written with hyphens or spaces, which a scanner never reads: it reads ";
    const Case cases[] = {
        {"9780306406157", "", "9780306406157", "9780306406157"},
        {"978-0-306-40615-7", separated + "9780306406157", "978-0-306-40615-7", "9780306406157"},
        {"0-306-40615-2", separated + "0306406152", "0-306-40615-2", "0306406152"},
        {"9780306406158", "an ISBN-13 whose check digit is wrong: the digits before it make it 7",
         "9780306406158", "9780306406158"},
        {"0306406153", "an ISBN-10 whose check digit is wrong: the digits before it make it 2",
         "0306406153", "0306406153"},
        {"SHOP-0001", "", "SHOP-0001", "SHOP-0001"},
    };
    for (const Case& c : cases) {
        for (bool digits : {false, true}) {
            SCOPED_TRACE(std::string(c.isbn) + (digits ? " --isbn-digits" : ""));
            std::filesystem::remove_all(shop_);
            std::filesystem::create_directory(shop_);
            const std::string csv =
                beside("books.csv", "isbn,name,price,quantity,author,publisher\n" +
                                        std::string(c.isbn) + ",Kites,15.00,3,Ann,Bay\n");
            std::vector<std::string> args{"import", csv};
            if (digits) args.push_back("--isbn-digits");
            Result r = run(args);
            EXPECT_EQ(r.status, 0) << r.err;
            const std::string stored = digits ? c.digitStored : c.stored;
            if (c.warning.empty()) {
                EXPECT_EQ(r.err.find(": an ISBN"), std::string::npos) << r.err;
            } else {
                std::string said = "books.csv:2: " + std::string(c.isbn) + ": " + c.warning;
                if (stored != c.isbn) said += "; stored as " + stored;
                EXPECT_NE(r.err.find(said + "\n"), std::string::npos) << r.err;
            }
            EXPECT_EQ(read(stored), "Kites 15.00 3 Ann Bay\n");
            EXPECT_EQ(read("index.txt"), stored + " ");
        }
    }
}

TEST_F(IsbnTool, CheckWarnsOfTheSameInAShop) {
    put("index.txt", "978-0-306-40615-7 9780306406158 SHOP-1 ");
    for (const char* isbn : {"978-0-306-40615-7", "9780306406158", "SHOP-1"})
        put(isbn, "Kites 15.00 3 Ann Bay\n");
    Result r = run({"check"});
    EXPECT_EQ(r.status, 0) << r.err;  // warnings, no problem of the files
    EXPECT_NE(r.err.find("978-0-306-40615-7: an ISBN written with hyphens or spaces"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("9780306406158: an ISBN-13 whose check digit is wrong"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("SHOP-1:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("3 books listed, 0 unlisted, 0 problems, 2 warnings"), std::string::npos)
        << r.err;
}

}  // namespace

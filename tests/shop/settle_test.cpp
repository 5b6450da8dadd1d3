// Changes killed at the rename that puts their book in place (a void, an import of
// the stock, of the name alone, of the price alone), each then settled or made
// again: check is clean after, and the book holds what the change meant.
#include <cstdio>
#include <cstdlib>

#include "tool_support.h"

namespace {

using namespace tooltest;

// One sale of 111, from 9 to 8, on record and in the book.
const char* const kJournal =
    "1\t2026-12-24T09:00:00Z\ttill-1\tsale\t111\t1\t12.50\t12.50\t9\t8\tSea|Birds\t\n";
const char* const kBook = "Sea|Birds 12.50 8 Lin|Ho Bay|Press\n";

class SettleTool : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        ::setenv("TAVORA_TILL", "office", 1);
        put(".tavora-journal", kJournal);
        put("index.txt", "111 ");
        put("111", kBook);
    }
    void TearDown() override {
        ::unsetenv("TAVORA_TILL");
        ToolTest::TearDown();
    }

    // Runs the tool with the rename of a book killing it.
    Result killedAtRename(const std::vector<std::string>& args) {
        ::setenv("LD_PRELOAD", TAVORA_KILL_AT_RENAME, 1);
        ::setenv("TAVORA_KILL_AT_BOOK_RENAME", "1", 1);
        // A sanitizer's runtime would refuse to come second.
        ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        Result r = run(args, false);
        ::unsetenv("LD_PRELOAD");
        ::unsetenv("TAVORA_KILL_AT_BOOK_RENAME");
        ::unsetenv("ASAN_OPTIONS");
        return r;
    }
};

TEST_F(SettleTool, AChangeKilledAtTheRenameIsSettledAndCheckIsCleanAfter) {
    const std::string header = "ISBN,Name,Price,Quantity,Author,Publisher\n";
    struct Case {
        const char* what;
        std::string csv;                  // imported when set, else line 1 is voided
        std::vector<std::string> settle;  // what the manager runs after
        const char* book;                 // 111 after
    };
    const Case cases[] = {
        {"a void, voided again", "", {"void", "1"}, "Sea|Birds 12.50 9 Lin|Ho Bay|Press\n"},
        {"a void, settled", "", {"settle", "2"}, "Sea|Birds 12.50 9 Lin|Ho Bay|Press\n"},
        {"an import of the stock, settled",
         header + "111,Sea Birds,12.50,20,Lin Ho,Bay Press\n",
         {"settle", "2"},
         "Sea|Birds 12.50 20 Lin|Ho Bay|Press\n"},
        {"an import of the stock, made again",
         header + "111,Sea Birds,12.50,20,Lin Ho,Bay Press\n",
         {"import", "books.csv"},
         "Sea|Birds 12.50 20 Lin|Ho Bay|Press\n"},
        {"an import of the name alone",
         header + "111,Sea Gulls,12.50,8,Lin Ho,Bay Press\n",
         {"settle", "2"},
         "Sea|Gulls 12.50 8 Lin|Ho Bay|Press\n"},
        {"an import of the price alone",
         header + "111,Sea Birds,13.00,8,Lin Ho,Bay Press\n",
         {"settle", "2"},
         "Sea|Birds 13.00 8 Lin|Ho Bay|Press\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        std::vector<std::string> change{"void", "1", "-C", shop_};
        if (!c.csv.empty()) change = {"import", beside("books.csv", c.csv), "-C", shop_};
        EXPECT_EQ(killedAtRename(change).status, 128 + SIGKILL);
        EXPECT_EQ(read("111"), kBook) << "killed before its book";
        Result cut = run({"check"});
        EXPECT_EQ(cut.status, 1);
        const std::string kind = c.csv.empty() ? "void" : "import";
        EXPECT_NE(cut.err.find("journal line 2: the " + kind + " did not reach 111"),
                  std::string::npos)
            << cut.err;

        std::vector<std::string> settle = c.settle;
        if (settle[0] == "import") settle[1] = top_ + "/books.csv";
        settle.push_back("-C");
        settle.push_back(shop_);
        Result settled = run(settle, false);
        EXPECT_EQ(settled.status, 0) << settled.err;
        EXPECT_EQ(read("111"), c.book);
        // A killed import leaves its group's temporary, which check names until
        // the next import of the book or the manager removes it.
        std::remove((shop_ + "/.111 group.tmp").c_str());
        Result check = run({"check"});
        EXPECT_EQ(check.status, 0) << check.err;
        EXPECT_EQ(check.err, "tavora-shop: 1 books listed, 0 unlisted, 0 problems\n");
        // Settled once: the stock moves no further.
        if (settle[0] != "import") {
            Result again = run(settle, false);
            EXPECT_EQ(again.status, 1) << again.err;
            EXPECT_EQ(read("111"), c.book);
        }
    }
}

// A void voided again settles its cut void: the takings stay taken back once.
TEST_F(SettleTool, AVoidCutAndMadeAgainTakesTheMoneyBackOnce) {
    EXPECT_EQ(killedAtRename({"void", "1", "-C", shop_}).status, 128 + SIGKILL);
    Result again = run({"void", "1", "-C", shop_}, false);
    EXPECT_EQ(again.err,
              "tavora-shop: journal line 1: void already; its void had not reached its book, and "
              "is settled now (journal line 3)\n");
    Result sales = run({"sales", "--csv", "-C", shop_}, false);
    EXPECT_NE(sales.out.find("Total,"), std::string::npos) << sales.out;
    EXPECT_NE(sales.out.find(",0.00"), std::string::npos) << "net nil: " << sales.out;
    const std::string journal = read(".tavora-journal");
    EXPECT_NE(journal.find("\tsettle\t111\t\t12.50\t\t8\t9\tSea|Birds\t2\n"), std::string::npos)
        << journal;
}

// What can't be settled says why, and the shop stays as it was.
TEST_F(SettleTool, SettleRefusesWhatReachedItsBookOrIsNoChange) {
    struct Case {
        const char* line;
        const char* why;
    };
    const Case cases[] = {
        {"1", "journal line 1 reached its book: nothing to settle"},
        {"7", "journal line 7 does not exist"},
    };
    for (const Case& c : cases) {
        Result r = run({"settle", c.line, "-C", shop_}, false);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("tavora-shop: settle: ") + c.why + "\n");
    }
    EXPECT_EQ(read("111"), kBook);
    EXPECT_EQ(read(".tavora-journal"), kJournal);
}

}  // namespace

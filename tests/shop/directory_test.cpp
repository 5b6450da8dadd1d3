// The shop directory named the same way for every command: -C DIR or
// --directory DIR after the command or before it, or the trailing DIR of the
// commands that have always taken one; named twice, it is a usage error.
#include <algorithm>

#include "tool_support.h"

namespace {

using namespace tooltest;

// Adds nothing to ToolTest; it gives these tests a suite name of their own.
class Directory : public ToolTest {};

TEST_F(Directory, EveryCommandTakesTheShopAsDashCAndItsTrailingDirStays) {
    // Each row is run with four spellings of the shop, and a fifth where trailingDir is set. The
    // text in said is looked for in both streams joined, so a row need not tell which one carries
    // it.
    const struct {
        std::vector<std::string> command;
        bool trailingDir;
        const char* said;  // on standard output or error
    } commands[] = {
        {{"check"}, true, "tavora-shop: 1 books listed, 0 unlisted, 0 problems\n"},
        {{"list"}, true, "111   Sea"},
        {{"find", "sea"}, true, "111   Sea"},
        {{"export"}, true, "111,Sea,1,1,A,B\r\n"},
        {{"import", "@csv"}, true, ": read as UTF-8; 1 created, 0 changed"},
        {{"remove", "111"}, false, "tavora-shop: 111: removed\n"},
    };
    for (const auto& c : commands) {
        std::vector<std::vector<std::string>> forms;
        // Puts words round the command's own: {"-C", shop_} before find sea gives -C shop_ find
        // sea. The parameter before is a copy, so it can grow into the whole line.
        auto form = [&](std::vector<std::string> before, std::vector<std::string> after) {
            before.insert(before.end(), c.command.begin(), c.command.end());
            before.insert(before.end(), after.begin(), after.end());
            forms.push_back(before);
        };
        form({}, {"-C", shop_});
        form({"-C", shop_}, {});
        form({}, {"--directory", shop_});
        form({"--directory=" + shop_}, {});
        if (c.trailingDir) form({}, {shop_});
        for (std::vector<std::string> args : forms) {
            SCOPED_TRACE(::testing::PrintToString(args));
            // remove and import change the shop, so each spelling starts from a new one that holds
            // only book 111.
            std::filesystem::remove_all(shop_);
            ASSERT_EQ(::mkdir(shop_.c_str(), 0755), 0);
            put("index.txt", "111 ");
            put("111", "Sea 1 1 A B\n");
            const std::string csv = beside("books.csv",
                                           "isbn,name,price,quantity,author,"
                                           "publisher\n222,Tide,2,2,C,D\n");
            // Only an argument that is exactly @csv is replaced; args is a copy, so forms keeps
            // the placeholder.
            std::replace(args.begin(), args.end(), std::string("@csv"), csv);
            // false goes with argument lists that name the shop themselves.
            Result r = run(args, false);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << r.out << r.err;
        }
    }
}

TEST_F(Directory, ShopNamedTwiceIsAUsageErrorAndNothingIsDone) {
    put("index.txt", "111 ");
    put("111", "Sea 1 1 A B\n");
    const auto before = snapshot();
    // Both names give the same directory, so agreeing does not excuse the second one. The pairs
    // cover option and trailing DIR, options on both sides of the command, and the short and long
    // spelling together.
    const std::vector<std::string> cases[] = {
        {"-C", shop_, "check", shop_},
        {"check", "-C", shop_, shop_},
        {"-C", shop_, "remove", "-C", shop_, "111"},
        {"remove", "-C", shop_, "--directory", shop_, "111"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        Result r = run(args, false);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(snapshot(), before);
    }
}

}  // namespace

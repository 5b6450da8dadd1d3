// The shared-disk self-test run alone on one machine: two processes of it take
// turns as two tills would, it says that this proves nothing about other
// machines, and it leaves the shop as it found it.
#include "tool_support.h"

namespace {

using tooltest::ToolTest;

class SelfTestAlone : public ToolTest {};

TEST_F(SelfTestAlone, TwoProcessesTakeTheirTurnsAndLeaveTheShopAsItWas) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;  // besides the book
    };
    const Case cases[] = {
        {"a shop with one book", {}},
        {"the files of a self-test that was cut off",
         {{".tavora-selftest.run.ghost-1", "ghost-1 waiting 0 3 -\n"},
          {".tavora-selftest.turn.ghost-1", "500 ghost-1 250 turn -\n"},
          {".tavora-selftest.inside.ghost-1", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(shop_);
        ASSERT_EQ(::mkdir(shop_.c_str(), 0755), 0);
        put("111", "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n");
        put("index.txt", "111 ");
        for (const auto& file : c.files) put(file.first, file.second);
        auto before = snapshot();
        before[".tavora.lock"] = "";

        const tooltest::Result r =
            run({"selftest", "--shared", "--rounds", "20", "--wait", "1", "-C", shop_}, false);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("proves nothing about other machines"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("selftest: safe: 40 turns in all"), std::string::npos) << r.out;
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(SelfTestAlone, TestsOnlyASharedShop) {
    const tooltest::Result r = run({"selftest", "-C", shop_}, false);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--shared"), std::string::npos) << r.err;
}

}  // namespace

// The shared-disk self-test on one machine: two processes of it take turns as two
// tills would, it says that this proves nothing about other machines, it counts no
// run that takes no turn, it tells a busy lock as busy, and it leaves the shop as
// it found it.
#include <sys/file.h>

#include <chrono>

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

// Two runs started on one machine find each other and take their turns, and say
// that all of them ran on this machine.
TEST_F(SelfTestAlone, RunsOnOneMachineSaySo) {
    std::vector<std::string> logs = {top_ + "/a", top_ + "/b"};
    std::vector<pid_t> runs;
    for (const std::string& log : logs) {
        ASSERT_EQ(::mkdir(log.c_str(), 0755), 0);
        runs.push_back(tooltest::start(
            {"selftest", "--shared", "--rounds", "20", "--wait", "5", "-C", shop_}, log));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        const int status = tooltest::waitFor(runs[i]);
        const std::string out = tooltest::fileBytes(logs[i] + "/out");
        EXPECT_EQ(status, 0) << out;
        EXPECT_NE(out.find("every run that took part ran on this machine, which proves nothing "
                           "about other machines"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("selftest: safe: 40 turns in all"), std::string::npos) << out;
    }
}

// A run file that a program writes and keeps beating, as a run waiting would,
// but that takes no turn: it is named, not counted, and nothing is proven.
TEST_F(SelfTestAlone, APeerThatTakesNoTurnIsNotCounted) {
    ASSERT_EQ(::mkdir((top_ + "/log").c_str(), 0755), 0);
    const pid_t run = tooltest::start(
        {"selftest", "--shared", "--rounds", "20", "--wait", "2", "-C", shop_}, top_ + "/log");
    const std::string fake = ".tavora-selftest.run.fake-1";
    for (int beat = 1; beat <= 40; ++beat) {
        put(fake, "fake-1 waiting 0 " + std::to_string(beat) + " another-machine\n");
        ::usleep(100 * 1000);
    }
    put(fake, "fake-1 done 50 0 another-machine\n");
    const int status = tooltest::waitFor(run);
    const std::string out = tooltest::fileBytes(top_ + "/log/out");
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("fake-1 took no turn this run saw: not counted"), std::string::npos) << out;
    EXPECT_NE(out.find("selftest: not proven: no other run took a turn this run saw"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("safe:"), std::string::npos) << out;
}

// A shop lock kept by another program (as `flock .tavora.lock sleep 60` keeps it)
// makes the run end as busy after one sale's wait: no disk fault is claimed.
TEST_F(SelfTestAlone, ABusyLockIsToldAsBusyAndEndsTheRun) {
    const int lock = ::open((shop_ + "/.tavora.lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    const auto started = std::chrono::steady_clock::now();
    const tooltest::Result r =
        run({"selftest", "--shared", "--rounds", "20", "--wait", "1", "-C", shop_}, false);
    const auto took = std::chrono::steady_clock::now() - started;
    ::close(lock);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("selftest: busy: another program kept the shop lock past a sale's wait"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("unsafe"), std::string::npos) << r.out;
    EXPECT_LT(took, std::chrono::seconds(15));
    std::map<std::string, std::string> left = snapshot();
    left.erase(".tavora.lock");
    EXPECT_TRUE(left.empty()) << left.begin()->first;
}

TEST_F(SelfTestAlone, TestsOnlyASharedShop) {
    const tooltest::Result r = run({"selftest", "-C", shop_}, false);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--shared"), std::string::npos) << r.err;
}

}  // namespace

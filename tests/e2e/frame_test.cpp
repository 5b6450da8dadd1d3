// The three programs' windows in a real X server: title, position, client size,
// File, Exit through the real pulldown bar and GLUT menu, and the software renderer's
// worker threads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "harness.h"

namespace {

struct Frame {
    const char* name;
    const char* binary;
    const char* title;
    int x, y, width, height;
    bool rendererOnOwnThread;  // unless the user sets LP_NUM_THREADS
};

const Frame kFrames[] = {
    {"tavora", e2e::kTavora, "Tavora Bookstore System", 10, 20, 348, 460, true},
    {"tavora_search", e2e::kTavoraSearch, "Tavora Bookstore System", 100, 20, 387, 545, false},
    {"tavora_update", e2e::kTavoraUpdate, "Tavora Bookstore system", 400, 20, 320, 500, true},
};

void PrintTo(const Frame& f, std::ostream* os) { *os << f.name; }

class FrameTest : public ::testing::TestWithParam<Frame> {};

TEST_P(FrameTest, WindowHasItsTitlePositionAndClientSize) {
    const Frame& f = GetParam();
    e2e::ShopDir shop;
    e2e::App app(f.binary, shop.path());
    ASSERT_TRUE(app.waitForWindow()) << app.errorOutput();
    e2e::WindowInfo w = app.info();
    EXPECT_EQ(w.title, f.title);
    EXPECT_EQ(w.x, f.x);
    EXPECT_EQ(w.y, f.y);
    EXPECT_EQ(w.width, f.width);
    EXPECT_EQ(w.height, f.height);
    EXPECT_TRUE(w.viewable);
}

TEST_P(FrameTest, FileExitThroughTheBarEndsTheProgramWithStatusZero) {
    e2e::ShopDir shop;
    e2e::App app(GetParam().binary, shop.path());
    ASSERT_TRUE(app.waitForWindow()) << app.errorOutput();
    // The bar is the last thing drawn; once its face shows, it takes the pointer.
    ASSERT_TRUE(app.waitForPixel(60, app.height() - 12, e2e::kGray));
    ASSERT_TRUE(app.chooseMenu(e2e::App::kFileX, 0));
    EXPECT_EQ(app.waitExit(), 0) << app.errorOutput();
}

TEST_P(FrameTest, AboutEntriesLeaveTheProgramRunning) {
    e2e::ShopDir shop;
    e2e::App app(GetParam().binary, shop.path());
    ASSERT_TRUE(app.waitForWindow()) << app.errorOutput();
    ASSERT_TRUE(app.waitForPixel(60, app.height() - 12, e2e::kGray));
    // The seven credit lines, the empty third one included.
    for (int entry = 0; entry < 7; ++entry) {
        ASSERT_TRUE(app.chooseMenu(app.aboutX(), entry)) << "About entry " << entry;
        EXPECT_TRUE(app.running()) << "after About entry " << entry;
    }
    ASSERT_TRUE(app.chooseMenu(e2e::App::kFileX, 0));
    EXPECT_EQ(app.waitExit(), 0);
}

// The software renderer's worker threads in the process: its threads named llvmpipe-N.
int rendererThreads(pid_t pid) {
    int n = 0;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name.rfind("llvmpipe-", 0) == 0) ++n;
    }
    return n;
}

// Puts LP_NUM_THREADS back as the test found it.
class SavedThreadsSetting {
public:
    SavedThreadsSetting() {
        if (const char* v = std::getenv("LP_NUM_THREADS")) saved_ = v;
    }
    ~SavedThreadsSetting() {
        if (saved_)
            setenv("LP_NUM_THREADS", saved_->c_str(), 1);
        else
            unsetenv("LP_NUM_THREADS");
    }
    SavedThreadsSetting(const SavedThreadsSetting&) = delete;
    SavedThreadsSetting& operator=(const SavedThreadsSetting&) = delete;

private:
    std::optional<std::string> saved_;
};

// Where the frame gives Mesa's software renderer no worker threads, it has none unless the
// user has set LP_NUM_THREADS; the search window keeps the renderer's own default (a thread
// a core); a value the user sets holds in every program.
TEST_P(FrameTest, RendererThreadsFollowTheFrameUnlessTheUserSetsThem) {
    const SavedThreadsSetting saved;
    const Frame& f = GetParam();
    struct Case {
        const char* setting;  // nullptr: unset
        int threads;          // -1: the renderer's default, at least one
    };
    for (const Case& c : {Case{nullptr, f.rendererOnOwnThread ? 0 : -1}, Case{"2", 2}}) {
        SCOPED_TRACE(c.setting ? c.setting : "unset");
        if (c.setting)
            setenv("LP_NUM_THREADS", c.setting, 1);
        else
            unsetenv("LP_NUM_THREADS");
        e2e::ShopDir shop;
        e2e::App app(f.binary, shop.path());
        ASSERT_TRUE(app.waitForWindow()) << app.errorOutput();
        // Drawn once: the renderer's threads have started by then.
        ASSERT_TRUE(app.waitForPixel(60, app.height() - 12, e2e::kGray));
        if (c.threads < 0)
            EXPECT_GE(rendererThreads(app.pid()), 1);
        else
            EXPECT_EQ(rendererThreads(app.pid()), c.threads);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, FrameTest, ::testing::ValuesIn(kFrames),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

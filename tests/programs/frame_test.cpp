// The program frame: menus, their values, the start-up order and the exit.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frame.h"
#include "glrecord.h"
#include "internal.h"

namespace {

// Checks the frame that the shop's programs share by driving it against glrec, which records GLUT
// calls and holds the menus made. Each test starts from a reset toolkit and an empty recording,
// then calls the menu functions directly or sends pointer moves through the installed callbacks,
// and compares the recorded menus and log with what is expected. The tests that end the process
// run in a death-test child, so the exit status is their result.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        muiResetToolkit();
        glrec::reset();
    }
    void TearDown() override { muiResetToolkit(); }
};

TEST_F(FrameTest, ProgramsKeepTheirWindowConstants) {
    struct Case {
        const FrameConstants& frame;
        int x, y, width, height;
        const char* title;
    };
    // STREQ compares case, so the small "system" in the third title is part of what is kept.
    const Case cases[] = {
        {kSaleFrame, 10, 20, 348, 460, "Tavora Bookstore System"},
        {kSearchFrame, 100, 20, 387, 545, "Tavora Bookstore System"},
        {kUpdateFrame, 400, 20, 320, 500, "Tavora Bookstore system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(c.frame.x, c.x);
        EXPECT_EQ(c.frame.y, c.y);
        EXPECT_EQ(c.frame.width, c.width);
        EXPECT_EQ(c.frame.height, c.height);
        EXPECT_STREQ(c.frame.title, c.title);
    }
}

TEST_F(FrameTest, MenusCarryTheirEntriesAndValues) {
    // Cleared first so that the lookups below can only succeed with ids that createMenus stored
    // itself; at() throws for an unknown id.
    fileMenu = aboutMenu = 0;
    createMenus();
    ASSERT_EQ(glrec::menus().size(), 2u);
    const auto& file = glrec::menus().at(fileMenu);
    ASSERT_EQ(file.entries.size(), 1u);
    EXPECT_EQ(file.entries[0], (std::pair<std::string, int>{"Exit", 1}));
    EXPECT_EQ(file.callback, menuSelected);

    const auto& about = glrec::menus().at(aboutMenu);
    EXPECT_EQ(about.callback, menuSelected);
    ASSERT_EQ(about.entries.size(), 7u);
    // Values run from 2 to 8, clear of the 1 that means Exit, so one callback can serve both
    // menus.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(about.entries[i].second, i + 2);
    EXPECT_EQ(about.entries[1].first, "");  // entry 3 is empty
    const std::string& manager = about.entries[2].first;
    const std::string& member = about.entries[3].first;
    ASSERT_NE(manager.find(": "), std::string::npos);
    EXPECT_EQ(member.find(':'), manager.find(':'));
    // Two blanks before the colon show that the shorter label is padded to line up with the
    // manager's.
    EXPECT_EQ(member.substr(member.find(':') - 2, 2), "  ");
    for (int i = 4; i < 7; ++i) {
        const std::string& line = about.entries[i].first;
        // Continuation lines have no label: 27 blanks, then ": " at columns 27 and 28, so a size
        // above 29 means some text follows.
        EXPECT_EQ(line.find_first_not_of(' '), 27u) << line;
        EXPECT_EQ(line.compare(27, 2, ": "), 0) << line;
        EXPECT_GT(line.size(), 29u) << line;
    }
}

// The bar makes each menu the first time the pointer rests on its entry, once, and
// attaches it as it would a menu made at start-up.
TEST_F(FrameTest, EachMenuIsMadeWhenThePointerFirstRestsOnItsEntry) {
    fileMenu = aboutMenu = 0;
    glrec::setGet(GLUT_WINDOW_WIDTH, 348);
    glrec::setGet(GLUT_WINDOW_HEIGHT, 460);
    muiNewUIList(1);
    addMenuBar();
    muiInit();
    glrec::installed().reshape(348, 460);
    EXPECT_TRUE(glrec::menus().empty());

    struct Step {
        const char* where;
        int x, y;      // GLUT's: y from the top
        size_t menus;  // made so far
        bool fileAttached, aboutAttached;
    };
    // The steps build on each other and must stay in this order: the last one shows that returning
    // to File attaches the existing menu, with the count still 2.
    const Step steps[] = {
        {"below the bar", 20, 100, 0, false, false},
        {"over File", 20, 10, 1, true, false},
        {"over About", 320, 10, 2, false, true},
        {"over File again", 20, 10, 2, true, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.where);
        glrec::installed().passive(s.x, s.y);
        EXPECT_EQ(glrec::menus().size(), s.menus);
        const int attached = glrec::attachedMenu(GLUT_LEFT_BUTTON);
        // Without the test for 0, the first step would count as attached, since no menu is
        // attached and both ids are still 0.
        EXPECT_EQ(attached != 0 && attached == fileMenu, s.fileAttached);
        EXPECT_EQ(attached != 0 && attached == aboutMenu, s.aboutAttached);
    }
    ASSERT_EQ(glrec::menus().at(fileMenu).entries.size(), 1u);
    EXPECT_EQ(glrec::menus().at(aboutMenu).entries.size(), 7u);
}

TEST_F(FrameTest, ExitEndsTheProgramWithSuccess) {
    EXPECT_EXIT(menuSelected(1), ::testing::ExitedWithCode(0), "");
}

// The About entries only show their lines: choosing one calls nothing of GLUT or GL,
// leaves the menus as they were and writes no file.
TEST_F(FrameTest, OtherMenuValuesChangeNothing) {
    createMenus();
    const std::vector<std::string> calls = glrec::log();
    const auto menus = glrec::menus();
    const auto files = []() {
        // Each name carries its last write time, so rewriting an existing file shows up as well as
        // making a new one.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
            names.push_back(entry.path().string() + " " +
                            std::to_string(entry.last_write_time().time_since_epoch().count()));
        }
        // directory_iterator promises no order, so the lists are sorted before they are compared.
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::filesystem::path home = std::filesystem::current_path();
    std::string shop = (std::filesystem::temp_directory_path() / "tavora_frame.XXXXXX").string();
    // mkdtemp replaces the X's in place, so shop then holds the real path.
    ASSERT_NE(::mkdtemp(shop.data()), nullptr);
    std::filesystem::current_path(shop);
    const std::vector<std::string> before = files();
    for (int value = 2; value <= 8; ++value) menuSelected(value);
    const std::vector<std::string> after = files();
    // The working directory belongs to the whole process, so it is restored before the directory
    // is removed and before any check.
    std::filesystem::current_path(home);
    std::filesystem::remove_all(shop);
    EXPECT_EQ(after, before);
    EXPECT_EQ(glrec::log(), calls);
    ASSERT_EQ(glrec::menus().size(), menus.size());
    for (const auto& [id, menu] : menus) {
        EXPECT_EQ(glrec::menus().at(id).entries, menu.entries);
        EXPECT_EQ(glrec::menus().at(id).callback, menu.callback);
    }
}

// Runs in the death-test child: the start-up sequence is checked at exit, and a
// wrong one turns the exit status into 3.
void checkStartupAtExit() {
    const std::vector<std::string> want = {
        "glutInit()", "glutInitWindowPosition(400,20)", "glutInitWindowSize(320,500)",
        "glutInitDisplayMode(" + std::to_string(GLUT_DOUBLE | GLUT_RGB) + ")",
        "glutCreateWindow()"};
    std::vector<std::string> got = glrec::log();
    // Only the first five calls are compared in order; a shorter log stays short and so compares
    // unequal.
    got.resize(std::min(got.size(), want.size()));
    std::vector<std::string> tail = glrec::log();
    bool ok = got == want && tail.size() > 2 && tail[tail.size() - 2] == "glutMenuStatusFunc()" &&
              tail.back() == "glutMainLoop()" && muiGetListCons(1) != nullptr &&
              glrec::log("glutCreateMenu").empty();  // the menus wait for the pointer
    // _exit ends the child at once with this status; calling exit again from an exit handler is
    // undefined.
    if (!ok) _exit(3);
}

void screen() {
    muiNewUIList(1);
    muiNewObject();  // a widget, so that list 1 is not empty
    addMenuBar();
}

TEST_F(FrameTest, StartUpRunsInOrderAndEndsTheLoopWithSuccess) {
    char name[] = "tavora_update";
    char* argv[] = {name, nullptr};
    EXPECT_EXIT(
        {
            std::atexit(checkStartupAtExit);
            runProgram(1, argv, kUpdateFrame, screen);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace

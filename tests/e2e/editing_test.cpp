// Text boxes in a real window: the editing keys from the keyboard, the special keys
// that reach the program, and the X clipboard and primary selection both ways against
// another X client (xclip), with UTF-8 and Latin-1 text.
#include <GL/freeglut.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness.h"

// Last: Xlib's macros (None, Bool) would clash with GoogleTest's names.
#include <X11/Xlib.h>

namespace {

using namespace e2e;

const char* const kWindow = EDIT_WINDOW_BIN;

// The window's two boxes: x 10 to 290, box 1 from y 100 and box 2 from y 50.
constexpr int kBoxY[] = {0, 100, 50};
int cellX(int col) { return 10 + 9 * col + 4; }

bool haveXclip() {
    return run({"sh", "-c", "command -v xclip"}).find("xclip") != std::string::npos;
}

// Another X client offers the bytes as a selection ("clipboard" or "primary") in one
// form (UTF8_STRING or STRING). xclip reads them, then leaves a child behind that holds
// the selection until another program takes it or the X server ends; true once the
// selection reads back.
bool offer(const std::string& selection, const std::string& target, const std::string& bytes) {
    display();
    ShopDir dir;
    dir.put("text", bytes);
    const std::string path = dir.file("text");
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(path.c_str(), O_RDONLY);
        const int null = open("/dev/null", O_RDWR);
        dup2(in, 0);
        dup2(null, 1);
        dup2(null, 2);
        // Nothing of the test's own (the pipes of its programs) may stay open in xclip.
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        execlp("xclip", "xclip", "-selection", selection.c_str(), "-t", target.c_str(), "-i",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return waitUntil([&] {
        return run({"xclip", "-o", "-selection", selection, "-t", target}) == bytes;
    });
}

// What another X client reads of a selection in one form.
std::string read(const std::string& selection, const std::string& target) {
    return run({"xclip", "-o", "-selection", selection, "-t", target});
}

// The window's copy is taken when it has read the keys: true once another program
// reads the text as the clipboard, as UTF-8.
bool clipboardReads(const std::string& utf8) {
    return waitUntil([&] { return read("clipboard", "UTF8_STRING") == utf8; });
}

class Editing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(app_.waitForWindow()) << app_.errorOutput();
        ASSERT_TRUE(app_.waitForLine("ready"));
        app_.raise();
    }
    // Enter in the box that has the focus: its text as the window printed it.
    std::string entered() {
        app_.key("Return");
        std::string line;
        return app_.nextLine(&line) ? line : "<nothing printed>";
    }
    void clickInto(int box, int col = 30) { app_.click(cellX(col), kBoxY[box] + 13); }
    // Focuses the box and empties it.
    void empty(int box) {
        clickInto(box);
        app_.key("ctrl+u");
    }

    App app_{kWindow};
};

TEST_F(Editing, KeysMoveTheCaretExtendTheSelectionAndDelete) {
    struct Case {
        const char* name;
        std::string start;  // typed into the emptied box 1
        std::string keys;   // then these, as xdotool names them
        std::string typed;  // and then this typed
        std::string text;
    };
    const Case cases[] = {
        {"Left, Left, Home, then a letter at the start", "123", "Left Left Home", "x", "x123"},
        {"Left twice, then a letter there", "123", "Left Left", "x", "1x23"},
        {"Shift+Left twice, then a letter for the two", "abcd", "shift+Left shift+Left", "X",
         "abX"},
        {"Home, Shift+End selects all, then a letter for it", "abcd", "Home shift+End", "Y", "Y"},
        {"Home, Right, Delete removes the second", "abcd", "Home Right Delete", "", "acd"},
        {"the keypad's Delete too", "abcd", "Home KP_Delete", "", "bcd"},
        {"Ctrl+A then BackSpace empties", "abcd", "ctrl+a BackSpace", "", ""},
        {"Right at the end, End after Home", "ab", "Right Home End", "c", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        empty(1);
        app_.type(c.start);
        app_.key(c.keys);
        if (!c.typed.empty()) app_.type(c.typed);
        EXPECT_EQ(entered(), "1:" + c.text);
    }
}

TEST_F(Editing, AClickIntoAnotherBoxPlacesTheCaretWhereItLands) {
    empty(2);
    app_.type("abcdef");
    empty(1);
    app_.type("1");
    clickInto(2, 2);  // box 2 did not have the focus
    app_.type("Q");
    EXPECT_EQ(entered(), "2:abQcdef");
}

TEST_F(Editing, SpecialKeysNoBoxTakesGoToTheProgram) {
    empty(1);
    app_.key("F2 Up");
    std::string line;
    ASSERT_TRUE(app_.nextLine(&line));
    EXPECT_EQ(line.rfind("special " + std::to_string(GLUT_KEY_F2) + " ", 0), 0u) << line;
    ASSERT_TRUE(app_.nextLine(&line));
    EXPECT_EQ(line.rfind("special " + std::to_string(GLUT_KEY_UP) + " ", 0), 0u) << line;
    EXPECT_EQ(entered(), "1:");
}

TEST_F(Editing, PastesTheClipboardAndThePrimarySelectionOfAnotherProgram) {
    if (!haveXclip()) GTEST_SKIP() << "needs xclip (scripts/deps.sh installs it)";
    struct Case {
        const char* name;
        const char* selection;
        const char* target;
        std::string bytes;  // as the other program offers them
        std::string text;   // what the box then holds, Latin-1
    };
    const Case cases[] = {
        {"UTF-8 from the clipboard; what Latin-1 lacks is left out", "clipboard", "UTF8_STRING",
         "Cr\xc3\xa8me br\xc3\xbbl\xc3\xa9"
         "e \xe2\x82\xac"
         "5",
         "Cr\xe8me br\xfbl\xe9"
         "e 5"},
        {"Latin-1 from the clipboard", "clipboard", "STRING", "Caf\xe9 M\xfcller",
         "Caf\xe9 M\xfcller"},
        {"control characters are left out", "clipboard", "UTF8_STRING", "a\tb\nc\r\n", "abc"},
        {"cut at the box's 200 characters", "clipboard", "STRING", std::string(250, 'z'),
         std::string(200, 'z')},
        {"UTF-8 from the primary selection", "primary", "UTF8_STRING", "Jos\xc3\xa9", "Jos\xe9"},
        {"Latin-1 from the primary selection", "primary", "STRING", "\xe0 la", "\xe0 la"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(offer(c.selection, c.target, c.bytes));
        empty(1);
        if (std::string(c.selection) == "clipboard")
            app_.key("ctrl+v");
        else
            app_.click(cellX(0), kBoxY[1] + 13, Button::middle);
        EXPECT_EQ(entered(), "1:" + c.text);
    }
}

TEST_F(Editing, CopyAndCutOfferTheSelectionToOtherPrograms) {
    if (!haveXclip()) GTEST_SKIP() << "needs xclip (scripts/deps.sh installs it)";
    ASSERT_TRUE(bindKeysym("eacute"));
    empty(1);
    app_.type("xCaf");
    app_.key("eacute");
    app_.type("y");
    // From before "y" back over "Caf\xe9".
    app_.key("End Left shift+Left shift+Left shift+Left shift+Left");
    app_.key("ctrl+c");
    EXPECT_TRUE(clipboardReads("Caf\xc3\xa9"));
    EXPECT_EQ(read("clipboard", "STRING"), "Caf\xe9");
    const std::string targets = read("clipboard", "TARGETS");
    EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos) << targets;
    EXPECT_NE(targets.find("STRING"), std::string::npos) << targets;
    EXPECT_EQ(entered(), "1:xCaf\xe9y") << "a copy leaves the text";

    // The cut takes the selection out of the box and into the clipboard, which the other
    // box and another program then read.
    app_.key("Home shift+Right ctrl+x");
    EXPECT_EQ(entered(), "1:Caf\xe9y");
    EXPECT_TRUE(clipboardReads("x"));
    empty(2);
    app_.key("ctrl+v");
    EXPECT_EQ(entered(), "2:x");

    // Another program that takes the clipboard over is pasted from next.
    ASSERT_TRUE(offer("clipboard", "UTF8_STRING", "new"));
    app_.key("ctrl+v");
    EXPECT_EQ(entered(), "2:xnew");
}

TEST_F(Editing, ARequestFromAProgramThatWentAwayEndsNothing) {
    if (!haveXclip()) GTEST_SKIP() << "needs xclip (scripts/deps.sh installs it)";
    empty(1);
    app_.type("kept");
    app_.key("ctrl+a ctrl+c");
    ASSERT_TRUE(clipboardReads("kept"));
    // A client asks for the clipboard into a window of its own, then goes before the
    // answer can come; the answer's calls on that window fail.
    Display* other = XOpenDisplay(display());
    ASSERT_NE(other, nullptr);
    const Window gone = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
    XConvertSelection(other, XInternAtom(other, "CLIPBOARD", False),
                      XInternAtom(other, "UTF8_STRING", False), XInternAtom(other, "GOT", False),
                      gone, CurrentTime);
    XDestroyWindow(other, gone);
    XCloseDisplay(other);
    EXPECT_TRUE(clipboardReads("kept")) << app_.errorOutput();
    EXPECT_TRUE(app_.running()) << app_.errorOutput();
    EXPECT_EQ(entered(), "1:kept");
}

}  // namespace

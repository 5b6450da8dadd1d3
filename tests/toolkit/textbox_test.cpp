// The text box: editing, caret placement and focus driven through the dispatcher,
// and the recorded look of its frame, face, shown text, band and caret.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "expected_calls.h"

namespace {

using namespace expect;

// A box from x 10 to 150 shows 14 cells; its event area runs from y 100 to 127.
constexpr int kXmin = 10, kXmax = 150, kYmin = 100;
// Ten pixels above the box's bottom edge, well inside its event area, so presses that don't care
// about height use it as their default.
constexpr int kY = kYmin + 10;

// The middle of character cell col.
int cellX(int col) { return kXmin + 9 * col + 4; }

// Sends the codes to the dispatcher, so they reach whichever box has the focus, or none. Reading
// the string as unsigned char keeps Latin-1 letters in 128 to 255, where a signed char would turn
// \xea into a negative key code. The string's length sets the end of the loop, so a zero byte is
// sent as well.
void typeKeys(const std::string& keys) {
    for (unsigned char c : keys) muiHandleEvent(muiEventKey, c, 0, 0);
}
// Goes through the dispatcher, which picks the box under the point. It therefore also tests the
// hit area and moves the focus, unlike the tests that call muiTextboxHandler directly.
void press(int x, int y = kY) { muiHandleEvent(muiEventPress, 0, x, y); }
void drag(int x, int y = kY) { muiHandleEvent(muiEventDrag, 0, x, y); }
void release(int x, int y = kY) { muiHandleEvent(muiEventRelease, 0, x, y); }

// Opens the box's record so tests can read or set anchor and caret. The cast checks nothing, so
// the object must be a text box.
MuiTextboxRecord* rec(muiObject* box) { return static_cast<MuiTextboxRecord*>(box->object); }

// A case's own screen: the toolkit started again with one box, holding text, in list 1.
muiObject* freshBox(const char* text) {
    // Cases of one test put their boxes at the same place. Without the reset the earlier boxes
    // would still lie under the next press.
    muiResetToolkit();
    muiNewUIList(1);
    muiObject* box = muiNewTextbox(kXmin, kXmax, kYmin);
    // Leaves the caret at the end of the text and gives no focus, so a case must press or activate
    // the box before its keys count.
    muiSetTextboxString(box, text);
    return box;
}

// The frame and face of the 10..150 box at y 100: four rings reaching y 128.
Log frameAndFace() {
    // The rings step inwards one pixel at a time and the face fills what they leave. Whole logs
    // are compared, so the order of the entries matters as much as their values.
    Log out;
    append(out, bevel(10, 150, 100, 128, kDarkGray, kWhite));
    append(out, bevel(11, 149, 101, 127, kBlack, kLightGray));
    append(out, bevel(12, 148, 102, 126, kGray, kDarkGray));
    append(out, bevel(13, 147, 103, 125, kRose, kRose));
    append(out, {"glColor3f(198,113,113)", "glRecti(14,104,147,125)"});
    return out;
}

// Text starts 6 pixels right of the box's left edge and 9 above its bottom. That is 2 pixels right
// of where a caret at position 0 stands, x 14.
Log shownText(const std::string& shown) { return drawnString(16, 109, shown, "9by15"); }

// The caret is two vertical lines side by side, making it 2 pixels wide. The result has nine
// entries, and the tests that cut the end off a log rely on that number.
Log caretAt(int x) {
    return {"glColor3f(0,0,255)",
            "glBegin(GL_LINE_STRIP)",
            vertex(x, 107),
            vertex(x, 122),
            "glEnd()",
            "glBegin(GL_LINE_STRIP)",
            vertex(x + 1, 107),
            vertex(x + 1, 122),
            "glEnd()"};
}

// Gives its tests an open list 1 to put boxes in, on top of the state that ToolkitTest prepares.
class TextboxTest : public ToolkitTest {
protected:
    void SetUp() override {
        // The base set-up has to come first, because the list is made in the toolkit state it
        // leaves behind.
        ToolkitTest::SetUp();
        muiNewUIList(1);
    }
};

// Checks a new box's fields before any event or text. The boxes can share one list and overlap
// because no press is sent here.
TEST_F(TextboxTest, NewBoxIsEmptyInactiveAndTwentySevenPixelsHigh) {
    struct Case {
        int xmin, xmax, columns;
    };
    // Columns come from the width; a box no wider than its frame shows none.
    const Case cases[] = {{10, 150, 14}, {10, 290, 30}, {10, 27, 0}, {10, 10, 0}, {10, 5, 0}};
    // A width of 140 gives 14 columns and 280 gives 30, while 17 is too narrow for one. The last
    // case has its right edge left of its left edge, and the count must still be 0, not negative.
    for (const Case& c : cases) {
        muiObject* box = muiNewTextbox(c.xmin, c.xmax, kYmin);
        SCOPED_TRACE(c.xmax);
        EXPECT_EQ(box->type, muiTextbox);
        EXPECT_EQ(box->ymax, kYmin + 27);
        EXPECT_EQ(box->active, 0);
        EXPECT_EQ(box->handler, muiTextboxHandler);
        EXPECT_STREQ(muiGetTextboxString(box), "");
        EXPECT_EQ(rec(box)->anchor, 0);
        EXPECT_EQ(rec(box)->caret, 0);
        EXPECT_EQ(rec(box)->columns, c.columns);
    }
}

// Plays short scripts of presses, drags and keys against a box, then compares the text and both
// ends of the selection. Equal anchor and caret mean no selection. Otherwise the characters from
// the lower position up to, but not including, the higher one are selected.
TEST_F(TextboxTest, EditingKeysChangeTextAndInsertionPoint) {
    // One step of a case: a press or drag at a character cell, or keys typed.
    struct Step {
        // Press and Drag read col, and Keys reads keys; the member a step doesn't use is filled
        // with 0 or an empty string.
        enum { Press, Drag, Keys } what;
        int col;
        std::string keys;
    };
    struct Case {
        const char* name;
        const char* start;
        std::vector<Step> steps;
        std::string text;
        // Anchor is where the selection began and caret is the end that moves, so a leftward
        // selection has the caret below the anchor.
        int anchor, caret;
    };
    // For example, a press at 2 and a drag to 5 in "abcdefg" select "cde". Backspace then leaves
    // "abfg" with both positions at 2, while X gives "abXfg" with both at 3. Some literals are
    // split in two because a hex escape takes in all hex digits after it: "\x0c" followed directly
    // by b would be read as one code.
    const Case cases[] = {
        {"typing appends", "", {{Step::Keys, 0, "abc"}}, "abc", 3, 3},
        {"typing inserts at the caret",
         "abcd",
         {{Step::Press, 2, ""}, {Step::Keys, 0, "X"}},
         "abXcd",
         3,
         3},
        {"backspace removes the character before the caret",
         "abc",
         {{Step::Keys, 0, "\b"}},
         "ab",
         2,
         2},
        {"backspace inside the text",
         "abcd",
         {{Step::Press, 2, ""}, {Step::Keys, 0, "\b"}},
         "acd",
         1,
         1},
        {"backspace at the start changes nothing",
         "abc",
         {{Step::Press, 0, ""}, {Step::Keys, 0, "\b"}},
         "abc",
         0,
         0},
        {"backspace removes a selection of 2 to 4",
         "abcdefg",
         {{Step::Press, 2, ""}, {Step::Drag, 5, ""}, {Step::Keys, 0, "\b"}},
         "abfg",
         2,
         2},
        {"a letter replaces the selection",
         "abcdefg",
         {{Step::Press, 2, ""}, {Step::Drag, 5, ""}, {Step::Keys, 0, "X"}},
         "abXfg",
         3,
         3},
        {"a selection dragged leftwards is replaced too",
         "abcdefg",
         {{Step::Press, 5, ""}, {Step::Drag, 2, ""}, {Step::Keys, 0, "X"}},
         "abXfg",
         3,
         3},
        {"drag extends from where the press was",
         "abcdefg",
         {{Step::Press, 1, ""}, {Step::Drag, 3, ""}, {Step::Drag, 6, ""}},
         "abcdefg",
         1,
         6},
        {"ctrl+u empties the text", "abc", {{Step::Keys, 0, "\x15"}}, "", 0, 0},
        {"ctrl+u with a selection empties it all",
         "abcdef",
         {{Step::Press, 1, ""}, {Step::Drag, 2, ""}, {Step::Keys, 0, "\x15"}},
         "",
         0,
         0},
        {"enter and line feed leave text and caret",
         "abc",
         {{Step::Press, 1, ""}, {Step::Keys, 0, "\r\n"}},
         "abc",
         1,
         1},
        {"enter leaves a selection",
         "abcdef",
         {{Step::Press, 1, ""}, {Step::Drag, 4, ""}, {Step::Keys, 0, "\r"}},
         "abcdef",
         1,
         4},
        {"escape and the control codes that edit nothing are dropped",
         "",
         {{Step::Keys, 0,
           "a\x1b\x02\x1f\x0b\x0c"
           "b"}},
         "ab",
         2,
         2},
        {"a control code keeps a selection",
         "abcd",
         {{Step::Press, 1, ""}, {Step::Drag, 3, ""}, {Step::Keys, 0, "\x1b\x02"}},
         "abcd",
         1,
         3},
        {"Latin-1 and the codes 128 to 159 are stored as typed",
         "",
         {{Step::Keys, 0, "In\xeas\x85\xa0\xff"}},
         "In\xeas\x85\xa0\xff",
         7,
         7},
        {"key code 0 is dropped", "ab", {{Step::Keys, 0, std::string(1, '\0')}}, "ab", 2, 2},
        {"key code 0 keeps a selection",
         "abcd",
         {{Step::Press, 1, ""}, {Step::Drag, 3, ""}, {Step::Keys, 0, std::string(1, '\0')}},
         "abcd",
         1,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        muiObject* box = freshBox(c.start);
        // Gives the box the focus, without which the keys would go nowhere, and puts the caret
        // after the last character. A case that begins with its own press simply moves it again.
        press(cellX(static_cast<int>(std::string(c.start).size())));
        for (const Step& s : c.steps) {
            if (s.what == Step::Press) press(cellX(s.col));
            if (s.what == Step::Drag) drag(cellX(s.col));
            if (s.what == Step::Keys) typeKeys(s.keys);
        }
        EXPECT_EQ(std::string(muiGetTextboxString(box)), c.text);
        // The anchor is checked along with the caret because a selection left over by mistake
        // would make the next letter replace text.
        EXPECT_EQ(rec(box)->anchor, c.anchor);
        EXPECT_EQ(rec(box)->caret, c.caret);
    }
}

// Covers the caret moves, with and without Shift, and the keys that delete or select all. A plain
// move drops the selection; with Shift the anchor stays and only the caret moves.
TEST_F(TextboxTest, MoveKeysDeleteAndSelectAllEditAtTheCaret) {
    // Shift is a flag combined with the key code by OR. Codes 127 and 1 are the ASCII characters
    // that Delete and Ctrl+A produce.
    constexpr int kShift = muiKeyShift, kDel = 127, kAll = 1;
    struct Case {
        const char* name;
        const char* start;
        int pressCol, dragCol;  // dragCol -1: no drag
        std::vector<int> keys;  // key codes, as the dispatcher passes them
        std::string text;
        int anchor, caret;
    };
    const int L = muiKeyLeft, R = muiKeyRight, H = muiKeyHome, E = muiKeyEnd;
    // In the first case the caret goes from 3 to 2, 1 and 0, so x lands in front and the caret
    // ends at 1. Left over a selection of 1 to 4 goes to 1 and not to 3, because it collapses the
    // selection instead of stepping. Right does the same towards the higher end, whichever way the
    // selection was dragged.
    const Case cases[] = {
        {"Left, Left, Home, then a letter goes in at the start",
         "123",
         3,
         -1,
         {L, L, H, 'x'},
         "x123",
         1,
         1},
        {"Left twice, then a letter goes in there", "123", 3, -1, {L, L, 'x'}, "1x23", 2, 2},
        {"Left stops at the start, Right at the end", "ab", 0, -1, {L, R, R, R}, "ab", 2, 2},
        {"End after Home", "abc", 1, -1, {H, E}, "abc", 3, 3},
        {"Shift+Left extends from the caret",
         "abcd",
         4,
         -1,
         {kShift | L, kShift | L},
         "abcd",
         4,
         2},
        {"a letter replaces what Shift selected",
         "abcd",
         4,
         -1,
         {kShift | L, kShift | L, 'X'},
         "abX",
         3,
         3},
        {"Shift+Home and Shift+End keep the anchor", "abcd", 2, -1, {kShift | H}, "abcd", 2, 0},
        {"Shift+End", "abcd", 1, -1, {kShift | E}, "abcd", 1, 4},
        {"Shift+Right stops at the end", "ab", 1, -1, {kShift | R, kShift | R}, "ab", 1, 2},
        {"Left over a selection goes to its start", "abcdef", 1, 4, {L}, "abcdef", 1, 1},
        {"Right over a selection goes to its end", "abcdef", 4, 1, {R}, "abcdef", 4, 4},
        {"Home over a selection leaves none", "abcdef", 1, 4, {H}, "abcdef", 0, 0},
        {"Delete removes the character after the caret", "abcd", 1, -1, {kDel}, "acd", 1, 1},
        {"Delete at the end changes nothing", "ab", 2, -1, {kDel}, "ab", 2, 2},
        {"Delete removes the selection", "abcdef", 1, 4, {kDel}, "aef", 1, 1},
        {"Ctrl+A selects the whole text", "abc", 1, -1, {kAll}, "abc", 0, 3},
        {"Ctrl+A then Backspace empties", "abc", 1, -1, {kAll, '\b'}, "", 0, 0},
        {"Shift+Tab's code is no editing key", "abc", 1, -1, {muiKeyBackTab | kShift}, "abc", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        muiObject* box = freshBox(c.start);
        // Focuses the box and sets both anchor and caret to the column; a drag after it moves the
        // caret alone.
        press(cellX(c.pressCol));
        if (c.dragCol >= 0) drag(cellX(c.dragCol));
        // Sent straight to the dispatcher because typeKeys can carry no code above 255.
        for (int key : c.keys) muiHandleEvent(muiEventKey, key, 0, 0);
        EXPECT_EQ(std::string(muiGetTextboxString(box)), c.text);
        EXPECT_EQ(rec(box)->anchor, c.anchor);
        EXPECT_EQ(rec(box)->caret, c.caret);
    }
}

// Follows a GLUT special key from muiSpecialCallback to its receiver. The focused box uses up the
// keys it edits with; other keys, and all those here sent with no box focused, go to the program's
// callback if there is one.
TEST_F(TextboxTest, SpecialKeysGoToTheFocusedBoxOrElseToTheProgram) {
    // Static, so that the lambda below can fill it without a capture. It outlives a single run and
    // is therefore cleared before each one.
    static std::vector<std::vector<int>> heard;
    struct Case {
        const char* name;
        bool focused;
        int key, modifiers;
        int anchor, caret;         // the box afterwards; it starts at 2 in "abcd"
        std::vector<int> program;  // what the program's callback heard: key, x, y
        int redisplays;
    };
    // The program hears y counted from the bottom: 40 from the top of a window 200 high becomes
    // 160. An empty program list marks a key that the box takes for itself.
    const Case cases[] = {
        {"Left moves the caret", true, GLUT_KEY_LEFT, 0, 1, 1, {}, 1},
        {"Shift+Right extends the selection", true, GLUT_KEY_RIGHT, GLUT_ACTIVE_SHIFT, 2, 3, {}, 1},
        {"Home", true, GLUT_KEY_HOME, 0, 0, 0, {}, 1},
        {"Shift+End", true, GLUT_KEY_END, GLUT_ACTIVE_SHIFT, 2, 4, {}, 1},
        {"the keypad's Delete", true, GLUT_KEY_DELETE, 0, 2, 2, {}, 1},
        {"F2 goes to the program, y upwards",
         true,
         GLUT_KEY_F2,
         0,
         2,
         2,
         {GLUT_KEY_F2, 30, 200 - 40},
         1},
        {"Up is no editing key", true, GLUT_KEY_UP, 0, 2, 2, {GLUT_KEY_UP, 30, 160}, 1},
        {"with no box focused Left goes to the program",
         false,
         GLUT_KEY_LEFT,
         0,
         2,
         2,
         {GLUT_KEY_LEFT, 30, 160},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs with and without a listening program. The run without one expects
        // silence, so the callback set in the run before must be gone after the reset.
        for (bool programListens : {true, false}) {
            muiResetToolkit();
            glrec::reset();
            heard.clear();
            muiNewUIList(1);
            muiObject* box = muiNewTextbox(kXmin, kXmax, kYmin);
            muiSetTextboxString(box, "abcd");
            // Set directly and not by a press, because a press would also give the focus and spoil
            // the case where no box has it.
            rec(box)->anchor = rec(box)->caret = 2;
            if (c.focused) muiActivateTextbox(box);
            if (programListens)
                muiSetSpecialKeyCallback([](int key, int x, int y) {
                    heard.push_back({key, x, y});
                });
            // Tells the toolkit the window is 300 by 200. It needs the height to turn GLUT's y
            // around before the program hears it.
            muiReshapeCallback(300, 200);
            // Drops the calls made during set-up, so the redisplay count below belongs to the
            // special key alone.
            glrec::clearCalls();
            // Stands for the modifier keys held down while GLUT delivers the special key.
            glrec::window().modifiers = c.modifiers;
            muiSpecialCallback(c.key, 30, 40);
            glrec::window().modifiers = 0;
            EXPECT_EQ(rec(box)->anchor, c.anchor);
            EXPECT_EQ(rec(box)->caret, c.caret);
            // Delete is the one key in the table that alters the text: with the caret at 2 it
            // takes out the c.
            EXPECT_EQ(std::string(muiGetTextboxString(box)),
                      c.key == GLUT_KEY_DELETE ? "abd" : "abcd");
            const bool toProgram = !c.program.empty();
            EXPECT_EQ(heard, programListens && toProgram ? std::vector<std::vector<int>>{c.program}
                                                         : std::vector<std::vector<int>>{});
            // A key that reaches nobody asks for no redisplay.
            const int redisplays = toProgram && !programListens ? 0 : c.redisplays;
            EXPECT_EQ(glrec::log("glutPostRedisplay").size(), static_cast<size_t>(redisplays));
        }
    }
}

TEST_F(TextboxTest, CopyCutAndPasteGoThroughTheClipboard) {
    // Without X the selections stay within the process.
    muiObject* a = muiNewTextbox(kXmin, kXmax, kYmin);
    // Fifty pixels higher, so the two boxes' event areas, 100 to 127 and 150 to 177, do not
    // overlap.
    muiObject* b = muiNewTextbox(kXmin, kXmax, kYmin + 50);
    muiSetTextboxString(a, "Cr\xe8me");
    // Gives the focus and selects all the text, so the Ctrl+C that follows has both a receiver and
    // something to copy.
    muiSelectTextboxText(a);
    muiHandleEvent(muiEventKey, 3, 0, 0);  // Ctrl+C
    EXPECT_STREQ(muiGetTextboxString(a), "Cr\xe8me") << "a copy leaves the text";
    // The process keeps the copied text as Latin-1, one byte a character, just as the box holds
    // it.
    EXPECT_EQ(muiState.selections.text[muiClipboard], "Cr\xe8me");

    muiSetTextboxString(b, "ab");
    muiActivateTextbox(b);
    // Puts the caret between a and b. The five pasted characters go in there and leave the caret
    // after them, at 1 + 5 = 6.
    rec(b)->anchor = rec(b)->caret = 1;
    muiHandleEvent(muiEventKey, 22, 0, 0);  // Ctrl+V
    EXPECT_STREQ(muiGetTextboxString(b), "aCr\xe8meb");
    EXPECT_EQ(rec(b)->caret, 6);

    // Ctrl+X copies and removes the selection; with nothing selected neither copy nor
    // cut touches the clipboard.
    rec(b)->anchor = 0;
    // With the anchor at 0 this selects "aCr", which includes characters pasted a moment ago.
    rec(b)->caret = 3;
    muiHandleEvent(muiEventKey, 24, 0, 0);
    EXPECT_STREQ(muiGetTextboxString(b), "\xe8meb");
    EXPECT_EQ(muiState.selections.text[muiClipboard], "aCr");
    muiHandleEvent(muiEventKey, 3, 0, 0);
    muiHandleEvent(muiEventKey, 24, 0, 0);
    EXPECT_EQ(muiState.selections.text[muiClipboard], "aCr");
    EXPECT_STREQ(muiGetTextboxString(b), "\xe8meb");
}

// A paste drops what a box can't take, replaces the selection and fills the box up to 200
// characters at most. Afterwards nothing is selected and the caret stands after the last character
// that went in.
TEST_F(TextboxTest, PasteTakesWhatABoxTakesReplacesTheSelectionAndStopsAtTheLimit) {
    struct Case {
        const char* name;
        std::string start;
        int anchor, caret;
        std::string clipboard;
        std::string text;
        int at;  // the caret afterwards
    };
    // In the limit case 195 characters leave room for five, so "01234" goes in, the rest is lost
    // and the caret ends at 200. The first literal is split because d is a hex digit and would
    // otherwise join the escape before it.
    const Case cases[] = {
        {"control characters are left out", "", 0, 0,
         "a\tb\nc\x1b\x7f"
         "d",
         "abcd", 4},
        {"the selection is replaced", "abcdef", 1, 4, "XY", "aXYef", 3},
        {"a selection made leftwards too", "abcdef", 4, 1, "XY", "aXYef", 3},
        {"cut at 200 characters", std::string(195, 'a'), 195, 195, "0123456789",
         std::string(195, 'a') + "01234", 200},
        {"an empty clipboard removes the selection", "abcdef", 1, 4, "", "aef", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        muiObject* box = freshBox(c.start.c_str());
        muiActivateTextbox(box);
        // Setting the positions by hand gives selections in both directions without pointer
        // events.
        rec(box)->anchor = c.anchor;
        rec(box)->caret = c.caret;
        muiState.selections.text[muiClipboard] = c.clipboard;
        // Text and offered flag are filled in together, as the state the paste reads, so no copy
        // has to be made first.
        muiState.selections.offered[muiClipboard] = true;
        muiHandleEvent(muiEventKey, 22, 0, 0);
        EXPECT_EQ(std::string(muiGetTextboxString(box)), c.text);
        EXPECT_EQ(rec(box)->anchor, c.at);
        EXPECT_EQ(rec(box)->caret, c.at);
    }
}

// A middle press first does what a plain press does, then inserts the primary selection at the new
// caret. The primary selection and the clipboard are separate stores.
TEST_F(TextboxTest, MiddlePressPlacesTheCaretAndPastesThePrimarySelection) {
    muiObject* box = muiNewTextbox(kXmin, kXmax, kYmin);
    muiSetTextboxString(box, "abcd");
    // No primary selection: the press only focuses and places the caret, as before.
    muiHandleEvent(muiEventMiddlePress, 0, cellX(2), kY);
    EXPECT_EQ(box->active, 1);
    EXPECT_STREQ(muiGetTextboxString(box), "abcd");
    EXPECT_EQ(rec(box)->caret, 2);

    muiState.selections.text[muiPrimary] = "XY";
    muiState.selections.offered[muiPrimary] = true;
    // The press puts the caret at 1, and the two pasted characters move it on to 3.
    muiHandleEvent(muiEventMiddlePress, 0, cellX(1), kY);
    EXPECT_STREQ(muiGetTextboxString(box), "aXYbcd");
    EXPECT_EQ(rec(box)->caret, 3);
    // Ctrl+V reads the clipboard, not the primary selection.
    muiHandleEvent(muiEventKey, 22, 0, 0);
    EXPECT_STREQ(muiGetTextboxString(box), "aXYbcd");
}

// Needs no fixture, since the conversions work on strings alone. Malformed input and characters
// above U+00FF disappear without an error, and the valid text around them stays.
TEST(ClipboardTextTest, UtfEightBecomesLatinOneLeavingOutWhatItCannotHold) {
    struct Case {
        const char* name;
        std::string utf8, latin1;
    };
    // The bytes c3 a8 carry the bits of U+00E8, so they become the single byte e8. The bytes c4 80
    // are U+0100, the first character that no longer fits. In the cut sequences the lead byte is
    // dropped but the ASCII letter after it is kept, not swallowed as a continuation.
    const Case cases[] = {
        {"ASCII as it is", "abc 123", "abc 123"},
        {"two-byte Latin-1 letters", "Cr\xc3\xa8me \xc3\xbf", "Cr\xe8me \xff"},
        {"U+0080 to U+009F too", "\xc2\x80\xc2\x9f", "\x80\x9f"},
        {"beyond Latin-1 left out",
         "a\xc4\x80"
         "b\xe2\x82\xac"
         "c\xf0\x9f\x98\x80"
         "d",
         "abcd"},
        {"overlong forms left out",
         "a\xc0\x80"
         "b\xc1\xbf"
         "c",
         "abc"},
        {"a stray continuation byte",
         "a\x80"
         "b",
         "ab"},
        {"a cut sequence, then ASCII",
         "a\xc3"
         "b\xe2\x82"
         "c",
         "abc"},
        {"Latin-1 bytes given as UTF-8", "Caf\xe9", "Caf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(muiUtf8ToLatin1(c.utf8), c.latin1);
    }
    std::string every;
    // Takes in all byte values except 0. Those from 128 up take two bytes in UTF-8 and must come
    // back as one.
    for (int b = 1; b < 256; ++b) every += static_cast<char>(b);
    EXPECT_EQ(muiUtf8ToLatin1(muiLatin1ToUtf8(every)), every) << "the round trip keeps all";
}

// Keeps to the limit of 200 characters both at the end and inside the text, and shows that the
// length is judged after the selection is taken out.
TEST_F(TextboxTest, TextHoldsAtMostTwoHundredCharacters) {
    muiObject* box = muiNewTextbox(kXmin, kXmax, kYmin);
    press(cellX(0));
    // One key more than fits: the last is dropped and the caret stays at 200.
    typeKeys(std::string(201, 'a'));
    EXPECT_EQ(std::string(muiGetTextboxString(box)), std::string(200, 'a'));
    EXPECT_EQ(rec(box)->caret, 200);

    // Inserting inside a full text is dropped too.
    press(cellX(3));
    // The caret is at 3 here, and a dropped letter must not move it.
    typeKeys("b");
    EXPECT_EQ(std::string(muiGetTextboxString(box)), std::string(200, 'a'));
    EXPECT_EQ(rec(box)->anchor, 3);

    // Two selected characters make room: the letter replaces them, 199 remain.
    press(cellX(0));
    drag(cellX(2));
    typeKeys("x");
    // 200 less the two selected characters plus the new one is 199: the x and 198 letters a.
    EXPECT_EQ(std::string(muiGetTextboxString(box)), "x" + std::string(198, 'a'));
    EXPECT_EQ(rec(box)->anchor, 1);
    EXPECT_EQ(rec(box)->caret, 1);
}

// Setting a text replaces the old one entirely, cuts it to 200 characters and leaves the caret at
// the end with nothing selected. A null pointer counts as an empty text.
TEST_F(TextboxTest, SetStringCopiesCutsAndMovesCaretToTheEnd) {
    struct Case {
        const char* name;
        const char* text;  // none allowed
        std::string stored;
    };
    const std::string longText = std::string(200, 'p') + "overflow";
    const std::string exact(200, 'p');
    // The long strings are named variables, because the table keeps bare pointers that must stay
    // valid while the loop runs.
    const Case cases[] = {
        {"three characters", "abc", "abc"},
        {"none empties the box", nullptr, ""},
        {"empty", "", ""},
        {"exactly 200", exact.c_str(), exact},
        {"longer than 200 is cut", longText.c_str(), std::string(200, 'p')},
    };
    muiObject* box = muiNewTextbox(kXmin, kXmax, kYmin);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives the box something to lose; otherwise the null and empty cases would pass even if
        // the call did nothing.
        muiSetTextboxString(box, "something before");
        muiSetTextboxString(box, c.text);
        EXPECT_EQ(std::string(muiGetTextboxString(box)), c.stored);
        // Measured on the stored text, so the text of 208 characters gives 200.
        EXPECT_EQ(rec(box)->anchor, static_cast<int>(c.stored.size()));
        EXPECT_EQ(rec(box)->caret, static_cast<int>(c.stored.size()));
        EXPECT_EQ(box->active, 0);  // setting the text does not give the focus
    }
    muiClearTextbox(box);
    EXPECT_STREQ(muiGetTextboxString(box), "");
    EXPECT_EQ(rec(box)->anchor, 0);
    EXPECT_EQ(rec(box)->caret, 0);
}

// The pointer stays the same while the user types, so one fetched earlier shows the new text. A
// program that wants to keep a value has to copy it.
TEST_F(TextboxTest, GetStringHandsOutTheBoxesOwnBuffer) {
    muiObject* box = muiNewTextbox(kXmin, kXmax, kYmin);
    char* before = muiGetTextboxString(box);
    press(cellX(0));
    typeKeys("12");
    EXPECT_EQ(muiGetTextboxString(box), before);
    EXPECT_STREQ(before, "12");
}

// Cells are 9 pixels wide and counted from the box's left edge, not from where the text is drawn.
// The resulting column is then limited by the text's length and by the columns shown.
TEST_F(TextboxTest, PressPlacesTheCaretByColumn) {
    struct Case {
        const char* name;
        const char* text;
        int x, y;
        int caret;
    };
    const std::string twenty(20, 'z');
    // Thirty pixels divided by 9 gives cell 3. A hundred pixels would be cell 11, but a text of
    // eight characters holds the caret at 8. At the right edge 140 pixels would be cell 15, and
    // the 14 shown columns hold it at 14 although the text has 20 characters.
    const Case cases[] = {
        {"thirty pixels in is cell 3", "abcdefgh", kXmin + 30, kY, 3},
        {"last pixel of cell 0", "abcdefgh", kXmin + 8, kY, 0},
        {"first pixel of cell 1", "abcdefgh", kXmin + 9, kY, 1},
        {"left edge", "abcdefgh", kXmin, kY, 0},
        {"on the frame left of the text", "abcdefgh", kXmin + 2, kY, 0},
        {"right of the last character", "abcdefgh", kXmin + 100, kY, 8},
        {"beyond the shown cells", twenty.c_str(), kXmax, kY, 14},
        {"bottom edge reaches the box", "abcdefgh", kXmin + 30, kYmin, 3},
        {"row 27 reaches the box", "abcdefgh", kXmin + 30, kYmin + 27, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        muiObject* box = freshBox(c.text);
        press(c.x, c.y);
        EXPECT_EQ(box->active, 1);
        EXPECT_EQ(rec(box)->anchor, c.caret);
        EXPECT_EQ(rec(box)->caret, c.caret);
    }
}

// The drawn frame reaches y 128 but the event area ends at 127, so a press on that top row gives
// no focus and the letter typed after it is lost.
TEST_F(TextboxTest, PressAboveTheEventAreaMissesTheBox) {
    muiObject* box = muiNewTextbox(kXmin, kXmax, kYmin);
    press(cellX(1), kYmin + 28);  // the frame's top edge, outside the box
    EXPECT_EQ(box->active, 0);
    typeKeys("a");
    EXPECT_STREQ(muiGetTextboxString(box), "");
}

TEST_F(TextboxTest, PointerLeftOfTheBoxGivesPositionZero) {
    // The dispatcher never sends such a point; the handler still keeps inside the text.
    muiObject* box = muiNewTextbox(kXmin, kXmax, kYmin);
    muiSetTextboxString(box, "abcdef");
    EXPECT_EQ(muiTextboxHandler(box, muiEventDrag, 0, kXmin - 40, kY), muiResultNone);
    // Forty pixels left of the box would be a negative cell, so the caret is held at 0. The anchor
    // stays at 6, where setting the text put it, because a drag moves the caret alone.
    EXPECT_EQ(rec(box)->caret, 0);
    EXPECT_EQ(rec(box)->anchor, 6);
}

// Calls the handler directly to see its own answer to each event code, apart from any choice the
// dispatcher makes.
TEST_F(TextboxTest, EventsOtherThanKeysAndButtonsChangeNothing) {
    muiObject* box = muiNewTextbox(kXmin, kXmax, kYmin);
    muiSetTextboxString(box, "abcdef");
    for (int event : {int(muiEventLocate), int(muiEventRelease), 0, 8, 99}) {
        SCOPED_TRACE(event);
        // The key x and the point in cell 2 are bait: if the handler used either, the text would
        // change or the caret would leave 6.
        EXPECT_EQ(muiTextboxHandler(box, event, 'x', cellX(2), kY), muiResultNone);
        EXPECT_STREQ(muiGetTextboxString(box), "abcdef");
        EXPECT_EQ(rec(box)->anchor, 6);
        EXPECT_EQ(rec(box)->caret, 6);
        EXPECT_EQ(box->active, 0);
    }
    // Click and middle press take the focus and place the caret like a press.
    for (int event : {int(muiEventClick), int(muiEventMiddlePress)}) {
        // Cleared before each event, so the second one can't pass on the focus the first one gave.
        box->active = 0;
        EXPECT_EQ(muiTextboxHandler(box, event, 0, cellX(2), kY), muiResultNone);
        EXPECT_EQ(box->active, 1);
        EXPECT_EQ(rec(box)->anchor, 2);
        EXPECT_EQ(rec(box)->caret, 2);
    }
}

// Of all that happens to the box here, Enter and line feed alone reach the program. The press, the
// release, the letters, Backspace and Ctrl+U pass without a report.
TEST_F(TextboxTest, EnterIsReportedThroughTheCallback) {
    muiObject* box = muiNewTextbox(kXmin, kXmax, kYmin);
    muiSetCallback(box, record);
    press(cellX(0));
    release(cellX(0));
    typeKeys("ab\b\x15");
    EXPECT_TRUE(results.empty());
    typeKeys("\r");
    typeKeys("\n");
    // Has to stop the test on a wrong count, since the next lines index into the vector.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], std::make_pair(box, static_cast<int>(muiResultTextboxEnter)));
    EXPECT_EQ(results[1], std::make_pair(box, static_cast<int>(muiResultTextboxEnter)));
}

// New boxes have no focus, so letters and even Enter are dropped: no text changes and no callback
// runs.
TEST_F(TextboxTest, KeysBeforeAnyPressGoNowhere) {
    muiObject* a = muiNewTextbox(10, 150, 100);
    muiObject* b = muiNewTextbox(10, 150, 200);
    muiSetCallback(a, record);
    muiSetCallback(b, record);
    typeKeys("abc\r");
    EXPECT_STREQ(muiGetTextboxString(a), "");
    EXPECT_STREQ(muiGetTextboxString(b), "");
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(muiGetActiveTextbox(), nullptr);
}

// At most one text box has the focus, and pressing another one takes it away from the first. The
// active field serves other kinds of object too, so clearing it must depend on the type.
TEST_F(TextboxTest, FocusMovesToThePressedBoxOnly) {
    muiObject* a = muiNewTextbox(10, 150, 100);
    muiObject* b = muiNewTextbox(10, 150, 200);
    // A chosen radio button marks itself active too; a box's focus leaves it alone.
    muiObject* radio = muiNewObject();
    radio->type = muiRadioButton;
    radio->active = 1;

    press(cellX(0), 110);
    typeKeys("ab");
    EXPECT_EQ(muiGetActiveTextbox(), a);

    press(cellX(0), 210);
    typeKeys("cd");
    EXPECT_STREQ(muiGetTextboxString(a), "ab");
    EXPECT_STREQ(muiGetTextboxString(b), "cd");
    EXPECT_EQ(a->active, 0);
    EXPECT_EQ(b->active, 1);
    EXPECT_EQ(radio->active, 1);

    // The box that lost the focus shows no caret.
    glrec::clearCalls();
    muiDrawTextbox(a);
    // Blue is the caret's colour, so its absence from the colour calls shows that no caret was
    // drawn.
    for (const std::string& call : glrec::log("glColor3f")) EXPECT_NE(call, "glColor3f(0,0,255)");

    // A press on empty space leaves the focus where it was.
    press(400, 400);
    typeKeys("e");
    // The e joins "cd" because the missed press left both the focus and the caret alone.
    EXPECT_STREQ(muiGetTextboxString(b), "cde");
    EXPECT_EQ(b->active, 1);
}

// The boxes stand at heights 300, 100 and 200, so creation order differs from their order on the
// screen in either direction. A test with boxes stacked in order could not tell the two apart.
TEST_F(TextboxTest, TabAndShiftTabMoveTheFocusInCreationOrderSelectingTheText) {
    muiObject* a = muiNewTextbox(10, 150, 300);
    muiNewButton(10, 150, 30, 55);  // not a stop
    muiObject* b = muiNewTextbox(10, 150, 100);
    muiObject* c = muiNewTextbox(10, 150, 200);
    muiSetTextboxString(a, "one");
    muiSetTextboxString(b, "two");
    muiSetTextboxString(c, "three");
    muiNewUIList(2);  // a box of another list is never a stop
    muiObject* other = muiNewTextbox(10, 150, 400);
    // Tab works on the active list, so list 1 has to be that one again after the second list was
    // made.
    muiSetActiveUIList(1);

    // Through the keyboard callback, as GLUT delivers Tab with or without Shift held.
    struct Step {
        int modifiers;
        muiObject* lands;
    };
    // The steps build on one another: each starts from the box where the last one landed, and the
    // final step leaves the focus on b.
    const Step steps[] = {
        {0, a},  // no box has the focus: the first one
        {0, b},
        {0, c},
        {0, a},                  // wraps
        {GLUT_ACTIVE_SHIFT, c},  // back, wrapping
        {GLUT_ACTIVE_SHIFT, b},
    };
    for (const Step& s : steps) {
        glrec::window().modifiers = s.modifiers;
        // Uses the keyboard callback because that is where the Shift modifier is read; an event
        // sent to the dispatcher would need the back-tab code itself.
        muiKeyboardCallback('\t', 0, 0);
        EXPECT_EQ(muiGetActiveTextbox(), s.lands);
        // Checks the flags of all three boxes, so a second box left active would show up as well.
        for (muiObject* box : {a, b, c}) EXPECT_EQ(box->active, box == s.lands ? 1 : 0);
        EXPECT_EQ(rec(s.lands)->anchor, 0);
        EXPECT_EQ(rec(s.lands)->caret, static_cast<int>(std::strlen(muiGetTextboxString(s.lands))));
    }
    // Released before the typing below, so that the digits arrive without Shift.
    glrec::window().modifiers = 0;
    EXPECT_STREQ(muiGetTextboxString(b), "two");  // Tab itself is never typed in
    EXPECT_EQ(other->active, 0);

    // The selected text is replaced by what comes next, as a scan replaces the last code.
    typeKeys("9780");
    // The 9 replaces the selected "two", and the other digits follow it as ordinary typing.
    EXPECT_STREQ(muiGetTextboxString(b), "9780");
    // Shift+Tab with no box focused lands on the last one.
    b->active = 0;
    glrec::window().modifiers = GLUT_ACTIVE_SHIFT;
    muiKeyboardCallback('\t', 0, 0);
    glrec::window().modifiers = 0;
    EXPECT_EQ(muiGetActiveTextbox(), c);
}

// With a button as the list's sole object, the search for a stop has to end in both directions
// without choosing anything.
TEST_F(TextboxTest, TabInAListWithoutBoxesDoesNothing) {
    muiNewButton(10, 150, 30, 55);
    typeKeys("\t");
    muiHandleEvent(muiEventKey, muiKeyBackTab, 0, 0);
    EXPECT_EQ(muiGetActiveTextbox(), nullptr);
}

// The program can do by a call what Tab does: move the focus here and select the text, so that one
// Backspace empties the box.
TEST_F(TextboxTest, SelectTextboxTextTakesTheFocusAndSelectsAll) {
    muiObject* a = muiNewTextbox(10, 150, 100);
    muiObject* b = muiNewTextbox(10, 150, 200);
    muiSetTextboxString(b, "12");
    press(cellX(0), 110);
    muiSelectTextboxText(b);
    EXPECT_EQ(a->active, 0);
    EXPECT_EQ(muiGetActiveTextbox(), b);
    EXPECT_EQ(rec(b)->anchor, 0);
    EXPECT_EQ(rec(b)->caret, 2);
    typeKeys("\b");
    EXPECT_STREQ(muiGetTextboxString(b), "");
}

TEST_F(TextboxTest, ActivateInAnEmptyListDoesNothing) {
    muiObject* box = muiNewTextbox(kXmin, kXmax, kYmin);
    muiNewUIList(2);  // an empty list; point the box at it
    // Overwrites the number by hand, so the box names a list that does not contain it. Activating
    // it must then leave it without the focus.
    box->uilist = 2;
    muiActivateTextbox(box);
    EXPECT_EQ(box->active, 0);
}

// ---------------------------------------------------------------- drawing

class TextboxDrawTest : public TextboxTest {};

// Comparing the whole log also rules out extra calls, such as a caret or a band in a box without
// the focus.
TEST_F(TextboxDrawTest, InactiveBoxShowsFrameFaceAndTextOnly) {
    muiObject* box = muiNewTextbox(kXmin, kXmax, kYmin);
    muiSetTextboxString(box, "ab");
    glrec::clearCalls();
    muiDrawTextbox(box);
    Log expected = frameAndFace();
    append(expected, shownText("ab"));
    EXPECT_EQ(glrec::log(), expected);
}

// The caret comes last, so it lies over the text. At position 2 it stands at 10 + 4 + 18 = 32.
TEST_F(TextboxDrawTest, ActiveBoxDrawsTheCaretAfterTheText) {
    muiObject* box = muiNewTextbox(kXmin, kXmax, kYmin);
    muiSetTextboxString(box, "abc");
    press(cellX(2));
    glrec::clearCalls();
    muiDrawTextbox(box);
    Log expected = frameAndFace();
    append(expected, shownText("abc"));
    append(expected, caretAt(kXmin + 4 + 9 * 2));
    EXPECT_EQ(glrec::log(), expected);
}

// A selection takes the caret's place: the band is drawn after the face and before the text, and
// no caret follows.
TEST_F(TextboxDrawTest, SelectionDrawsABandUnderTheTextAndNoCaret) {
    muiObject* box = muiNewTextbox(kXmin, kXmax, kYmin);
    muiSetTextboxString(box, "abcdef");
    press(cellX(3));
    drag(cellX(1));
    glrec::clearCalls();
    muiDrawTextbox(box);
    Log expected = frameAndFace();
    // The band runs from the anchor to the caret, measured from the text's x of 16: 16 + 27 = 43
    // for position 3 and 16 + 9 = 25 for position 1. A leftward selection therefore gives glRecti
    // its larger x first.
    append(expected, {"glColor3f(214,214,214)", "glRecti(43,107,25,122)"});
    append(expected, shownText("abcdef"));
    EXPECT_EQ(glrec::log(), expected);
}

// The view doesn't scroll: 14 of the 20 letters are shown, while the box keeps them all.
TEST_F(TextboxDrawTest, LongTextShowsTheFirstCellsWithTheCaretAtTheLastColumn) {
    muiObject* box = muiNewTextbox(kXmin, kXmax, kYmin);
    press(cellX(0));
    typeKeys("abcdefghijklmnopqrst");
    glrec::clearCalls();
    muiDrawTextbox(box);
    EXPECT_EQ(glrec::text(), "abcdefghijklmn");
    const Log drawn = glrec::log();
    // Nine is the number of entries caretAt returns. The drawing of a focused box ends with them.
    Log tail(drawn.end() - 9, drawn.end());
    // The caret really is at position 20 but is drawn no further than column 14, at x 140.
    EXPECT_EQ(tail, caretAt(kXmin + 4 + 9 * 14));
    EXPECT_STREQ(muiGetTextboxString(box), "abcdefghijklmnopqrst");
}

TEST_F(TextboxDrawTest, LatinOneShowsAsItselfAndOtherCodesAsStars) {
    // A text set by the program can still hold what typing cannot put in.
    muiObject* box = muiNewTextbox(kXmin, kXmax, kYmin);
    muiSetTextboxString(box, "a\tb\x1b~ \x7f\xc8\x1f\x80\x9f\xa0\xff");
    muiDrawTextbox(box);
    // One star stands for each code that can't be shown, so the 13 characters still fill 13 cells
    // and the caret's column matches the text. The byte a0 counts as showable; 7f and 80 to 9f do
    // not.
    EXPECT_EQ(glrec::text(), "a*b*~ *\xc8***\xa0\xff");
}

// Extreme widths must neither give a negative count of cells nor read past the end of the text.
TEST_F(TextboxDrawTest, BoxesOfAnyWidthDrawSafely) {
    struct Case {
        const char* name;
        int xmin, xmax;
        std::string shown;
    };
    const std::string full(200, 'w');
    // A width of 8 and a negative one both show nothing. A width of 3000 has room for over 300
    // cells, but the 200 characters of the text set the limit.
    const Case cases[] = {
        {"no wider than the frame", 10, 18, ""},
        {"right edge left of the left edge", 10, -500, ""},
        {"wider than the longest text", 0, 3000, full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        muiResetToolkit();
        // The recorder is emptied along with the toolkit, so the text and the calls read below
        // come from this case alone.
        glrec::reset();
        muiNewUIList(1);
        muiObject* box = muiNewTextbox(c.xmin, c.xmax, kYmin);
        muiSetTextboxString(box, full.c_str());
        // Without the focus no caret would be drawn, and its position is what the last check looks
        // at.
        muiActivateTextbox(box);
        muiDrawTextbox(box);
        EXPECT_EQ(glrec::text(), c.shown);
        // The caret stands after the last shown cell.
        const int u = static_cast<int>(c.shown.size());
        const Log drawn = glrec::log();
        // With nothing shown the caret stands at xmin + 4, here 14. With all 200 characters shown
        // it stands at 0 + 4 + 1800 = 1804.
        EXPECT_EQ(Log(drawn.end() - 9, drawn.end()), caretAt(c.xmin + 4 + 9 * u));
    }
}

}  // namespace

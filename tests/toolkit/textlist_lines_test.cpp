// A text list whose lines grow under it: the same lines given again keep the scroll
// and the pick, and a pick set or cleared by the program; Tab's order over many boxes.
#include <gtest/gtest.h>

#include <vector>

#include "expected_calls.h"

namespace {

using namespace expect;

MuiTextListRecord* rec(muiObject* list) { return static_cast<MuiTextListRecord*>(list->object); }

class TextListLinesTest : public ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        muiNewUIList(1);
        list = muiNewTextList(10, 10, 250, 3);
    }

    // The rectangles a draw makes: the face, then the band when a shown line is picked.
    Log drawnRects() {
        glrec::clearCalls();
        muiDrawTextList(list);
        return glrec::log("glRecti");
    }

    char texts[8][8] = {"l0", "l1", "l2", "l3", "l4", "l5", "l6", "l7"};
    muiObject* list = nullptr;
};

// A log's lines, kept in a vector that moves as it grows, as a program's would.
TEST_F(TextListLinesTest, LinesAddedKeepTheScrollAndThePick) {
    std::vector<char*> lines = {texts[0], texts[1], texts[2], texts[3], nullptr};
    muiSetTextListStrings(list, lines.data());
    muiSetTextListTop(list, 1);
    muiHandleEvent(muiEventRelease, 0, 100, 35);  // the middle line: string 2
    ASSERT_EQ(muiGetTextListSelection(list), 2);

    lines.pop_back();
    for (int i = 4; i < 8; ++i) lines.push_back(texts[i]);
    lines.push_back(nullptr);
    muiUpdateTextListStrings(list, lines.data());
    EXPECT_EQ(rec(list)->strings, lines.data());
    EXPECT_EQ(rec(list)->count, 8);
    EXPECT_EQ(rec(list)->top, 1);
    EXPECT_EQ(muiGetTextListSelection(list), 2);

    // The new lines can be scrolled to, and the pick stays on its line.
    muiSetTextListTop(list, 7);
    EXPECT_EQ(rec(list)->top, 7);
    muiSetTextListTop(list, 1);
    EXPECT_EQ(drawnRects(), (Log{"glRecti(14,14,246,64)", "glRecti(18,32,43,46)"}));
    EXPECT_EQ(glrec::text(), "l1l2l3");
}

TEST_F(TextListLinesTest, LinesTakenAwayHoldTheTopToTheNewEnd) {
    char* lines[9] = {texts[0], texts[1], texts[2], texts[3], texts[4],
                      texts[5], texts[6], texts[7], nullptr};
    struct Case {
        int top, count, keptTop;
    };
    // The top may stand on the null entry (nothing shown), never past it.
    const Case cases[] = {{6, 8, 6}, {6, 7, 6}, {6, 6, 6}, {6, 2, 2}, {6, 0, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "top " << c.top << ", " << c.count << " left");
        for (int i = 0; i < 8; ++i) lines[i] = texts[i];
        muiSetTextListStrings(list, lines);
        muiSetTextListTop(list, c.top);
        lines[c.count] = nullptr;
        muiUpdateTextListStrings(list, lines);
        EXPECT_EQ(rec(list)->count, c.count);
        EXPECT_EQ(rec(list)->top, c.keptTop);
        EXPECT_EQ(muiGetTextListSelection(list), 0);
        muiDrawTextList(list);  // reads nothing past the null entry
    }
    muiUpdateTextListStrings(list, nullptr);
    EXPECT_EQ(rec(list)->count, 0);
    EXPECT_EQ(rec(list)->top, 0);
}

TEST_F(TextListLinesTest, SelectionIsSetOrClearedWithoutMovingTheTop) {
    char* lines[] = {texts[0], texts[1], texts[2], texts[3], texts[4], nullptr};
    struct Case {
        int index, selected;
    };
    const Case cases[] = {{0, 0}, {3, 3}, {4, 4}, {-1, -1}, {5, -1}, {100, -1}, {-7, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        muiSetTextListStrings(list, lines);
        muiSetTextListTop(list, 2);
        muiSetTextListSelection(list, c.index);
        EXPECT_EQ(muiGetTextListSelection(list), c.selected);
        EXPECT_EQ(rec(list)->top, 2);
    }

    // Picked on the highest line shown, then cleared: the band goes with the pick.
    muiSetTextListSelection(list, 2);
    EXPECT_EQ(drawnRects(), (Log{"glRecti(14,14,246,64)", "glRecti(18,49,43,63)"}));
    muiSetTextListSelection(list, -1);
    EXPECT_EQ(drawnRects(), Log{"glRecti(14,14,246,64)"});
    EXPECT_EQ(glrec::text(), "l2l3l4");

    // A list with no strings has nothing to pick.
    muiObject* empty = muiNewTextList(10, 100, 250, 3);
    muiSetTextListSelection(empty, 0);
    EXPECT_EQ(muiGetTextListSelection(empty), -1);
}

// Tab walks the boxes in creation order across a list long enough that a slip in the
// order (the newest first, or a box skipped) shows, with other kinds between them.
TEST_F(TextListLinesTest, TabKeepsCreationOrderInALongList) {
    std::vector<muiObject*> boxes;
    for (int i = 0; i < 300; ++i) {
        boxes.push_back(muiNewTextbox(10, 100, 10 * i));
        if (i % 7 == 0) muiNewButton(200, 250, 10 * i, 10 * i + 9);
    }
    for (int step = 0; step < 302; ++step) {
        muiHandleEvent(muiEventKey, muiKeyTab, 0, 0);
        ASSERT_EQ(muiGetActiveTextbox(), boxes[static_cast<std::size_t>(step % 300)]) << step;
    }
    muiHandleEvent(muiEventKey, muiKeyBackTab, 0, 0);
    muiHandleEvent(muiEventKey, muiKeyBackTab, 0, 0);
    EXPECT_EQ(muiGetActiveTextbox(), boxes[299]);
    int focused = 0;
    for (muiObject* box : boxes) focused += box->active;
    EXPECT_EQ(focused, 1);
}

}  // namespace

// Push buttons: the three looks ring by ring, the centred text, buttonhandler's
// table, and click sequences driven through the dispatcher.
#include <gtest/gtest.h>

#include <string>

#include "expected_calls.h"

namespace {

using namespace expect;

// Checks push buttons at two levels: by calling muiDrawObject and buttonhandler directly, and by
// sending events through muiHandleEvent. GL calls land in the glrec log, which is compared with
// the expected calls, while flags and pressed or highlighted objects are read from the button and
// muiState.dispatch. The fixture begins with UI list 1 and an empty callbacks vector, which record
// fills when a button reports. State carries over between events, so cases that depend on a fresh
// start reset the toolkit and make list 1 again before creating their buttons.
class ButtonTest : public ToolkitTest {
protected:
    // The base set-up runs first, then list 1 is made so that new buttons have a list to land in.
    // callbacks is static and outlives the fixture object, so it has to be emptied by hand.
    void SetUp() override {
        ToolkitTest::SetUp();
        muiNewUIList(1);
        callbacks.clear();
    }

    struct Report {
        muiObject* obj;
        int result;
    };
    // Static because record is handed to muiSetCallback as a plain function and has no fixture
    // object to store into.
    static std::vector<Report> callbacks;
    static void record(muiObject* obj, int result) { callbacks.push_back({obj, result}); }
};
std::vector<ButtonTest::Report> ButtonTest::callbacks;

TEST_F(ButtonTest, NewButtonHasItsBoxAndAnEmptyRecord) {
    muiObject* b = muiNewButton(10, 150, 20, 50);
    EXPECT_EQ(b->type, muiButton);
    EXPECT_EQ((std::vector<int>{b->xmin, b->xmax, b->ymin, b->ymax}),
              (std::vector<int>{10, 150, 20, 50}));
    EXPECT_EQ(b->handler, buttonhandler);
    EXPECT_EQ(b->callback, nullptr);
    // static_cast makes no run-time check, so this holds only while the object field really points
    // to a MuiButtonRecord.
    auto* rec = static_cast<MuiButtonRecord*>(b->object);
    EXPECT_STREQ(rec->label, "");
    EXPECT_EQ(rec->ringNext, nullptr);
    EXPECT_EQ(rec->owner, b);
    // The button is the sole object made so far, so list 1's cons must hold it. Creating a button
    // therefore also enters it in the list.
    EXPECT_EQ(muiGetListCons(1)->obj, b);
}

TEST_F(ButtonTest, LabelIsCopiedAndCutAt63) {
    muiObject* b = muiNewButton(0, 10, 0, 10);
    auto* rec = static_cast<MuiButtonRecord*>(b->object);
    std::string text = "Verify Book name";
    muiSetButtonLabel(b, text.c_str());
    // Changing the caller's string after the call shows that the record keeps its own characters
    // and not the pointer.
    text[0] = 'X';
    EXPECT_STREQ(rec->label, "Verify Book name");
    // The temporary string is gone once this statement ends, so the label has to be a copy.
    // Reading it back as a std::string stops at the terminator, so the next check also proves that
    // the cut text is terminated right after 63 characters.
    muiSetButtonLabel(b, std::string(100, 'a').c_str());
    EXPECT_EQ(std::string(rec->label), std::string(63, 'a'));
}

TEST_F(ButtonTest, StringWidthSumsHelvetica12Widths) {
    EXPECT_EQ(muiStringWidth(""), 0);
    EXPECT_EQ(muiStringWidth("Total"), 5 * 7);              // the stand-in's 7 pixels a character
    // Each hex escape ends at the first non-hex character, here the space and the m, so the text
    // is 10 bytes and 70 pixels wide. Bytes above 127 are negative where char is signed, which a
    // width lookup has to cope with.
    EXPECT_EQ(muiStringWidth("Caf\xe9 Cr\xe8me"), 10 * 7);  // Latin-1 letters have widths too
}

TEST_F(ButtonTest, EachLookDrawsItsRingsFaceAndCentredText) {
    struct Ring {
        const char* topLeft;
        const char* bottomRight;
    };
    struct Case {
        const char* name;
        int locate, select;
        std::vector<Ring> rings;
        const char* face;
        int faceRect[4];
    };
    // Shared by two rows, because a button with select set but locate clear must look exactly like
    // one at rest.
    const std::vector<Ring> normal = {{kDarkGray, kDarkestGray},
                                      {kWhite, kDarkGray},
                                      {kLightGray, kMediumGray},
                                      {kLightGray, kMediumGray}};
    // The pressed look needs both flags. The face starts one pixel inside the innermost ring's low
    // side and ends at its high side: with four rings the last is at 10 + 3 = 13 and 150 - 3 =
    // 147, giving 14 to 147. The pressed look has a fifth ring, so its face shrinks to 15 to 146.
    const Case cases[] = {
        {"normal", 0, 0, normal, kGray, {14, 24, 147, 47}},
        {"held away from the button looks normal", 0, 1, normal, kGray, {14, 24, 147, 47}},
        {"highlighted",
         1,
         0,
         {{kDarkGray, kDarkestGray}, {kWhite, kDarkGray}, {kWhite, kGray}, {kWhite, kGray}},
         kLightGray,
         {14, 24, 147, 47}},
        {"pressed",
         1,
         1,
         {{kDarkestGray, kWhite},
          {kDarkGray, kWhite},
          {kGray, kBlack},
          {kWhite, kGray},
          {kWhite, kLightGray}},
         kLightGray,
         {15, 25, 146, 46}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh toolkit for each look keeps highlights and recorded objects of the previous case
        // out of this one.
        muiResetToolkit();
        muiNewUIList(1);
        muiObject* b = muiNewButton(10, 150, 20, 50);
        muiSetButtonLabel(b, "Total");
        // The flags are set by hand, without the handler, so the drawing is checked as a function
        // of locate and select alone.
        b->locate = static_cast<int16_t>(c.locate);
        b->select = static_cast<int16_t>(c.select);
        // Drops whatever the set-up recorded, since the whole log is compared below and one extra
        // call would fail it.
        glrec::clearCalls();
        muiDrawObject(b);

        Log want;
        for (size_t k = 0; k < c.rings.size(); ++k) {
            // Ring k lies k pixels inside the box on each side: ring 2 runs from 12 to 148 across
            // and from 22 to 48 up.
            const int i = static_cast<int>(k);
            append(want, bevel(10 + i, 150 - i, 20 + i, 50 - i, c.rings[k].topLeft,
                               c.rings[k].bottomRight));
        }
        // The face comes after the rings and before the text. The order counts, because a face
        // filled last would cover the label.
        append(want, {c.face, rect(c.faceRect[0], c.faceRect[1], c.faceRect[2], c.faceRect[3])});
        // "Total" is 35 pixels wide: 11 + (140 - 35) / 2 = 63, and the baseline at ymin + 9.
        append(want, drawnString(63, 29, "Total"));
        EXPECT_EQ(glrec::log(), want);
    }
}

TEST_F(ButtonTest, TextIsCentredWithTruncatingDivisionAndNeverClipped) {
    struct Case {
        const char* text;
        int xmin, xmax;
        int x;
    };
    // The start is xmin + 1 + (xmax - xmin - width) / 2 in integer arithmetic. "ab" is 14 pixels
    // wide, so 1 + 7 / 2 gives 4. "abcdefg" needs 49 pixels on a 30 pixel button and starts at 2,
    // left of the button's own xmin of 10.
    const Case cases[] = {
        {"Total", 10, 150, 63},  // 11 + 105 / 2
        {"ab", 0, 21, 4},        // 1 + 7 / 2
        {"abcdefg", 10, 40, 2},  // 11 + (30 - 49) / 2, toward zero: -9, not -10
        {"", 0, 100, 51},        // an empty text still places the raster at the centre
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        muiObject* b = muiNewButton(c.xmin, c.xmax, 5, 30);
        muiSetButtonLabel(b, c.text);
        glrec::clearCalls();
        muiDrawObject(b);
        // Asking for one function's calls leaves rings and face out of the comparison. The
        // baseline is ymin + 9, so 5 + 9 = 14 in each case.
        EXPECT_EQ(glrec::log("glRasterPos2i"),
                  (Log{"glRasterPos2i(" + std::to_string(c.x) + ",14)"}));
        EXPECT_EQ(glrec::text(), c.text);
    }
}

// buttonhandler on its own: each event from a button at rest, with another button
// recorded as pressed and highlighted before it.
TEST_F(ButtonTest, HandlerFollowsItsTableForEveryEvent) {
    // The flags and recorded objects are listed separately because they can disagree: after a
    // release over the pressed button, select is 0 while selectedObject still points to it.
    struct Case {
        const char* name;
        int event;
        bool buttonIsSelected;  // the button itself is the recorded selectedObject
        int result;
        int select, locate;            // the button's flags afterwards
        int otherSelect, otherLocate;  // the other button's flags afterwards
        bool located, selected;        // the button is locatedObject, selectedObject
    };
    // Locate takes the highlight from the other button but leaves its select at 1, while a release
    // over a button that isn't the recorded one clears both of the other's flags. Click and middle
    // press report without setting select or selectedObject, so they need no press before them.
    const Case cases[] = {
        {"drag does nothing", muiEventDrag, false, 0, 0, 0, 1, 1, false, false},
        {"locate moves the highlight", muiEventLocate, false, 0, 0, 1, 1, 0, true, false},
        {"press selects", muiEventPress, false, 0, 1, 1, 1, 1, true, true},
        {"release over the pressed button reports", muiEventRelease, true, muiResultButtonPress, 0,
         1, 1, 1, false, true},
        {"release over another button clears the pressed one", muiEventRelease, false, 0, 0, 1, 0,
         0, true, false},
        {"click reports at once", muiEventClick, false, muiResultButtonPress, 0, 1, 1, 1, true,
         false},
        {"middle press reports at once", muiEventMiddlePress, false, muiResultButtonPress, 0, 1, 1,
         1, true, false},
        {"key does nothing", muiEventKey, false, 0, 0, 0, 1, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        muiResetToolkit();
        muiNewUIList(1);
        muiObject* other = muiNewButton(200, 300, 0, 30);
        muiObject* b = muiNewButton(0, 100, 0, 30);
        // The other button starts pressed and highlighted, so a cleared flag afterwards shows that
        // the handler touched it.
        other->select = other->locate = 1;
        muiState.dispatch.locatedObject = other;
        muiState.dispatch.selectedObject = other;
        if (c.buttonIsSelected) {
            // As after a press on b: b pressed and recorded, the other one at rest.
            other->select = other->locate = 0;
            b->select = b->locate = 1;
            muiState.dispatch.locatedObject = nullptr;
            muiState.dispatch.selectedObject = b;
        }
        EXPECT_EQ(buttonhandler(b, c.event, 0, 50, 15), c.result);
        EXPECT_EQ(b->select, c.select);
        EXPECT_EQ(b->locate, c.locate);
        // In the row where b is the recorded button, the other one was put at rest above, so that
        // row's 1, 1 columns don't apply to it.
        if (!c.buttonIsSelected) {
            EXPECT_EQ(other->select, c.otherSelect);
            EXPECT_EQ(other->locate, c.otherLocate);
        }
        EXPECT_EQ(muiState.dispatch.locatedObject == b, c.located);
        EXPECT_EQ(muiState.dispatch.selectedObject == b, c.selected);
    }
}

TEST_F(ButtonTest, HandlerDrawsTheButtonsItChanges) {
    muiObject* a = muiNewButton(0, 50, 0, 30);
    muiObject* b = muiNewButton(60, 110, 0, 30);
    // Finds which buttons were drawn, and in what order, from the log alone. The inner rings start
    // at inset corners such as (1,1), so they don't match, and the different xmin values 0 and 60
    // tell the buttons apart.
    auto drawnBoxes = [] {
        // Each button draw starts with its ring 0 from (xmin, ymin).
        Log starts;
        const auto& calls = glrec::calls();
        // Written as i + 1 < size so that an empty log ends the loop at once; size() - 1 would
        // wrap around to a huge unsigned value.
        for (size_t i = 0; i + 1 < calls.size(); ++i)
            if (calls[i].fn == "glBegin" && calls[i + 1].str() == "glVertex2i(0,0)")
                starts.push_back("a");
            else if (calls[i].fn == "glBegin" && calls[i + 1].str() == "glVertex2i(60,0)")
                starts.push_back("b");
        return starts;
    };
    // No clearCalls comes before this, so the check also shows that creating the two buttons drew
    // neither of them. The steps below build on each other's state and can't be reordered freely.
    buttonhandler(a, muiEventLocate, 0, 0, 0);
    EXPECT_EQ(drawnBoxes(), (Log{"a"}));
    glrec::clearCalls();
    buttonhandler(a, muiEventLocate, 0, 0, 0);  // already highlighted: nothing to draw
    EXPECT_EQ(drawnBoxes(), Log{});
    glrec::clearCalls();
    buttonhandler(b, muiEventLocate, 0, 0, 0);  // the old highlight first, then the new
    EXPECT_EQ(drawnBoxes(), (Log{"a", "b"}));
    glrec::clearCalls();
    // b is still highlighted here, yet only a is redrawn: a press doesn't take the highlight from
    // another button.
    buttonhandler(a, muiEventPress, 0, 0, 0);
    EXPECT_EQ(drawnBoxes(), (Log{"a"}));
    glrec::clearCalls();
    // a is the recorded pressed button, so releasing over b first redraws a as released and then b
    // as highlighted.
    buttonhandler(b, muiEventRelease, 0, 0, 0);
    EXPECT_EQ(drawnBoxes(), (Log{"a", "b"}));
    glrec::clearCalls();
    buttonhandler(b, muiEventDrag, 0, 0, 0);
    buttonhandler(b, muiEventKey, 'x', 0, 0);
    EXPECT_EQ(drawnBoxes(), Log{});
}

TEST_F(ButtonTest, UnknownEventEndsTheProgram) {
    muiObject* b = muiNewButton(0, 50, 0, 30);
    for (int event : {0, 8, -1, 100}) {
        SCOPED_TRACE(event);
        // EXPECT_EXIT runs the call in a child process, so the exit doesn't stop this loop. The
        // pattern is matched against stderr.
        EXPECT_EXIT(buttonhandler(b, event, 0, 0, 0), ::testing::ExitedWithCode(1),
                    "^buttonhandler: wacko event\n$");
    }
}

// Click sequences through muiHandleEvent, so the dispatcher's own steps (the clean-up
// over empty space, the background press) take part. A and B stand side by side.
TEST_F(ButtonTest, ClickSequencesReportAsAButtonShould) {
    struct Step {
        int event;
        char where;  // 'A', 'B' or 'E' for empty space
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string reports;  // the buttons whose callback got muiResultButtonPress, in order
        int aSelect, aLocate, bLocate;
        char selected;  // the recorded selectedObject afterwards, '-' for none
    };
    // Release reports when the button is still the recorded one, and leaves the highlight as it
    // finds it. After dragging off and back, A reports but ends with locate 0, because the drag
    // over empty space took the highlight. A completed click leaves A recorded, so a later press
    // on empty space must drop that record; otherwise releasing over A would give "AA" instead of
    // "A".
    const Case cases[] = {
        {"press and release on one button",
         {{muiEventLocate, 'A'}, {muiEventPress, 'A'}, {muiEventRelease, 'A'}},
         "A",
         0,
         1,
         0,
         'A'},
        {"release over the other button",
         {{muiEventLocate, 'A'}, {muiEventPress, 'A'}, {muiEventDrag, 'B'}, {muiEventRelease, 'B'}},
         "",
         0,
         0,
         1,
         'A'},
        {"drag off and release over empty space",
         {{muiEventPress, 'A'}, {muiEventDrag, 'E'}, {muiEventRelease, 'E'}},
         "",
         0,
         0,
         0,
         '-'},
        {"drag off and back",
         {{muiEventPress, 'A'}, {muiEventDrag, 'E'}, {muiEventDrag, 'A'}, {muiEventRelease, 'A'}},
         "A",
         0,
         0,
         0,
         'A'},
        {"press on empty space, release over the last clicked button",
         {{muiEventPress, 'A'},
          {muiEventRelease, 'A'},
          {muiEventPress, 'E'},
          {muiEventRelease, 'A'}},
         "A",
         0,
         1,
         0,
         '-'},
        {"a release over empty space forgets the clicked button",
         {{muiEventPress, 'A'},
          {muiEventRelease, 'A'},
          {muiEventRelease, 'E'},
          {muiEventPress, 'E'},
          {muiEventRelease, 'A'}},
         "A",
         0,
         1,
         0,
         '-'},
        {"middle press reports at once", {{muiEventMiddlePress, 'A'}}, "A", 0, 1, 0, '-'},
        {"release with nothing pressed only highlights",
         {{muiEventPress, 'E'}, {muiEventRelease, 'B'}},
         "",
         0,
         0,
         1,
         '-'},
        {"locate moves the highlight to the adjacent button in one event",
         {{muiEventLocate, 'A'}, {muiEventLocate, 'B'}},
         "",
         0,
         0,
         1,
         '-'},
        {"locate over empty space drops the highlight",
         {{muiEventLocate, 'A'}, {muiEventLocate, 'E'}},
         "",
         0,
         0,
         0,
         '-'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        muiResetToolkit();
        callbacks.clear();
        muiNewUIList(1);
        muiObject* a = muiNewButton(10, 60, 10, 40);
        // b starts at 61, right after a's last column 60, so the highlight can pass from one to
        // the other with no empty-space event between.
        muiObject* b = muiNewButton(61, 110, 10, 40);
        muiSetCallback(a, record);
        muiSetCallback(b, record);
        for (const Step& s : c.steps) {
            // 30 lies in A's 10 to 60, 80 in B's 61 to 110, and 300 beyond both. The fixed y of 25
            // is inside both boxes' 10 to 40, so x alone decides the target.
            const int x = s.where == 'A' ? 30 : s.where == 'B' ? 80 : 300;
            muiHandleEvent(s.event, 0, x, 25);
        }
        std::string reports;
        for (const Report& r : callbacks) {
            EXPECT_EQ(r.result, muiResultButtonPress);
            // Both buttons share one callback, so the object pointer tells who reported. The
            // letters are joined in call order, which makes a double report show up as "AA".
            reports += r.obj == a ? 'A' : 'B';
        }
        EXPECT_EQ(reports, c.reports);
        EXPECT_EQ(a->select, c.aSelect);
        EXPECT_EQ(a->locate, c.aLocate);
        EXPECT_EQ(b->locate, c.bLocate);
        const muiObject* sel = muiState.dispatch.selectedObject;
        EXPECT_EQ(sel == a ? 'A' : sel == b ? 'B' : '-', c.selected);
    }
}

TEST_F(ButtonTest, OnlyARadioKindsCompletedClickTakesTheGroupStep) {
    struct Case {
        const char* name;
        muiObjectType type;
        int event;
        int active;
    };
    const Case cases[] = {
        {"push button click", muiButton, muiEventRelease, 0},
        {"radio click", muiRadioButton, muiEventRelease, 1},
        {"tiny radio click", muiTinyRadioButton, muiEventRelease, 1},
        {"radio middle press", muiRadioButton, muiEventMiddlePress, 0},
        {"radio click event", muiRadioButton, muiEventClick, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        muiObject* b = muiNewButton(0, 20, 0, 20);
        b->type = c.type;  // the radio kinds share the push button's record and handler
        // The press records b as selectedObject, without which the release rows would not report.
        // The handler is called directly, so it doesn't matter that buttons from earlier cases
        // occupy the same box.
        buttonhandler(b, muiEventPress, 0, 10, 10);
        EXPECT_EQ(buttonhandler(b, c.event, 0, 10, 10), muiResultButtonPress);
        EXPECT_EQ(b->active, c.active);
    }
}

TEST_F(ButtonTest, CallbackRunsAfterTheReleasedLookIsDrawn) {
    muiObject* a = muiNewButton(10, 60, 10, 40);
    // Static so that the captureless lambda below can reach it and still convert to a plain
    // function pointer. The -1 set on each run makes the check fail if the callback never runs.
    static int selectSeen;
    selectSeen = -1;
    muiSetCallback(a, [](muiObject* obj, int) { selectSeen = obj->select; });
    muiHandleEvent(muiEventPress, 0, 30, 25);
    muiHandleEvent(muiEventRelease, 0, 30, 25);
    EXPECT_EQ(selectSeen, 0);
}

TEST_F(ButtonTest, MovingOntoAnotherKindKeepsTheHighlight) {
    muiObject* a = muiNewButton(10, 60, 10, 40);
    muiObject* list = muiNewObject();  // a text list's box beside the button
    list->type = muiTextList;
    list->xmin = 70, list->xmax = 200, list->ymin = 10, list->ymax = 40;
    // Does nothing and returns 0, so any change to a's highlight would have to come from the
    // dispatcher itself.
    list->handler = [](muiObject*, int, int, int, int) { return 0; };
    muiHandleEvent(muiEventLocate, 0, 30, 25);
    // x 100 is inside the list's 70 to 200. The highlight stays because another object was hit; x
    // 300 below hits nothing, and that is what clears it.
    muiHandleEvent(muiEventLocate, 0, 100, 25);
    EXPECT_EQ(a->locate, 1);
    EXPECT_EQ(muiState.dispatch.locatedObject, a);
    muiHandleEvent(muiEventLocate, 0, 300, 25);
    EXPECT_EQ(a->locate, 0);
    EXPECT_EQ(muiState.dispatch.locatedObject, nullptr);
}

}  // namespace

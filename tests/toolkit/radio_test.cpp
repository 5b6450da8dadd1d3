// Radio buttons without a display: rings, the group step through the dispatcher, the reset,
// and the recorded GL calls of their looks.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "expected_calls.h"

namespace {

using namespace expect;

// Gives the two calls that start a radio button's text: its colour, then the raster position. The
// looks compared through it belong to buttons whose label is still empty, so no
// glutBitmapCharacter entries have to follow. A case that sets a label must append those itself.
Log label(const std::string& color, int x, int y) {
    return {color, "glRasterPos2i(" + std::to_string(x) + "," + std::to_string(y) + ")"};
}

// The kind 6 looks at the corner (0, 0), as drawn.
Log raised(const std::string& face, bool lit) {
    // The dark octagon comes first and the face is laid over it, so what stays visible of the dark
    // one is the rim. The face reaches y 22 of 23 at the top but stops at y 2 at the bottom, which
    // leaves a thicker lower edge. The order matters here and in the other looks, because whole
    // logs are compared entry by entry.
    Log out = poly(kDarkGray,
                   {{0, 10}, {0, 13}, {10, 23}, {13, 23}, {23, 13}, {23, 10}, {13, 0}, {10, 0}});
    append(out, poly(face,
                     {{1, 11}, {1, 13}, {10, 22}, {13, 22}, {22, 13}, {22, 11}, {13, 2}, {10, 2}}));
    append(out, strip(kWhite, {{1, 12}, {11, 22}, {12, 22}, {22, 12}}));
    // The extra highlight runs through the four upper corners of the face, (1, 13) to (22, 13),
    // directly below the white strip drawn in both variants.
    if (lit) append(out, strip(kWhite, {{1, 13}, {10, 22}, {13, 22}, {22, 13}}));
    return out;
}

// Draws the upper edges from the outside inwards, then the face, then the lower edges. Nothing
// here depends on a highlight flag: a highlighted button differs just in the face colour passed
// in. The last white strip runs along y 2 from x 10 to 13, over the black strip's stretch from 11
// to 12, so swapping those two would change the picture as well as the log.
Log sunken(const std::string& face) {
    Log out;
    append(out, strip(kDarkGray, {{0, 13}, {10, 23}, {13, 23}, {23, 13}}));
    append(out, strip(kDarkGray, {{0, 12}, {10, 22}, {13, 22}, {23, 12}}));
    append(out, strip(kGray, {{1, 12}, {11, 22}, {12, 22}, {22, 12}}));
    append(out, strip(kWhite, {{2, 12}, {11, 21}, {12, 21}, {21, 12}}));
    append(out, strip(kWhite, {{3, 12}, {11, 20}, {12, 20}, {20, 12}}));
    append(out, poly(face, {{4, 12}, {11, 19}, {12, 19}, {19, 12}, {12, 5}, {11, 5}}));
    append(out, strip(kGray, {{3, 11}, {11, 3}, {12, 3}, {20, 11}}));
    append(out, strip(kGray, {{4, 11}, {11, 4}, {12, 4}, {19, 11}}));
    append(out, strip(kBlack, {{2, 11}, {11, 2}, {12, 2}, {21, 11}}));
    append(out, strip(kWhite, {{0, 10}, {10, 0}, {13, 0}, {23, 10}}));
    append(out, strip(kWhite, {{0, 11}, {10, 1}, {13, 1}, {23, 11}}));
    append(out, strip(kWhite, {{1, 11}, {10, 2}, {13, 2}, {22, 11}}));
    return out;
}

// The mark of an enabled button that is on. It is appended after the complete diamond, sunken or
// raised, and covers x 12 to 18 and y 7 to 18, to the right of the centre. A disabled button has a
// simpler mark of its own.
Log mark() {
    Log out = poly(kLavender, {{12, 18}, {17, 13}, {15, 13}, {12, 16}});
    append(out, poly(kBlue, {{12, 15}, {14, 13}, {14, 12}, {12, 10}}));
    append(out, poly(kBlack, {{12, 9}, {15, 12}, {17, 12}, {13, 8}, {12, 8}}));
    append(out, strip(kDarkGray, {{13, 7}, {18, 12}}));
    return out;
}

// The disabled look is flat: a rim of one pixel all round and no white strips. The face therefore
// starts at (1, 10) and goes down to y 1, unlike the raised one.
Log disabled(bool on) {
    Log out = poly(kDarkGray,
                   {{0, 10}, {0, 13}, {10, 23}, {13, 23}, {23, 13}, {23, 10}, {13, 0}, {10, 0}});
    append(out, poly(kGray,
                     {{1, 10}, {1, 13}, {10, 22}, {13, 22}, {22, 13}, {22, 10}, {13, 1}, {10, 1}}));
    if (on) {
        // One lavender shape replaces the three coloured ones of the enabled mark. The closing
        // strip keeps the same end points, (13, 7) and (18, 12), but is black instead of dark
        // grey.
        append(out, poly(kLavender, {{12, 18}, {17, 13}, {17, 12}, {13, 8}, {12, 8}}));
        append(out, strip(kBlack, {{13, 7}, {18, 12}}));
    }
    return out;
}

class RadioTest : public ToolkitTest {
protected:
    // The base class goes first, then list 1 is made to receive the buttons a test creates.
    // Several tests call this again at the head of each case, so it must leave a fresh start
    // however often it runs.
    void SetUp() override {
        ToolkitTest::SetUp();
        muiNewUIList(1);
    }

    // Left press and release at a point, as the mouse callback delivers them.
    static void click(int x, int y) {
        // Both events are needed and must fall on the same button: a press alone, or a release
        // over another button, turns nothing on.
        muiHandleEvent(muiEventPress, 0, x, y);
        muiHandleEvent(muiEventRelease, 0, x, y);
    }

    // The buttons met by walking the ring from b, b first; empty when b is unlinked.
    static std::vector<muiObject*> ring(muiObject* b) {
        std::vector<muiObject*> out;
        auto* start = static_cast<MuiButtonRecord*>(b->object);
        // A null link means never linked. A ring of one is different: its link points back to
        // itself, so the loop below returns {b}.
        if (!start->ringNext) return out;
        const MuiButtonRecord* r = start;
        do {
            out.push_back(r->owner);
            // The walk stops when it is back at the start. The limit of 20 ends it if a broken
            // ring never leads back there; the tests use at most four buttons, so such a walk
            // shows up as a result that is far too long.
            r = r->ringNext;
        } while (r != start && out.size() < 20);
        return out;
    }

    // Reads the states in the order of the vector passed in, which need not be the order of the
    // ring.
    static std::vector<int> states(const std::vector<muiObject*>& buttons) {
        std::vector<int> out;
        for (muiObject* b : buttons) out.push_back(b->active);
        return out;
    }
};

TEST_F(RadioTest, NewButtonsHaveTheirBoxesAndStartOffUnlinkedAndEmpty) {
    struct Case {
        muiObject* (*make)(int, int);
        muiObjectType type;
        int size;
    };
    // The box reaches 23 or 15 beyond the corner, so at (10, 20) the expected boxes are {10, 20,
    // 33, 43} and {10, 20, 25, 35}.
    const Case cases[] = {{muiNewRadioButton, muiRadioButton, 23},
                          {muiNewTinyRadioButton, muiTinyRadioButton, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        muiObject* b = c.make(10, 20);
        EXPECT_EQ(b->type, c.type);
        EXPECT_EQ((std::vector<int>{b->xmin, b->ymin, b->xmax, b->ymax}),
                  (std::vector<int>{10, 20, 10 + c.size, 20 + c.size}));
        EXPECT_EQ(b->active, 0);
        EXPECT_EQ(b->enable, 1);
        EXPECT_EQ(b->handler, buttonhandler);
        auto* rec = static_cast<MuiButtonRecord*>(b->object);
        // An ASSERT, since the lines after it read through the pointer.
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->owner, b);
        EXPECT_EQ(rec->ringNext, nullptr);
        EXPECT_STREQ(rec->label, "");
        // Both buttons go into the same list without a reset between them, so the second pass also
        // shows that the newest object is found at the head.
        EXPECT_EQ(muiGetListCons(1)->obj, b);
    }
}

TEST_F(RadioTest, LinkingBuildsJoinsAndSplitsRings) {
    // Buttons 0..3 (A..D); each link is (a, b); rings are read from every button.
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> links;
        std::vector<std::vector<int>> rings;  // the walk from button i, by index
    };
    // The expected rings follow from exchanging the next links of the two buttons, an unlinked one
    // first counting as a ring of one. With A->B and B->A, linking C to B gives C->A and B->C, the
    // ring A, B, C. The same exchange inside one ring cuts it: in A, B, C, D, linking A with D
    // gives A->A and D->B, leaving A alone and B, C, D together.
    const Case cases[] = {
        {"a ring of two", {{0, 1}}, {{0, 1}, {1, 0}, {}, {}}},
        {"a joins after b", {{0, 1}, {2, 1}}, {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {}}},
        {"b joins after a", {{0, 1}, {0, 2}}, {{0, 2, 1}, {1, 0, 2}, {2, 1, 0}, {}}},
        {"A, D, B order", {{0, 1}, {3, 0}}, {{0, 3, 1}, {1, 0, 3}, {}, {3, 1, 0}}},
        {"a linked pair linked again splits", {{0, 1}, {0, 1}}, {{0}, {1}, {}, {}}},
        {"two rings merge",
         {{0, 1}, {2, 3}, {0, 2}},
         {{0, 3, 2, 1}, {1, 0, 3, 2}, {2, 1, 0, 3}, {3, 2, 1, 0}}},
        {"a shared ring splits between a and b",
         {{0, 1}, {2, 1}, {3, 2}, {0, 3}},  // ring A B C D, then A with D
         {{0}, {1, 2, 3}, {2, 3, 1}, {3, 1, 2}}},
        {"an unlinked button with itself is a ring of one", {{2, 2}}, {{}, {}, {2}, {}}},
        {"a linked button with itself is unchanged", {{0, 1}, {0, 0}}, {{0, 1}, {1, 0}, {}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::vector<muiObject*> b;
        for (int i = 0; i < 4; ++i) b.push_back(muiNewRadioButton(30 * i, 0));
        // Mixed states, so that a link which copied or cleared a state would show in the check
        // after the walks.
        b[0]->active = 1;
        b[3]->active = 1;
        for (auto [x, y] : c.links) muiLinkButtons(b[x], b[y]);
        // Every button is walked from, because one walk could look right while another button's
        // link leads elsewhere.
        for (int i = 0; i < 4; ++i) {
            std::vector<muiObject*> want;
            for (int k : c.rings[i]) want.push_back(b[k]);
            EXPECT_EQ(ring(b[i]), want) << "walk from button " << i;
        }
        EXPECT_EQ(states(b), (std::vector<int>{1, 0, 0, 1}));  // linking changes no state
        EXPECT_TRUE(glrec::calls().empty());                   // and draws nothing
    }
}

TEST_F(RadioTest, LinkingAcrossKindsOrWithAPushButtonEndsTheProgram) {
    struct Case {
        const char* name;
        void (*run)();
    };
    // Mixed kinds are tried in both argument orders, and the foreign object appears once as the
    // first and once as the second argument, so both arguments have to be checked. The lambdas
    // capture nothing, which lets them convert to plain function pointers.
    const Case cases[] = {
        {"diamond with tiny",
         [] { muiLinkButtons(muiNewRadioButton(0, 0), muiNewTinyRadioButton(30, 0)); }},
        {"tiny with diamond",
         [] { muiLinkButtons(muiNewTinyRadioButton(0, 0), muiNewRadioButton(30, 0)); }},
        {"push button first",
         [] { muiLinkButtons(muiNewButton(0, 50, 0, 20), muiNewRadioButton(60, 0)); }},
        {"slider second",
         [] { muiLinkButtons(muiNewTinyRadioButton(0, 0), muiNewVSlider(40, 0, 200, 100, 13)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The call runs in a child process, so its exit does not end the test run and the objects
        // it makes do not reach this process. The pattern is anchored at both ends: any other text
        // on stderr fails the case.
        EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(1),
                    "^muiLinkButtons: attempt to link non radio buttons\n$");
    }
}

TEST_F(RadioTest, GroupStepTurnsTheButtonOnAndTheRestOfItsRingOff) {
    struct Case {
        const char* name;
        std::vector<int> before;
        int stepped;
        std::vector<int> after;
    };
    // Buttons 0, 1, 2 form a ring; button 3 stays unlinked.
    const Case cases[] = {
        {"another member was on", {1, 0, 0, 1}, 2, {0, 0, 1, 1}},
        {"several were on after a merge", {1, 1, 0, 0}, 1, {0, 1, 0, 0}},
        {"the button was on already", {0, 1, 0, 0}, 1, {0, 1, 0, 0}},
        {"an unlinked button only turns itself on", {1, 0, 0, 0}, 3, {1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::vector<muiObject*> b;
        for (int i = 0; i < 4; ++i) b.push_back(muiNewTinyRadioButton(20 * i, 0));
        muiLinkButtons(b[0], b[1]);
        // Linking 2 with 0 puts it after 0, so the ring runs 0, 2, 1.
        muiLinkButtons(b[2], b[0]);
        for (int i = 0; i < 4; ++i) b[i]->active = static_cast<int16_t>(c.before[i]);
        // Called directly, without the dispatcher, so no callback or press state plays a part.
        muiRadioGroupStep(b[c.stepped]);
        EXPECT_EQ(states(b), c.after);
    }
}

TEST_F(RadioTest, ResetTurnsTheWholeRingOffWithoutDrawing) {
    std::vector<muiObject*> b;
    for (int i = 0; i < 4; ++i) b.push_back(muiNewRadioButton(30 * i, 0));
    muiLinkButtons(b[0], b[1]);
    muiLinkButtons(b[2], b[1]);
    for (muiObject* x : b) x->active = 1;
    // Empties the recorder right before the reset, so the check for no drawing covers the reset
    // alone.
    glrec::clearCalls();
    muiResetRadioGroup(b[2]);
    EXPECT_EQ(states(b), (std::vector<int>{0, 0, 0, 1}));
    EXPECT_TRUE(glrec::calls().empty());
    muiResetRadioGroup(b[3]);  // unlinked: only itself
    EXPECT_EQ(states(b), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(RadioTest, ClickOnAMemberTurnsTheOthersOffAndReportsEachTime) {
    // A ring A, D, B: a click on D turns A and B off.
    muiObject* a = muiNewRadioButton(0, 0);
    muiObject* bb = muiNewRadioButton(30, 0);
    muiObject* d = muiNewRadioButton(60, 0);
    muiLinkButtons(a, bb);
    muiLinkButtons(d, a);
    // Two members are switched on by hand, which linking allows; one click must then clear both.
    a->active = 1;
    bb->active = 1;
    muiSetCallback(d, record);
    click(70, 10);
    EXPECT_EQ(states({a, d, bb}), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(results, (std::vector<std::pair<muiObject*, int>>{{d, muiResultButtonPress}}));
    EXPECT_EQ(d->select, 0);
    click(70, 10);  // a second click keeps it on and reports again
    // A radio button does not toggle: clicking it while it is on leaves it on, and the callback
    // still hears of it.
    EXPECT_EQ(states({a, d, bb}), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(results.size(), 2u);
    muiSetCallback(a, record);
    click(5, 5);
    EXPECT_EQ(states({a, d, bb}), (std::vector<int>{1, 0, 0}));
    // The cast makes the pair's second type int, to match the element type of results.
    EXPECT_EQ(results.back(), std::make_pair(a, int(muiResultButtonPress)));
}

TEST_F(RadioTest, UnlinkedButtonsAreOnTogetherAndSplitPairsNoLongerExclude) {
    muiObject* a = muiNewTinyRadioButton(0, 0);
    muiObject* b = muiNewTinyRadioButton(30, 0);
    click(5, 5);
    click(35, 5);
    EXPECT_EQ(states({a, b}), (std::vector<int>{1, 1}));
    muiLinkButtons(a, b);
    muiLinkButtons(a, b);  // two rings of one
    // A ring of one has no other member to clear, so b stays on although a was clicked.
    click(5, 5);
    EXPECT_EQ(states({a, b}), (std::vector<int>{1, 1}));
    muiLinkButtons(a, b);  // each in a ring of one: the exchange joins them again
    // Both are still on here, since linking changes no state. Now that they share a ring, the
    // click on b turns a off.
    click(35, 5);
    EXPECT_EQ(states({a, b}), (std::vector<int>{0, 1}));
}

TEST_F(RadioTest, MiddlePressReportsButLeavesTheStateAlone) {
    muiObject* a = muiNewRadioButton(0, 0);
    muiObject* b = muiNewRadioButton(30, 0);
    muiLinkButtons(a, b);
    b->active = 1;
    muiSetCallback(a, record);
    // A single event with no release. It reports the same result code as a left click, so a
    // callback cannot tell the two apart by the code and has to look at the state.
    muiHandleEvent(muiEventMiddlePress, 0, 10, 10);
    EXPECT_EQ(states({a, b}), (std::vector<int>{0, 1}));
    EXPECT_EQ(results, (std::vector<std::pair<muiObject*, int>>{{a, muiResultButtonPress}}));
}

TEST_F(RadioTest, ReleaseElsewhereOrOnTheTextTurnsNothingOn) {
    muiObject* a = muiNewRadioButton(0, 0);
    muiObject* b = muiNewRadioButton(100, 0);
    muiSetButtonLabel(a, "Long text to the right");
    muiSetCallback(a, record);
    muiSetCallback(b, record);
    click(40, 10);  // on a's text, outside its box
    // The press is inside a's box, so it is the place of the release that decides. Neither button
    // reports: a has lost the release and b never had the press.
    muiHandleEvent(muiEventPress, 0, 10, 10);
    muiHandleEvent(muiEventRelease, 0, 110, 10);  // released over b
    EXPECT_EQ(states({a, b}), (std::vector<int>{0, 0}));
    EXPECT_TRUE(results.empty());
}

TEST_F(RadioTest, DisabledButtonStillTakesClicksAndDrawsDisabled) {
    muiObject* a = muiNewRadioButton(0, 0);
    muiSetEnable(a, 0);
    muiSetCallback(a, record);
    // Enable affects the look but not the events: the disabled button still turns on and reports,
    // and a caller that wants it inert cannot rely on the flag.
    click(10, 10);
    EXPECT_EQ(a->active, 1);
    EXPECT_EQ(results, (std::vector<std::pair<muiObject*, int>>{{a, muiResultButtonPress}}));
    glrec::clearCalls();
    muiDrawObject(a);
    // The click left the button on, so the disabled look carries its mark, and the text turns dark
    // grey.
    Log want = disabled(true);
    append(want, label(kDarkGray, 30, 8));
    EXPECT_EQ(glrec::log(), want);
}

TEST_F(RadioTest, DiamondLooksFollowStateHighlightAndPress) {
    struct Case {
        const char* name;
        int active, locate, select;
        Log look;
    };
    // Takes the look by value, so the mark is added to a copy.
    auto with = [](Log look, bool on) {
        if (on) append(look, mark());
        return look;
    };
    // Two rules produce the table. The diamond is sunken when being on differs from being pressed,
    // where pressed needs both locate and select: on and pressed comes out raised again. The face
    // is light grey, and a raised one has its second highlight, whenever locate is set. Held but
    // away has select without locate and looks plain.
    const Case cases[] = {
        {"off", 0, 0, 0, raised(kGray, false)},
        {"off, highlighted", 0, 1, 0, raised(kLightGray, true)},
        {"off, pressed", 0, 1, 1, sunken(kLightGray)},
        {"off, held but away", 0, 0, 1, raised(kGray, false)},
        {"on", 1, 0, 0, with(sunken(kGray), true)},
        {"on, highlighted", 1, 1, 0, with(sunken(kLightGray), true)},
        {"on, pressed", 1, 1, 1, with(raised(kLightGray, true), true)},
    };
    muiObject* b = muiNewRadioButton(0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fields are set by hand and the draw function is called directly, so each combination
        // is exact and no event can alter it.
        b->active = static_cast<int16_t>(c.active);
        b->locate = static_cast<int16_t>(c.locate);
        b->select = static_cast<int16_t>(c.select);
        glrec::clearCalls();
        muiDrawRadioButton(b);
        Log want = c.look;
        append(want, label(kBlack, 30, 8));
        EXPECT_EQ(glrec::log(), want);
    }
}

TEST_F(RadioTest, DisabledDiamondDrawsTheMarkOnlyWhenOn) {
    muiObject* b = muiNewRadioButton(0, 0);
    // Locate and select are set as well, to show that a disabled button ignores them. It was never
    // turned on, so no mark follows.
    b->enable = 0;
    b->locate = 1;
    b->select = 1;
    muiDrawRadioButton(b);
    Log want = disabled(false);
    append(want, label(kDarkGray, 30, 8));
    EXPECT_EQ(glrec::log(), want);
}

TEST_F(RadioTest, TinyBackgroundAndGemFollowTheState) {
    struct Case {
        const char* name;
        int enable, active, locate, select;
        Log background;
        std::string gem;
    };
    // Three nested bevels, each one pixel further in, leave the square from 3 to 12 for the fill.
    Log pressed = bevel(0, 15, 0, 15, kBlack, kWhite);
    append(pressed, bevel(1, 14, 1, 14, kDarkGray, kBlack));
    append(pressed, bevel(2, 13, 2, 13, kWhite, kMediumGray));
    append(pressed, {kLightGray, rect(3, 3, 12, 12)});
    const Log plain = {kLightGray, rect(0, 0, 15, 15)};  // the background grey
    const Log lit = {kWhite, rect(0, 0, 15, 15)};
    // The background and the gem are chosen separately. A disabled button has the plain
    // background; an enabled one is pressed with locate and select, lit with locate alone, and
    // plain otherwise. The gem is yellow when on; when off it is teal under the pointer and slate
    // elsewhere. Disabled gems take one of two other colours and ignore the pointer.
    const Case cases[] = {
        {"off", 1, 0, 0, 0, plain, kSlate},
        {"on", 1, 1, 0, 0, plain, kYellow},
        {"off, highlighted", 1, 0, 1, 0, lit, kTeal},
        {"on, highlighted", 1, 1, 1, 0, lit, kYellow},
        {"off, pressed", 1, 0, 1, 1, pressed, kTeal},
        {"held but away", 1, 0, 0, 1, plain, kSlate},
        {"disabled off, pressed", 0, 0, 1, 1, plain, kMediumGray},
        {"disabled on", 0, 1, 0, 0, plain, kPaleCyan},
    };
    muiObject* b = muiNewTinyRadioButton(0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b->enable = static_cast<int16_t>(c.enable);
        b->active = static_cast<int16_t>(c.active);
        b->locate = static_cast<int16_t>(c.locate);
        b->select = static_cast<int16_t>(c.select);
        glrec::clearCalls();
        muiDrawTinyRadioButton(b);
        Log want = c.background;
        // The two edge shapes come before the gem, which is drawn last over their inner parts.
        append(want, poly(kBlack, {{4, 7}, {4, 8}, {8, 12}, {9, 12}, {13, 8}}));
        append(want, poly(kGray, {{13, 7}, {9, 3}, {8, 3}, {5, 6}}));
        append(want,
               poly(c.gem, {{5, 7}, {5, 8}, {8, 11}, {9, 11}, {12, 8}, {12, 7}, {9, 4}, {8, 4}}));
        append(want, label(c.enable ? kBlack : kDarkGray, 19, 4));
        EXPECT_EQ(glrec::log(), want);
    }
}

TEST_F(RadioTest, DrawingIsPlacedAtTheButtonsCorner) {
    muiObject* b = muiNewRadioButton(100, 50);
    muiDrawRadioButton(b);
    Log want =
        poly(kDarkGray,
             {{0, 10}, {0, 13}, {10, 23}, {13, 23}, {23, 13}, {23, 10}, {13, 0}, {10, 0}}, 100, 50);
    Log got = glrec::log();
    // Only the first polygon is compared, as it is enough to show the offset. If the log were
    // shorter, resize would pad it with empty strings and the comparison would still fail.
    got.resize(want.size());
    EXPECT_EQ(got, want);
    EXPECT_EQ(glrec::log("glRasterPos2i"), (Log{"glRasterPos2i(130,58)"}));
}

TEST_F(RadioTest, InvisibleDiamondDrawsNothingAndInvisibleTinyErasesItsBox) {
    muiObject* big = muiNewRadioButton(0, 0);
    muiObject* tiny = muiNewTinyRadioButton(40, 10);
    // Both get text, so a label drawn for an invisible button would show up in the log.
    muiSetButtonLabel(big, "big");
    muiSetButtonLabel(tiny, "tiny");
    big->visible = 0;
    tiny->visible = 0;
    muiDrawRadioButton(big);
    EXPECT_TRUE(glrec::calls().empty());
    // The log is known to be empty at this point, so what it holds next comes from the tiny
    // button: one fill of its box, 40 + 15 by 10 + 15, in the background grey.
    muiDrawTinyRadioButton(tiny);
    EXPECT_EQ(glrec::log(), (Log{kLightGray, rect(40, 10, 55, 25)}));
}

TEST_F(RadioTest, LabelIsDrawnRightOfTheBoxInHelvetica) {
    muiObject* big = muiNewRadioButton(10, 20);
    muiObject* tiny = muiNewTinyRadioButton(10, 60);
    muiSetButtonLabel(big, "On");
    muiSetButtonLabel(tiny, "Off");
    muiDrawRadioLabel(big);
    muiDrawRadioLabel(tiny);
    // The text starts 30 right and 8 up from the corner of the large button, and 19 right and 4 up
    // for the tiny one: 10 + 30 and 20 + 8, then 10 + 19 and 60 + 4.
    EXPECT_EQ(glrec::log("glRasterPos2i"), (Log{"glRasterPos2i(40,28)", "glRasterPos2i(29,64)"}));
    EXPECT_EQ(glrec::text(), "OnOff");
    // The first character drawn is the O of "On", character code 79.
    EXPECT_EQ(glrec::log("glutBitmapCharacter").front(), "glutBitmapCharacter(helvetica12,79)");
}

}  // namespace

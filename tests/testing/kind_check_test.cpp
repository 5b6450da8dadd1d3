// Kind checks with the test kit: every kind-specific operation, given an object of
// each kind it does not work on, throws the toolkit's misuse message; every operation
// that takes an object throws its own for none and for a freed one. And the one rule for
// other none and bad arguments: a text given as none is the empty text, an out-pointer
// given as none is an answer not wanted, a list id of 0 or below or one that no list has
// is refused with the operation's own name, and one text box has the focus at a time
// whatever lists hold it.
#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <tavora/toolkit_testing.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kind_cases.h"

namespace {

// Runs the toolkit's operations with wrong kinds, null or freed objects, null arguments and bad
// list ids, and compares the exact message or answer that comes back. The kind tests walk the
// shared tables in kinds, while the null-rule tests hold their own tables of small functions whose
// results are turned into strings by outcome. All of them share the toolkit's global state, so
// each test starts from a reset toolkit with a 300 by 200 window and list 1. The table tests for
// null arguments and list ids call SetUp again for each run, to keep one row's objects and active
// list out of the next.
class KindCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        muiResetToolkit();
        muiTestSetWindowSize(300, 200);
        muiNewUIList(1);
    }
    void TearDown() override { muiResetToolkit(); }
};

// Turns a refusal into its message, and a call that goes through into a placeholder, so a missing
// refusal fails the comparison with readable text. Only std::runtime_error is caught; another
// exception type escapes to the test framework.
std::string thrown(const kinds::Case& c, muiObject* obj) {
    try {
        c.call(obj);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

TEST_F(KindCheckTest, EveryOperationRefusesEveryOtherKindWithItsMessage) {
    for (const kinds::Case& c : kinds::cases) {
        SCOPED_TRACE(c.operation);
        for (muiObjectType t : kinds::all()) {
            // A new object for each pair of operation and kind, so what an accepted call did to
            // one object cannot affect the next check.
            muiObject* obj = kinds::make(t);
            // accepted is a mask with one bit for each kind, so one row can accept several kinds.
            if (c.accepted & kinds::bit(t)) {
                EXPECT_NO_THROW(c.call(obj)) << "kind " << t;
            } else {
                EXPECT_EQ(thrown(c, obj), c.message()) << "kind " << t;
            }
        }
    }
}

// Null and freed objects: every operation that takes an object refuses them before it
// reads anything, so a mistake in a test is a message, not a crash.
TEST_F(KindCheckTest, EveryOperationRefusesNoObjectAndAFreedObject) {
    for (const kinds::Case* c : kinds::everyOperation()) {
        SCOPED_TRACE(c->operation);
        muiNewRadioButton(200, 150);  // the partner of the link rows
        EXPECT_EQ(thrown(*c, nullptr), c->noObject());
        // The freed object is of a kind the operation accepts, so a wrong kind cannot be the
        // reason for the refusal.
        muiObject* freed = kinds::make(kinds::firstAccepted(*c));
        muiFreeObject(freed);
        EXPECT_EQ(thrown(*c, freed), c->freedObject());
    }
}

// Calls three setters on objects of the wrong kind, then shows that the slider's value and the
// button's label are what they were. The label is checked through the drawn frame, so damage that
// only shows in drawing is caught too.
TEST_F(KindCheckTest, RefusedOperationChangesNothing) {
    muiObject* slider = kinds::make(muiVSlider);
    muiObject* button = kinds::make(muiButton);
    muiSetButtonLabel(button, "Keep");
    const double value = muiGetVSliderValue(slider);
    EXPECT_THROW(muiSetTextboxString(button, "a text much longer than a button label can hold"),
                 std::runtime_error);
    EXPECT_THROW(muiSetButtonLabel(slider, "x"), std::runtime_error);
    EXPECT_THROW(muiSetHSliderValue(slider, 1.0f), std::runtime_error);
    EXPECT_DOUBLE_EQ(muiGetVSliderValue(slider), value);
    // The window callbacks have to be installed before muiTestDisplay, which throws without them.
    muiInit();
    muiTestDisplay();
    // An assertion that stops the test, because the next line indexes the first string.
    ASSERT_EQ(muiTestStringsIn(button).size(), 1u);
    EXPECT_EQ(muiTestStringsIn(button)[0].text, "Keep");
}

TEST_F(KindCheckTest, OperationsOnAnyObjectTakeEveryKind) {
    for (muiObjectType t : kinds::all()) {
        SCOPED_TRACE(t);
        muiObject* obj = kinds::make(t);
        muiSetEnable(obj, 0);
        muiSetVisible(obj, 0);
        muiSetId(obj, 7);
        EXPECT_EQ(muiGetEnable(obj), 0);
        EXPECT_EQ(muiGetVisible(obj), 0);
        EXPECT_EQ(muiGetId(obj), 7);
        int box[4];
        // The four edges are not compared here; the point is that the call takes every kind.
        muiGetObjectBox(obj, &box[0], &box[1], &box[2], &box[3]);
        // The object is disabled and invisible by now, and drawing it must still not throw.
        EXPECT_NO_THROW(muiDrawObject(obj));
    }
}

// Adds nothing to the fixture; it gives the null and bad argument tests a suite name of their own
// with the same SetUp and TearDown.
class NullRuleTest : public KindCheckTest {};

// What an operation did: its answer, or the message it refused with.
std::string outcome(const std::function<std::string()>& run) {
    try {
        return run();
    } catch (const std::runtime_error& e) {
        // The prefix keeps a refusal apart from an answer, so a table row can expect either one in
        // the same string.
        return std::string("refused: ") + e.what();
    }
}

// A label's object field points at the characters themselves, while a button's points at a record
// that holds the label, hence the two different casts.
std::string labelText(muiObject* label) { return static_cast<const char*>(label->object); }
std::string buttonText(muiObject* b) {
    return static_cast<const MuiButtonRecord*>(b->object)->label;
}

// Each row passes null where a text, or in some rows another pointer, is expected and returns what
// can be observed afterwards as a string. Counts go through std::to_string, so "0" means no lines,
// no width or no logged calls.
TEST_F(NullRuleTest, ATextGivenAsNoneIsTheEmptyText) {
    struct Case {
        const char* operation;
        std::function<std::string()> run;
        std::string answer;
    };
    const Case cases[] = {
        {"muiNewLabel", [] { return labelText(muiNewLabel(10, 10, nullptr)); }, ""},
        {"muiNewBoldLabel", [] { return labelText(muiNewBoldLabel(10, 10, nullptr)); }, ""},
        {"muiChangeLabel",
         [] {
             // The label starts with a text, so the empty answer proves that the null replaced it
             // and was not just ignored. The button, text box and clipboard rows do the same with
             // "was".
             muiObject* l = muiNewLabel(10, 10, "was");
             muiChangeLabel(l, nullptr);
             return labelText(l);
         },
         ""},
        {"muiSetButtonLabel",
         [] {
             muiObject* b = muiNewButton(10, 100, 10, 40);
             muiSetButtonLabel(b, "was");
             muiSetButtonLabel(b, nullptr);
             return buttonText(b);
         },
         ""},
        {"muiSetTextboxString",
         [] {
             muiObject* box = muiNewTextbox(10, 100, 10);
             muiSetTextboxString(box, "was");
             muiSetTextboxString(box, nullptr);
             return std::string(muiGetTextboxString(box));
         },
         ""},
        {"muiSetTextListStrings",
         [] {
             muiObject* list = muiNewTextList(10, 10, 100, 2);
             muiSetTextListStrings(list, nullptr);
             // Drawing the list shows that one without lines can be walked, before its count is
             // read.
             muiDrawTextList(list);
             return std::to_string(static_cast<const MuiTextListRecord*>(list->object)->count);
         },
         "0"},
        {"muiAddPulldownEntry",
         [] {
             muiObject* bar = muiNewPulldown();
             muiAddPulldownEntry(bar, nullptr, 1, 0);
             muiAddPulldownEntry(bar, nullptr, 2, 1);
             const auto* r = static_cast<const MuiPulldownRecord*>(bar->object);
             // The entry added with 0 as last argument is read at index 0, the one added with 1 at
             // index 30. Two empty names around the bar give "|".
             return std::string(r->entries[0].name) + "|" + r->entries[30].name;
         },
         "|"},
        {"muiUpdateTextListStrings",
         [] {
             muiObject* list = muiNewTextList(10, 10, 100, 2);
             muiUpdateTextListStrings(list, nullptr);
             muiDrawTextList(list);
             return std::to_string(static_cast<const MuiTextListRecord*>(list->object)->count);
         },
         "0"},
        {"muiAddPulldownMenuMaker",
         [] {
             muiObject* bar = muiNewPulldown();
             muiAddPulldownMenuMaker(bar, nullptr, nullptr, 0);
             muiAddPulldownMenuMaker(bar, nullptr, nullptr, 1);
             muiInit();
             muiTestMove(20, bar->ymin + 10);  // over the entry: a null maker makes no menu
             const auto* r = static_cast<const MuiPulldownRecord*>(bar->object);
             return std::string(r->entries[0].name) + "|" + r->entries[30].name + "|" +
                    std::to_string(r->entries[0].menu);
         },
         "||0"},
        {"muiStringWidth", [] { return std::to_string(muiStringWidth(nullptr)); }, "0"},
        {"muiDrawBevel",
         [] {
             muiBlue();
             // Forgetting the log here keeps any colour call made by muiBlue out of the count, so
             // 0 means the bevel set no colour with glColor3f.
             muiTestForgetCalls();
             muiDrawBevel(10, 20, 10, 20, nullptr, nullptr);
             return std::to_string(muiTestCalls("glColor3f").size());
         },
         "0"},
        {"muiDrawString",
         [] {
             muiTestForgetCalls();
             for (int style : {1, 2, 3}) muiDrawString(nullptr, style);
             return std::to_string(muiTestCalls().size());
         },
         "0"},
        {"muiError", []() -> std::string { muiError(nullptr); }, "refused: muiError: no message"},
        {"muiTestType",
         [] {
             muiInit();
             muiTestType(nullptr);
             return std::string("typed");
         },
         "typed"},
        {"muiTestCalls",
         [] {
             muiTestForgetCalls();
             // This is the one call logged since the log was cleared, so a null name that counts
             // every call gives 1.
             glutPostRedisplay();
             return std::to_string(muiTestCalls(nullptr).size());
         },
         "1"},
        {"muiTestChooseMenuEntry",
         [] {
             muiInit();
             // The null names are looked up as empty ones, and no bar entry matches, so the
             // message quotes an empty name.
             muiTestChooseMenuEntry(nullptr, nullptr);
             return std::string();
         },
         "refused: muiTestChooseMenuEntry: no pulldown bar entry \"\""},
        {"muiTestSetClipboardText",
         [] {
             muiTestSetClipboardText("was");
             muiTestSetClipboardText(nullptr);
             return muiTestClipboardText();
         },
         ""},
        {"muiTestSetPrimaryText",
         [] {
             muiObject* box = muiNewTextbox(10, 100, 10);
             muiInit();
             muiTestSetPrimaryText(nullptr);
             muiTestMiddlePress(20, 20);
             return std::string(muiGetTextboxString(box));
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        // The fixture's SetUp ran once for the whole test; running it again gives each row an
        // empty list 1 and no leftover focus, clipboard or objects.
        SetUp();
        EXPECT_EQ(outcome(c.run), c.answer);
    }
}

// Leaves out one of the four edges in turn, then all of them, and checks that the others are still
// filled in. The second half gives null callbacks and sends the input that would have called them.
TEST_F(NullRuleTest, AnOutPointerGivenAsNoneIsAnAnswerNotWanted) {
    muiObject* b = muiNewButton(10, 100, 20, 40);
    for (int skipped = 0; skipped < 4; ++skipped) {
        SCOPED_TRACE(skipped);
        int edges[4] = {-1, -1, -1, -1};
        int* places[4] = {&edges[0], &edges[1], &edges[2], &edges[3]};
        places[skipped] = nullptr;
        muiGetObjectBox(b, places[0], places[1], places[2], places[3]);
        // The button takes its x range before its y range, but the box comes back as xmin, ymin,
        // xmax, ymax, so 10, 100, 20, 40 is read as 10, 20, 100, 40. With skipped at 1 the wanted
        // result is 10, -1, 100, 40.
        std::vector<int> want = {10, 20, 100, 40};
        want[static_cast<size_t>(skipped)] = -1;
        EXPECT_EQ(std::vector<int>(edges, edges + 4), want);
    }
    EXPECT_NO_THROW(muiGetObjectBox(b, nullptr, nullptr, nullptr, nullptr));
    // Callbacks given as none are none.
    muiSetCallback(b, nullptr);
    muiSetBackgroundPressCallback(nullptr);
    muiSetSpecialKeyCallback(nullptr);
    muiInit();
    // The first click lands on the button and the second on empty background, so with the key each
    // of the three null callbacks has its turn.
    EXPECT_NO_THROW(muiTestClick(50, 30));
    EXPECT_NO_THROW(muiTestClick(250, 150));
    EXPECT_NO_THROW(muiTestPressSpecialKey(GLUT_KEY_F1));
    EXPECT_EQ(muiLocateInCons(nullptr, 50, 30), nullptr) << "no cell: an empty chain";
}

// Each row leads a bad id to one operation, either as its argument or through the active list or
// the object's own list, and the refusal must carry that operation's name.
TEST_F(NullRuleTest, AListIdNoListHasIsRefusedWithTheOperationsName) {
    struct Case {
        const char* operation;
        std::function<void(int id)> run;  // given the bad id
    };
    const Case cases[] = {
        {"muiNewUIList", [](int id) { muiNewUIList(id); }},
        {"muiAddToUIList", [](int id) { muiAddToUIList(id, muiNewButton(10, 100, 10, 40)); }},
        {"muiGetListCons", [](int id) { muiGetListCons(id); }},
        {"muiLocateObject", [](int id) { muiLocateObject(id, 5, 5); }},
        {"muiDrawUIList", [](int id) { muiDrawUIList(id); }},
        {"muiHandleEvent",
         [](int id) {
             // Setting a bad id as the active list is itself accepted; the refusal is expected
             // from the operation that then uses it.
             muiSetActiveUIList(id);
             muiHandleEvent(muiEventLocate, 0, 5, 5);
         }},
        {"muiGetActiveTextbox",
         [](int id) {
             muiSetActiveUIList(id);
             muiGetActiveTextbox();
         }},
        {"muiActivateTextbox",
         [](int id) {
             muiObject* box = muiNewTextbox(10, 100, 10);
             // Storing the bad id in the box goes through as well, so the message has to name the
             // operation called next.
             muiSetUIList(box, id);
             muiActivateTextbox(box);
         }},
        {"muiSelectTextboxText",
         [](int id) {
             muiObject* box = muiNewTextbox(10, 100, 10);
             muiSetUIList(box, id);
             muiSelectTextboxText(box);
         }},
        {"muiTextboxHandler",
         [](int id) {
             muiObject* box = muiNewTextbox(10, 100, 10);
             muiSetUIList(box, id);
             muiTextboxHandler(box, muiEventPress, 0, 20, 20);
         }},
        {"muiTestChooseMenuEntry",
         [](int id) {
             muiInit();
             muiSetActiveUIList(id);
             muiTestChooseMenuEntry("File", "Exit");
         }},
    };
    for (const Case& c : cases) {
        // Below 0 as above: -1 marks a free slot, 0 means no list, 9 is none made.
        for (int id : {-1, -7, 0, 9}) {
            // muiAddToUIList and the walks take 0 for "no active list": told apart below.
            const bool makes = std::string(c.operation) == "muiNewUIList";
            if (id == 0 && !makes) continue;
            // This leaves -1, -7 and 0 for muiNewUIList, and -1, -7 and 9 for the other rows.
            if (id == 9 && makes) continue;  // a new list
            SCOPED_TRACE(std::string(c.operation) + " of " + std::to_string(id));
            // Rows can leave a bad id active, and the rows that make a button or a text box need a
            // usable active list first.
            SetUp();
            EXPECT_EQ(outcome([&] {
                          c.run(id);
                          return std::string("taken");
                      }),
                      std::string("refused: ") + c.operation + ": illegal UI list identifier");
        }
    }
    // Without an active list muiNewButton fails with this very message, so list 1 has to be back
    // for the refusal to come from the explicit 0.
    SetUp();
    EXPECT_EQ(outcome([] {
                  muiAddToUIList(0, muiNewButton(10, 100, 10, 40));
                  return std::string("taken");
              }),
              "refused: muiAddToUIList: no active UI list");
}

// Moves the focus by click, by muiActivateTextbox and by muiSelectTextboxText between boxes of two
// lists, and after each step checks that exactly one box is active.
TEST_F(NullRuleTest, OneTextBoxHasTheFocusWhateverListsHoldIt) {
    muiObject* first = muiNewTextbox(10, 100, 100);
    muiNewUIList(2);
    muiObject* shared = muiNewTextbox(10, 100, 50);  // of list 2, added to list 1 too
    muiObject* own = muiNewTextbox(10, 100, 10);     // of list 2 alone
    muiAddToUIList(1, shared);
    // Making list 2 left it active, and the clicks below are meant for the boxes of list 1.
    muiSetActiveUIList(1);
    const std::vector<muiObject*> boxes = {first, shared, own};
    // Gathers every active box in the order of boxes, so a second box that kept its focus shows up
    // as an extra element.
    auto focused = [&] {
        std::vector<muiObject*> out;
        for (muiObject* b : boxes)
            if (muiGetActive(b)) out.push_back(b);
        return out;
    };
    muiInit();
    muiTestClick(20, 110);
    EXPECT_EQ(focused(), std::vector<muiObject*>{first});
    muiTestClick(20, 60);  // the shared box, pressed in list 1
    EXPECT_EQ(focused(), std::vector<muiObject*>{shared});
    muiActivateTextbox(own);
    EXPECT_EQ(focused(), std::vector<muiObject*>{own});
    muiTestType("x");  // list 1 is active, and none of its boxes has the focus
    EXPECT_STREQ(muiGetTextboxString(own), "");
    // Selecting text takes the focus too, here away from a box that is in list 2 alone.
    muiSelectTextboxText(first);
    EXPECT_EQ(focused(), std::vector<muiObject*>{first});
}

}  // namespace

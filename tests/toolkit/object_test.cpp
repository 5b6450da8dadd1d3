// UI lists, objects and the locate walk, without a display.
#include <gtest/gtest.h>

#include "expected_calls.h"

namespace {

// Makes plain objects on UI lists and checks the bookkeeping that the widgets rest on: list slots,
// chains, hit tests, flags and the clearing before a list is drawn. Each test makes its own lists,
// since some depend on having none or on the order in which slots fill. Chains are read through
// their cells, from the newest object to the oldest, and the locate walk goes the same way. Misuse
// ends the process, so those checks run in a child process and leave the lists of the test itself
// as they were.
class ObjectTest : public ToolkitTest {};

TEST_F(ObjectTest, NewObjectHasItsDefaultsAndJoinsTheActiveList) {
    // The first list takes slot 0, so id 3 shows that the object stores the list's id and not its
    // slot.
    muiNewUIList(3);
    muiObject* obj = muiNewObject();
    EXPECT_EQ(obj->enable, 1);
    EXPECT_EQ(obj->visible, 1);
    EXPECT_EQ(obj->active, 0);
    EXPECT_EQ(obj->select, 0);
    EXPECT_EQ(obj->locate, 0);
    EXPECT_EQ(obj->id, 0);
    EXPECT_EQ(obj->uilist, 3);
    EXPECT_EQ(obj->callback, nullptr);
    EXPECT_EQ(muiGetListCons(3)->obj, obj);
}

TEST_F(ObjectTest, ChainsRunFromTheNewestObject) {
    muiNewUIList(1);
    muiObject* a = muiNewObject();
    muiObject* b = muiNewObject();
    muiObject* c = muiNewObject();
    muiCons* cell = muiGetListCons(1);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->obj, c);
    EXPECT_EQ(cell->next->obj, b);
    EXPECT_EQ(cell->next->next->obj, a);
    EXPECT_EQ(cell->next->next->next, nullptr);
}

TEST_F(ObjectTest, FirstListTakesSlotZeroAndFiftyListsFit) {
    muiNewUIList(5);
    EXPECT_EQ(muiGetActiveUIList(), 5);
    // Ids 100 to 148 are 49 lists, which with list 5 make 50. The next one, 200, is the first that
    // finds no slot.
    for (int id = 100; id < 149; ++id) muiNewUIList(id);
    EXPECT_EQ(muiGetActiveUIList(), 148);
    EXPECT_EXIT(muiNewUIList(200), ::testing::ExitedWithCode(1),
                "^muiNewUIList: No more UI lists available\n$");
}

// Were the highest slot found, the second object would sit alone in the second slot.
TEST_F(ObjectTest, ReusedIdFindsTheLowestSlot) {
    muiNewUIList(7);
    muiObject* first = muiNewObject();
    muiNewUIList(8);
    muiNewUIList(7);                     // a second, empty slot holds 7
    muiObject* second = muiNewObject();  // joins the first slot's chain
    muiCons* head = muiGetListCons(7);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->obj, second);
    ASSERT_NE(head->next, nullptr);
    EXPECT_EQ(head->next->obj, first);
}

TEST_F(ObjectTest, MisuseEndsTheProgramWithItsMessage) {
    struct Case {
        const char* name;
        void (*run)();
        const char* message;
    };
    const Case cases[] = {
        {"object before any list", [] { muiNewObject(); }, "^muiAddToUIList: no active UI list\n$"},
        {"add to unknown list",
         [] {
             // With a list in place, the failure can come only from the unknown id 9 and not from
             // the lack of an active list.
             muiNewUIList(1);
             muiAddToUIList(9, nullptr);
         },
         "^muiAddToUIList: illegal UI list identifier\n$"},
        {"look up unknown list",
         [] {
             muiNewUIList(1);
             muiGetListCons(9);
         },
         "^muiGetListCons: illegal UI list identifier\n$"},
        {"event with no list", [] { muiHandleEvent(muiEventLocate, 0, 1, 1); },
         "^muiHandleEvent: no active UI list\n$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(1), c.message);
    }
}

TEST_F(ObjectTest, ContainsIncludesEveryEdge) {
    muiNewUIList(1);
    // The box is given as xmin, xmax, ymin, ymax: here x 10 to 20 and y 30 to 40.
    muiObject* obj = bareObject(muiButton, 10, 20, 30, 40);
    struct Case {
        int x, y, inside;
    };
    // Four corners and an inner point, then one pixel beyond each side in turn.
    const Case cases[] = {{10, 30, 1}, {20, 40, 1}, {10, 40, 1}, {20, 30, 1}, {15, 35, 1},
                          {9, 35, 0},  {21, 35, 0}, {15, 29, 0}, {15, 41, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(muiObjectContains(obj, c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST_F(ObjectTest, LocateFindsTheNewestAndStopsAtALabel) {
    muiNewUIList(1);
    muiObject* older = bareObject(muiButton, 0, 100, 0, 100);
    muiObject* newer = bareObject(muiTextbox, 0, 50, 0, 50);
    EXPECT_EQ(muiLocateObject(1, 25, 25), newer);
    EXPECT_EQ(muiLocateObject(1, 75, 75), older);
    // A label with a real box hides what lies beneath it.
    bareObject(muiLabel, 0, 30, 0, 30);
    // The walk ends at the label with no result instead of going on to the text box and button
    // below.
    EXPECT_EQ(muiLocateObject(1, 25, 25), nullptr);
    EXPECT_EQ(muiLocateObject(1, 40, 40), newer);
    // A label as its constructor leaves it (zero box) hides nothing.
    muiObject* label = muiNewObject();
    // The point 75,75 passes the lower bounds of 60, so only the zero upper bounds keep this label
    // from hiding the button.
    label->type = muiLabel;
    label->xmin = 60;
    label->ymin = 60;
    EXPECT_EQ(muiLocateObject(1, 75, 75), older);
    // Unknown kinds are passed over.
    bareObject(static_cast<muiObjectType>(42), 0, 100, 0, 100);
    EXPECT_EQ(muiLocateObject(1, 75, 75), older);
}

TEST_F(ObjectTest, FlagsStoreTheLowSixteenBitsAndReadBackSigned) {
    muiNewUIList(1);
    muiObject* obj = muiNewObject();
    // The bit 0x10000 is dropped, which leaves 0x2345. Below, 0xFFFF fills all sixteen bits and
    // reads back as -1.
    muiSetActive(obj, 0x12345);
    EXPECT_EQ(muiGetActive(obj), 0x2345);
    muiSetLocate(obj, 0xFFFF);
    EXPECT_EQ(muiGetLocate(obj), -1);
    muiSetSelect(obj, -1);
    EXPECT_EQ(muiGetSelect(obj), -1);
    muiSetVisible(obj, 0);
    EXPECT_EQ(muiGetVisible(obj), 0);
    muiSetEnable(obj, 2);
    EXPECT_EQ(muiGetEnable(obj), 2);
    muiSetId(obj, 77);
    EXPECT_EQ(muiGetId(obj), 77);
    // List 4 was never made, so the setter must not require that the list exists.
    muiSetUIList(obj, 4);
    EXPECT_EQ(muiGetUIList(obj), 4);
    int x0, y0, x1, y1;
    obj->xmin = 1, obj->ymin = 2, obj->xmax = 3, obj->ymax = 4;
    muiGetObjectBox(obj, &x0, &y0, &x1, &y1);
    EXPECT_EQ((std::vector<int>{x0, y0, x1, y1}), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(ObjectTest, DrawingAnEmptyListDoesNothingAtAll) {
    muiNewUIList(1);
    // Even the background clear is left out when the chain has no object.
    muiDrawUIList(1);
    EXPECT_TRUE(glrec::calls().empty());
}

TEST_F(ObjectTest, DrawingAListClearsToTheBackgroundGrey) {
    muiNewUIList(1);
    bareObject(static_cast<muiObjectType>(42), 0, 1, 0, 1);  // draws nothing itself
    muiDrawUIList(1);
    // The clear colour has to be set before the clear, which fills the window with the colour
    // current at that moment.
    EXPECT_EQ(glrec::log(),
              (std::vector<std::string>{"glColor3f(214,214,214)", "glClearColor(214,214,214,0)",
                                        "glClear(GL_COLOR_BUFFER_BIT)"}));
}

}  // namespace

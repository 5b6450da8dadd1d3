// Freeing an object while its screen lives on: afterwards no frame, pointer move, press,
// key or list walk reaches it. The sanitized build runs this too, where any read of the
// freed memory ends the test.
#include <gtest/gtest.h>
#include <tavora/toolkit_testing.h>

#include <string>

#include "kind_cases.h"

namespace {

class FreeTest : public ::testing::Test {
protected:
    void TearDown() override { muiResetToolkit(); }
};

char victimText[] = "Victim";
char* victimLines[] = {victimText, nullptr};

// Gives the object the text "Victim", in the way its kind shows a text.
void label(muiObject* obj) {
    switch (obj->type) {
        case muiButton:
        case muiRadioButton:
        case muiTinyRadioButton: muiSetButtonLabel(obj, victimText); break;
        case muiLabel:
        case muiBoldLabel: muiChangeLabel(obj, victimText); break;
        case muiTextbox:
            muiSetTextboxString(obj, victimText);
            muiActivateTextbox(obj);
            break;
        case muiTextList: muiSetTextListStrings(obj, victimLines); break;
        case muiPulldown: muiAddPulldownEntry(obj, victimText, 0, 0); break;
        default: break;
    }
}

int victimsDrawn() {
    int n = 0;
    for (const MuiTestString& s : muiTestStringsIn(0, 0, 300, 200))
        n += s.text.find(victimText) != std::string::npos;
    return n;
}

// One live object of every kind, both radio kinds in rings of two; the victim, of each
// kind in turn, is made last, so it is the one the pointer finds. It is highlighted,
// pressed (a slider captured), given the keys and put in a ring where its kind allows,
// then freed with the left button still down.
TEST_F(FreeTest, AFreedObjectOfEveryKindIsNeitherDrawnNorReachedByEventsOrWalks) {
    for (muiObjectType type : kinds::all()) {
        SCOPED_TRACE(type);
        muiResetToolkit();
        muiTestSetWindowSize(300, 200);
        muiNewUIList(1);
        for (muiObjectType t : kinds::all()) kinds::make(t);
        muiObject* diamondPartner = muiNewRadioButton(40, 60);
        muiLinkButtons(diamondPartner, kinds::newestOf(muiRadioButton));
        muiObject* tinyPartner = muiNewTinyRadioButton(40, 90);
        muiLinkButtons(tinyPartner, kinds::newestOf(muiTinyRadioButton));
        muiObject* victim = kinds::make(type);
        label(victim);
        if (type == muiRadioButton) muiLinkButtons(victim, diamondPartner);
        if (type == muiTinyRadioButton) muiLinkButtons(victim, tinyPartner);
        muiInit();

        const int x = victim->xmin + 5, y = victim->ymin + 5;
        muiTestMove(x, y);
        muiTestPress(x, y);
        muiTestDisplay();
        ASSERT_GT(victimsDrawn() + (type == muiVSlider || type == muiHSlider), 0);
        muiFreeObject(victim);

        muiTestMove(x + 3, y + 3);
        muiTestRelease(x + 3, y + 3);
        muiTestClick(x, y);
        muiTestType("ab\r");
        for (const kinds::Walk& w : kinds::walks) {
            SCOPED_TRACE(w.operation);
            w.run();
        }
        EXPECT_NE(muiLocateObject(1, x, y), victim);
        muiTestDisplay();
        EXPECT_EQ(victimsDrawn(), 0);
    }
}

// The rest of a ring stays one ring: with the member between them gone, turning one
// button on still turns the other off.
TEST_F(FreeTest, FreeingARadioButtonLeavesTheRestOfItsRingLinked) {
    for (muiObjectType type : {muiRadioButton, muiTinyRadioButton}) {
        SCOPED_TRACE(type);
        muiResetToolkit();
        muiTestSetWindowSize(300, 200);
        muiNewUIList(1);
        auto make = [type](int x) {
            return type == muiRadioButton ? muiNewRadioButton(x, 10) : muiNewTinyRadioButton(x, 10);
        };
        muiObject* a = make(10);
        muiObject* b = make(60);
        muiObject* c = make(110);
        muiLinkButtons(a, b);
        muiLinkButtons(b, c);
        muiFreeObject(b);
        muiInit();
        muiTestClick(a->xmin + 5, a->ymin + 5);
        muiTestClick(c->xmin + 5, c->ymin + 5);
        EXPECT_EQ(muiGetActive(a), 0);
        EXPECT_EQ(muiGetActive(c), 1);
        muiFreeObject(a);
        muiTestClick(c->xmin + 5, c->ymin + 5);  // a ring of one now
        EXPECT_EQ(muiGetActive(c), 1);
    }
}

TEST_F(FreeTest, ASecondFreeIsAMisuseAndANewObjectAtTheSameAddressIsLive) {
    muiResetToolkit();
    muiTestSetWindowSize(300, 200);
    muiNewUIList(1);
    muiObject* button = muiNewButton(10, 100, 10, 40);
    muiFreeObject(button);
    try {
        muiFreeObject(button);
        ADD_FAILURE() << "a second free went through";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "muiFreeObject: freed object");
    }
    // The allocator may hand the same block out again: that object is a new, live one.
    for (int i = 0; i < 4; ++i) {
        muiObject* again = muiNewButton(10, 100, 10, 40);
        EXPECT_NO_THROW(muiSetButtonLabel(again, "Live"));
        EXPECT_NO_THROW(muiFreeObject(again));
    }
}

}  // namespace

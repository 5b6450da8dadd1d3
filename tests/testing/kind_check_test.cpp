// Kind checks with the test kit: every kind-specific operation, given an object of
// each kind it does not work on, throws the toolkit's misuse message; every operation
// that takes an object throws its own for none and for a freed one.
#include <gtest/gtest.h>
#include <tavora/toolkit_testing.h>

#include <stdexcept>
#include <string>

#include "kind_cases.h"

namespace {

class KindCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        muiResetToolkit();
        muiTestSetWindowSize(300, 200);
        muiNewUIList(1);
    }
    void TearDown() override { muiResetToolkit(); }
};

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
            muiObject* obj = kinds::make(t);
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
        muiObject* freed = kinds::make(kinds::firstAccepted(*c));
        muiFreeObject(freed);
        EXPECT_EQ(thrown(*c, freed), c->freedObject());
    }
}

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
    muiInit();
    muiTestDisplay();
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
        muiGetObjectBox(obj, &box[0], &box[1], &box[2], &box[3]);
        EXPECT_NO_THROW(muiDrawObject(obj));
    }
}

}  // namespace

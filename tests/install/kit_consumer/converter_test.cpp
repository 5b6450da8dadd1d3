// An outside developer's unit converter and its windowless tests, built against the
// installed test kit: two text boxes, linked radio buttons for the direction, a slider
// for the decimals, a Convert button, a text list of results, a File menu with Exit, and
// a status line that a GLUT timer clears two seconds after each conversion.
#include <GL/glut.h>
#include <gtest/gtest.h>
#include <tavora/toolkit_testing.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------- the converter's screen

muiObject* from;
muiObject* to;
muiObject* kmToMiles;
muiObject* milesToKm;
muiObject* decimals;
char results[4][300];  // a typed distance of up to 200 characters and its conversion
char* resultLines[] = {results[0], results[1], results[2], results[3], nullptr};
int lines = 0;
muiObject* status;
int conversions = 0;  // the timer clears the status only for the last conversion

// A change made outside an event: the timer asks for the redisplay itself.
void clearStatus(int conversion) {
    if (conversion != conversions) return;
    muiChangeLabel(status, "");
    glutPostRedisplay();
}

void convert(muiObject*, int) {
    const double value = std::atof(muiGetTextboxString(from));
    const bool toMiles = muiGetActive(kmToMiles) != 0;
    const double out = toMiles ? value / 1.609344 : value * 1.609344;
    const int places = static_cast<int>(std::lround(muiGetHSliderValue(decimals) * 4));
    char text[40];
    std::snprintf(text, sizeof text, "%.*f", places, out);
    muiSetTextboxString(to, text);
    std::snprintf(results[lines % 4], sizeof results[0], "%s %s = %s %s", muiGetTextboxString(from),
                  toMiles ? "km" : "mi", text, toMiles ? "mi" : "km");
    ++lines;
    muiChangeLabel(status, "Converted");
    glutTimerFunc(2000, clearStatus, ++conversions);
}

void menuChosen(int value) {
    if (value == 1) std::exit(1);
}

void buildScreen() {
    const int file = glutCreateMenu(menuChosen);
    glutAddMenuEntry("Exit", 1);
    muiNewUIList(1);
    from = muiNewTextbox(10, 150, 250);
    to = muiNewTextbox(170, 310, 250);
    kmToMiles = muiNewRadioButton(10, 210);
    muiSetButtonLabel(kmToMiles, "km to miles");
    milesToKm = muiNewRadioButton(160, 210);
    muiSetButtonLabel(milesToKm, "miles to km");
    muiLinkButtons(kmToMiles, milesToKm);
    muiSetActive(kmToMiles, 1);
    decimals = muiNewHSlider(10, 180, 310, 0, 13);
    muiSetHSliderValue(decimals, 0.5f);  // two decimals
    muiObject* button = muiNewButton(10, 110, 140, 165);
    muiSetButtonLabel(button, "Convert");
    muiSetCallback(button, convert);
    status = muiNewLabel(130, 148, "");
    conversions = 0;
    std::memset(results, 0, sizeof results);
    lines = 0;
    muiSetTextListStrings(muiNewTextList(10, 20, 310, 4), resultLines);
    muiAddPulldownEntry(muiNewPulldown(), "File", file, 0);
}

// ---------------------------------------------------------------- its tests

class Converter : public ::testing::Test {
protected:
    void SetUp() override {
        muiResetToolkit();
        muiTestSetWindowSize(320, 320);
        buildScreen();
        muiInit();
        muiTestDisplay();
    }
};

TEST_F(Converter, ConvertsTheTypedDistanceInTheChosenDirection) {
    muiTestClick(20, 260);
    muiTestType("10");
    muiTestClick(60, 150);
    EXPECT_STREQ(muiGetTextboxString(to), "6.21");

    muiTestClick(171, 221);  // miles to km
    muiTestClick(60, 150);
    EXPECT_STREQ(muiGetTextboxString(to), "16.09");
    EXPECT_EQ(muiGetActive(kmToMiles), 0);

    muiTestDisplay();
    const std::vector<MuiTestString> shown = muiTestStringsIn(10, 20, 310, 95);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "10 km = 6.21 mi");
    EXPECT_EQ(shown[1].text, "10 mi = 16.09 km");
}

TEST_F(Converter, SliderSetsTheDecimals) {
    muiTestClick(20, 260);
    muiTestType("1");
    muiTestDrag(160, 185, 0, 185);  // thumb to the left end: no decimals
    muiTestClick(60, 150);
    EXPECT_STREQ(muiGetTextboxString(to), "1");
}

TEST_F(Converter, AKindMistakeIsReportedNotMemoryCorrupted) {
    EXPECT_THROW(muiSetTextboxString(decimals, "x"), std::runtime_error);
    try {
        muiGetVSliderValue(decimals);
        FAIL() << "nothing thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "muiGetVSliderValue: not a vertical slider");
    }
}

TEST_F(Converter, TheStatusLineClearsTwoSecondsAfterTheLastConversion) {
    auto statusShown = [] {
        muiTestDisplay();
        const std::vector<MuiTestString> shown = muiTestStringsIn(130, 148, 310, 148);
        return shown.empty() ? std::string() : shown[0].text;
    };
    muiTestClick(20, 260);
    muiTestType("1");
    muiTestClick(60, 150);
    EXPECT_EQ(statusShown(), "Converted");
    EXPECT_EQ(muiTestAdvanceTime(1500), 0);
    muiTestClick(60, 150);  // a second conversion half a second before the first clears
    EXPECT_EQ(muiTestAdvanceTime(500), 1);
    EXPECT_EQ(statusShown(), "Converted");
    muiTestForgetCalls();
    EXPECT_EQ(muiTestAdvanceTime(1500), 1);
    EXPECT_EQ(muiTestRedisplays(), 1);
    EXPECT_EQ(statusShown(), "");
    EXPECT_EQ(muiTestPendingTimers(), 0);
}

TEST_F(Converter, FileExitEndsTheProgram) {
    EXPECT_EXIT(muiTestChooseMenuEntry("File", "Exit"), ::testing::ExitedWithCode(1), "");
}

}  // namespace

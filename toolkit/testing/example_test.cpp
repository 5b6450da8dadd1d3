// A windowless test of a one-button screen with the toolkit's test kit. Build it with
//   c++ -std=c++17 example_test.cpp $(pkg-config --cflags --libs tavora-toolkit-testing gtest_main)
#include <gtest/gtest.h>
#include <tavora/toolkit_testing.h>

int presses = 0;
void pressed(muiObject*, int result) { presses += result == muiResultButtonPress; }

TEST(ExampleScreen, ClickingTheButtonCallsItsCallbackOnce) {
    muiResetToolkit();               // every case starts clean
    muiTestSetWindowSize(200, 100);  // before the screen is built
    muiNewUIList(1);
    muiObject* ok = muiNewButton(40, 160, 35, 60);  // xmin, xmax, ymin, ymax; y upwards
    muiSetButtonLabel(ok, "OK");
    muiSetCallback(ok, pressed);
    muiInit();

    presses = 0;
    muiTestClick(100, 45);
    EXPECT_EQ(presses, 1);
    muiTestDisplay();
    EXPECT_EQ(muiTestStringsIn(ok).at(0).text, "OK");
    EXPECT_THROW(muiSetTextboxString(ok, "x"), std::runtime_error);  // not a text box
}

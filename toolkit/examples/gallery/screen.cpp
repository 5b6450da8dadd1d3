// The widget gallery's screen: one of every widget kind of the toolkit in one window,
// with a report of the last callback. Run it, click around, and read the code beside it.
//
// Every callback also prints its report as one line on standard output, for example
// "button result 6" or "vslider result 5 value 0.672", so that the gallery can be
// driven and checked from a script.
#include <GL/freeglut.h>
#include <tavora/toolkit.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gallery.h"

namespace {

// Everything the callbacks look at. Toolkit objects live until the program ends.
muiObject* radios[3];  // a ring: exactly one is on
muiObject* tinies[3];  // another ring, of tiny buttons
muiObject* vslider;
muiObject* hslider;
muiObject* lastLabel;    // "last: <widget> result <code> ..."
muiObject* valuesLabel;  // the two slider values, kept up to date

const char* const kRadioNames[3] = {"Red", "Green", "Blue"};
const char* const kTinyNames[3] = {"Small", "Medium", "Large"};

// A text list borrows its strings: the array and the texts must outlive the list.
char listItems[][16] = {"Apples", "Bread", "Cheese", "Dates", "Eggs", "Figs", "Grapes"};
char* listStrings[] = {listItems[0], listItems[1], listItems[2], listItems[3],
                       listItems[4], listItems[5], listItems[6], nullptr};

void showSliderValues() {
    char values[80];
    std::snprintf(values, sizeof values, "vertical slider %.3f   horizontal slider %.3f",
                  muiGetVSliderValue(vslider), muiGetHSliderValue(hslider));
    muiChangeLabel(valuesLabel, values);
}

// Shows the report in the window and prints it on standard output. The window is
// redrawn by the toolkit right after the callback returns.
void report(const std::string& text) {
    muiChangeLabel(lastLabel, ("last: " + text).c_str());  // the label keeps 150 characters
    showSliderValues();

    std::printf("%s\n", text.c_str());
    std::fflush(stdout);  // one line per callback, as it happens
}

// Names the members of a ring that are on, e.g. "Green" (or "Red,Blue" if the
// application turned two on itself).
std::string ringState(muiObject* const ring[3], const char* const names[3]) {
    std::string on;
    for (int i = 0; i < 3; ++i)
        if (muiGetActive(ring[i])) on += (on.empty() ? "" : ",") + std::string(names[i]);
    return on.empty() ? "none" : on;
}

// ---------------------------------------------------------------- callbacks

// Every non-zero result of a widget's handler arrives at its callback.
void buttonPressed(muiObject*, int result) {
    char text[64];
    std::snprintf(text, sizeof text, "button result %d", result);  // 6: muiResultButtonPress
    report(text);
}

void textboxEnter(muiObject* box, int result) {
    char text[260];
    // muiGetTextboxString hands out the box's own buffer; copy it to keep it.
    std::snprintf(text, sizeof text, "textbox result %d text %s", result, muiGetTextboxString(box));
    report(text);
}

void listPicked(muiObject* list, int result) {
    char text[64];
    // 8: released over a line; 9: middle press on a line. The picked index is not
    // checked against the strings: a pick below the last string gives an index past it.
    std::snprintf(text, sizeof text, "textlist result %d selected %d", result,
                  muiGetTextListSelection(list));
    report(text);
}

void radioPressed(muiObject*, int result) {
    report("radio result " + std::to_string(result) + " on " + ringState(radios, kRadioNames));
}

void tinyPressed(muiObject*, int result) {
    report("tiny result " + std::to_string(result) + " on " + ringState(tinies, kTinyNames));
}

void disabledPressed(muiObject* button, int result) {
    char text[64];
    // A disabled radio button only looks disabled: it still takes presses.
    std::snprintf(text, sizeof text, "disabled result %d on %d", result, muiGetActive(button));
    report(text);
}

// Sliders report 3 or 4 for a press on the low or high arrow, 5 for a press on the
// track, the same code again on every drag, and 2 on the release.
void vsliderMoved(muiObject* slider, int result) {
    char text[64];
    std::snprintf(text, sizeof text, "vslider result %d value %.3f", result,
                  muiGetVSliderValue(slider));
    report(text);
}

void hsliderMoved(muiObject* slider, int result) {
    char text[64];
    std::snprintf(text, sizeof text, "hslider result %d value %.3f", result,
                  muiGetHSliderValue(slider));
    report(text);
}

// The one GLUT menu callback of both menus: File, Exit (1) ends the program.
void menuChosen(int value) {
    if (value == 1) std::exit(EXIT_SUCCESS);
}

}  // namespace

// ---------------------------------------------------------------- the screen

void buildGalleryScreen() {
    // GLUT menus belong to the current window, so the window exists by now. They are
    // not attached to a button here: the pulldown bar attaches them on demand.
    int fileMenu = glutCreateMenu(menuChosen);
    glutAddMenuEntry("Exit", 1);
    int aboutMenu = glutCreateMenu(menuChosen);
    glutAddMenuEntry("Widget gallery of the Tavora toolkit", 2);

    // Objects go into the active UI list; the window shows UI list 1.
    muiNewUIList(1);

    // Labels: plain and bold, placed by the left end of their baseline.
    muiNewBoldLabel(10, 435, "Widget gallery");
    muiNewLabel(150, 435, "one of every kind");

    // Push button: a box given as xmin, xmax, ymin, ymax.
    muiObject* button = muiNewButton(10, 130, 395, 420);
    muiSetButtonLabel(button, "Push me");
    muiSetCallback(button, buttonPressed);

    // Text box: 27 pixels high; press it to type, Enter reports result 7.
    muiNewLabel(10, 380, "Text box");
    muiObject* box = muiNewTextbox(10, 190, 347);
    muiSetCallback(box, textboxEnter);

    // Text list: five lines of a seven-string array, scrolled to the top.
    muiNewLabel(10, 333, "Text list");
    muiObject* list = muiNewTextList(10, 236, 190, 5);
    muiSetTextListStrings(list, listStrings);
    muiSetCallback(list, listPicked);

    // Radio buttons: a ring of three, with Red on. Linking c to a after a to b puts
    // c into the ring that a and b already form.
    muiNewLabel(10, 212, "Radio buttons");
    for (int i = 0; i < 3; ++i) {
        radios[i] = muiNewRadioButton(10, 180 - 30 * i);
        muiSetButtonLabel(radios[i], kRadioNames[i]);
        muiSetCallback(radios[i], radioPressed);
    }
    muiLinkButtons(radios[0], radios[1]);
    muiLinkButtons(radios[2], radios[0]);
    muiSetActive(radios[0], 1);

    // Tiny radio buttons: another ring, with Small on.
    muiNewLabel(210, 405, "Tiny radio buttons");
    for (int i = 0; i < 3; ++i) {
        tinies[i] = muiNewTinyRadioButton(210, 380 - 22 * i);
        muiSetButtonLabel(tinies[i], kTinyNames[i]);
        muiSetCallback(tinies[i], tinyPressed);
    }
    muiLinkButtons(tinies[0], tinies[1]);
    muiLinkButtons(tinies[2], tinies[0]);
    muiSetActive(tinies[0], 1);

    // A radio button in no ring, drawn disabled.
    muiObject* disabledRadio = muiNewRadioButton(210, 290);
    muiSetButtonLabel(disabledRadio, "Disabled");
    muiSetEnable(disabledRadio, 0);
    muiSetCallback(disabledRadio, disabledPressed);

    // Sliders: a thumb centre of 0 puts the thumb in the middle (value 0.5); each
    // arrow press moves it by 10 pixels.
    muiNewLabel(262, 240, "Vertical slider");
    vslider = muiNewVSlider(370, 90, 420, 0, 13);
    muiSetVSliderStep(vslider, 10);
    muiSetCallback(vslider, vsliderMoved);
    muiNewLabel(10, 85, "Horizontal slider");
    hslider = muiNewHSlider(10, 60, 330, 0, 13);
    muiSetHSliderStep(hslider, 10);
    muiSetCallback(hslider, hsliderMoved);

    // The report lines at the bottom.
    lastLabel = muiNewLabel(10, 32, "last: none");
    valuesLabel = muiNewLabel(10, 12, "");
    showSliderValues();

    // The pulldown bar comes last: it spans the top of the window as it is now.
    muiObject* bar = muiNewPulldown();
    muiAddPulldownEntry(bar, "File", fileMenu, 0);
    muiAddPulldownEntry(bar, "About", aboutMenu, 1);  // the help entry, at the right end
}

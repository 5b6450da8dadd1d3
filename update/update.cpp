// The update screen: its widgets and the save, which hands the typed texts to the
// store's save and shows how it went.
#include "update.h"

#include <cstdio>
#include <cstring>

// GLUT callbacks carry no user data, so the save finds its widgets and texts here.
// The status list borrows the line array below and reads the text at every redraw,
// so all of it lives for the whole run.
muiObject* saveButton = nullptr;
muiObject* isbnBox = nullptr;
muiObject* nameBox = nullptr;
muiObject* priceBox = nullptr;
muiObject* quantityBox = nullptr;
muiObject* authorBox = nullptr;
muiObject* publisherBox = nullptr;
muiObject* statusList = nullptr;

char statusText[kFieldSize] = {};

namespace {

char* statusLines[] = {statusText, nullptr};

// The five typed boxes, in file order.
muiObject* const* const kTypedBoxes[kTypedBookFields] = {&nameBox, &priceBox, &quantityBox,
                                                         &authorBox, &publisherBox};

// The boxes in the screen's order, which Enter walks through.
muiObject* const* const kScreenBoxes[] = {&isbnBox,     &nameBox,   &priceBox,
                                          &quantityBox, &authorBox, &publisherBox};

void showStatus(const char* text) {
    std::snprintf(statusText, sizeof statusText, "%s", text);
    muiSetTextListStrings(statusList, statusLines);
}

}  // namespace

void saveRecord(muiObject*, int) {
    // The ISBN is taken as typed: no trimming, no conversion.
    const char* isbn = muiGetTextboxString(isbnBox);
    const char* typed[kTypedBookFields];
    for (int i = 0; i < kTypedBookFields; ++i) typed[i] = muiGetTextboxString(*kTypedBoxes[i]);
    showStatus(saveStatusText(saveTypedBook(isbn, typed)));
}

void nextBox(muiObject* box, int) {
    constexpr int count = sizeof kScreenBoxes / sizeof kScreenBoxes[0];
    for (int i = 0; i < count; ++i)
        if (*kScreenBoxes[i] == box) muiSelectTextboxText(*kScreenBoxes[(i + 1) % count]);
}

void buildScreen() {
    muiNewUIList(1);
    saveButton = muiNewButton(10, 200, 80, 105);
    muiNewBoldLabel(10, 455, "Database Update");
    muiNewLabel(10, 410, "ISBN");
    isbnBox = muiNewTextbox(10, 150, 375);
    muiNewLabel(10, 360, "Book Name");
    nameBox = muiNewTextbox(10, 290, 325);
    muiNewLabel(10, 313, "Price (RM) per book");
    priceBox = muiNewTextbox(10, 150, 280);
    muiNewLabel(10, 262, "Quantity");
    quantityBox = muiNewTextbox(10, 150, 230);
    muiNewLabel(10, 212, "Author name");
    authorBox = muiNewTextbox(10, 150, 180);
    muiNewLabel(10, 162, "Publisher");
    publisherBox = muiNewTextbox(10, 290, 130);
    statusList = muiNewTextList(10, 10, 250, 3);
    muiSetButtonLabel(saveButton, "Save file and update database");
    muiSetCallback(saveButton, saveRecord);
    // Enter moves on; only the button saves, so a stray Enter writes nothing.
    for (muiObject* const* box : kScreenBoxes) muiSetCallback(*box, nextBox);
    addMenuBar();
}

void resetUpdateTexts() { std::memset(statusText, 0, sizeof statusText); }

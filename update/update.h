// The update screen of tavora_update: its widgets, its status line and the save,
// shared by the program's entry and its unit tests.
#pragma once

#include "frame.h"
#include "toolkit.h"

// The widgets that the save reads or points at.
extern muiObject* saveButton;
extern muiObject* isbnBox;
extern muiObject* nameBox;
extern muiObject* priceBox;
extern muiObject* quantityBox;
extern muiObject* authorBox;
extern muiObject* publisherBox;
extern muiObject* statusList;

// The status line that statusList shows.
extern char statusText[kFieldSize];

void buildScreen();

// Creates the book, listing it in the index, or replaces its typed fields, as one
// locked read-modify-write; the status line says whether it was saved, and if not
// why. Both arguments are ignored.
void saveRecord(muiObject* button, int result);

// Enter in a box: the next box of the screen (after Publisher, ISBN) takes the focus
// with its text selected.
void nextBox(muiObject* box, int result);

// The status line back to empty, for tests.
void resetUpdateTexts();

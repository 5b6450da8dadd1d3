// The search screen of tavora_search: its widgets, its working texts, the ISBN
// search and the three index walks, shared by the program's entry and its tests.
#pragma once

#include "frame.h"
#include "toolkit.h"

// The widgets that the actions read or point at.
extern muiObject* isbnButton;
extern muiObject* nameButton;
extern muiObject* authorButton;
extern muiObject* publisherButton;
extern muiObject* isbnBox;
extern muiObject* nameBox;
extern muiObject* authorBox;
extern muiObject* publisherBox;
extern muiObject* nameList;
extern muiObject* priceList;
extern muiObject* quantityList;
extern muiObject* authorList;
extern muiObject* publisherList;
extern muiObject* isbnList;

// The working state of a search and the shown result.
extern BookRecord searchRecord;
extern char indexEntry[kFieldSize];
extern char searchKey[kFieldSize];
extern char shownIsbn[muiTextboxMax + 1];
extern char shownName[kFieldSize];
extern char shownPrice[kFieldSize];
extern char shownQuantity[kFieldSize];
extern char shownAuthor[kFieldSize];
extern char shownPublisher[kFieldSize];

void buildScreen();
void searchByIsbn(muiObject* button, int result);       // both arguments ignored
void searchByName(muiObject* button, int result);       // both arguments ignored
void searchByAuthor(muiObject* button, int result);     // both arguments ignored
void searchByPublisher(muiObject* button, int result);  // both arguments ignored

// Shows the ISBN and the fields of searchRecord in the six result lists.
void showResult(const char* isbn);

// The working texts back to empty, for tests.
void resetSearchTexts();

// The point-of-sale screen of tavora: its widgets, its working texts and its two
// actions, shared by the program's entry and its unit tests.
#pragma once

#include "frame.h"
#include "toolkit.h"

// The widgets that the actions read or point at.
extern muiObject* verifyButton;
extern muiObject* totalButton;
extern muiObject* itemIdBox;
extern muiObject* quantityBox;
extern muiObject* nameList;
extern muiObject* priceList;
extern muiObject* stockList;
extern muiObject* totalList;

// The working texts the four lists show.
constexpr int kTotalTextSize = 32;  // an amount takes at most 21 characters, a refusal 21
extern BookRecord saleRecord;       // priceList shows its price, stockList its quantity
extern char shownName[kFieldSize];
extern char totalText[kTotalTextSize];

void buildScreen();
void verifyBook(muiObject* button, int result);  // both arguments ignored
// Sells, or says why not, then gives Item ID the focus with its text selected (Quantity,
// when the quantity was refused). A book sold joins the customer's sale.
void recordSale(muiObject* button, int result);  // both arguments ignored
// Enter in Item ID: Verify, then Quantity takes the focus with its text selected;
// nothing for an empty Item ID, or for a second Enter right after a Total.
void itemIdEntered(muiObject* box, int result);  // both arguments ignored
// Enter in Quantity: Total; a text longer than any quantity is a scan, the next book.
void quantityEntered(muiObject* box, int result);
// The Total button: Total, but the second press of a double click (closer than
// double-click-ms to a press that sold the same Item ID and Quantity, with nothing
// typed or clicked into them between) sells nothing.
void totalPressed(muiObject* button, int result);

// Four significant digits from the value's 17-digit decimal string, rounded half
// up: "37.5", "25.", "10000", "1.235e+004". text holds at least 12 bytes.
void formatFourDigits(double value, char* text);

// The working texts back to empty, for tests.
void resetSaleTexts();

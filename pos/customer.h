// A customer's sale at the till: the books recorded since the last sale ended, the
// running total on the total list's second line, its end paid in cash or by card,
// and its receipt, printed off the till's path.
#pragma once

#include <cstdint>
#include <string>

#include "bookstore.h"

// One recorded Total of the customer's sale.
struct SoldBook {
    std::string name;   // stored form
    std::string price;  // the unit price text as the book held it
    long quantity = 0;
    std::int64_t cents = 0;
};

// The total list's second line: "Sale: 3 books 75.50", how the last sale was paid,
// or a receipt that was not printed.
constexpr int kSaleTextSize = 48;
extern char saleText[kSaleTextSize];

// What the next sale line's note carries: the open sale's number, or
// kStartsCustomerSale when this book opens a new one.
long long customerSaleForNextLine();
// Whether the open sale's total can take a book of this amount: its cents stay
// within 64 bits, so the running total and the receipt are exact.
bool customerSaleTakes(std::int64_t cents);
// A Total was recorded as journal line `seq`: the book joins the open sale (or
// opens one, numbered by that line).
void addToCustomerSale(const SoldBook& book, long long seq);

// Points the total list at its lines: the amount (totalText) when shown, and the
// running total from the sale's second book on. With one book, or none, the list
// is as it always was: the amount alone, or nothing.
void showTotalList(bool amountShown);

// F2, F3 and the File menu's "Sale paid in cash" and "Sale paid by card": puts the
// payment on record, shows the sale's total and how it was paid, and prints the
// receipt when TAVORA_RECEIPT_PRINTER names a queue. A payment that can't be
// recorded leaves the sale open, to be ended again.
void endCustomerSale(JournalPayment payment);

// The special keys of the sale screen: F2 cash, F3 card.
void saleSpecialKey(int key, int x, int y);
// The File menu's sale entries, by value.
constexpr int kMenuPaidInCash = 9;
constexpr int kMenuPaidByCard = 10;
void saleMenuChosen(int value);

// Back to no sale and no receipt under way, for tests.
void resetCustomerSale();

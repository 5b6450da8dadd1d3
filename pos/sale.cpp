// The point-of-sale screen: its widgets, the book check, the sale as one locked
// read-modify-write of the book file with its amount to the cent, the keyboard
// flow of a barcode scanner, and the four-significant-digit form of the stock.
#include "sale.h"

#include <GL/freeglut.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "customer.h"

// GLUT callbacks carry no user data, so the actions find their widgets and texts
// here. The lists borrow the line arrays below and read the texts at every redraw,
// so all of it lives for the whole run.
muiObject* verifyButton = nullptr;
muiObject* totalButton = nullptr;
muiObject* itemIdBox = nullptr;
muiObject* quantityBox = nullptr;
muiObject* nameList = nullptr;
muiObject* priceList = nullptr;
muiObject* stockList = nullptr;
muiObject* totalList = nullptr;

BookRecord saleRecord = {};
char shownName[kFieldSize] = {};
char totalText[kTotalTextSize] = {};

namespace {

char* nameLines[] = {shownName, nullptr};
char* priceLines[] = {saleRecord.price, nullptr};
char* stockLines[] = {saleRecord.quantity, nullptr};

// Four significant digits hold every whole stock below this exactly.
constexpr double kFourDigitStockLimit = 10000.0;

template <std::size_t N>
void copyText(char (&dst)[N], const char* src) {
    std::snprintf(dst, N, "%s", src);
}

// A file whose first token is missing holds no book; tokens are never empty.
bool holdsBook(const BookRecord& record) { return record.name[0] != '\0'; }

// Whether the file supplied all five fields, none of them read as empty (a token
// that begins with a zero byte).
bool holdsEveryField(const BookRecord& record) {
    return record.name[0] && record.price[0] && record.quantity[0] && record.author[0] &&
           record.publisher[0];
}

// The name, price and stock lists show saleRecord, as read from the book file (and,
// after a sale, with the stock it wrote): the name with its "|" turned back into
// spaces, the price and stock as stored. With no book, "Book not found" and empty
// lines, so that nothing of an earlier book stays beside it.
void showBook(bool found) {
    if (found) {
        fieldToDisplay(saleRecord.name, shownName);
    } else {
        saleRecord = BookRecord{};
        copyText(shownName, "Book not found");
    }
    muiSetTextListStrings(nameList, nameLines);
    muiSetTextListStrings(priceList, priceLines);
    muiSetTextListStrings(stockList, stockLines);
}

// Stocks from -9999 to 9999 keep the four-digit form ("7.", "1234"); larger ones
// are written whole, since that form would round them.
void formatStock(double stock, char text[kFieldSize]) {
    if (std::fabs(stock) < kFourDigitStockLimit)
        formatFourDigits(stock, text);
    else
        std::snprintf(text, kFieldSize, "%.0f", stock);
}

// Adds one to the last of count digits, carrying leftwards; true when the carry
// leaves the first digit, which the digits then read as 1000…
bool roundUp(char* digits, int count) {
    for (int i = count - 1; i >= 0; --i) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    digits[0] = '1';
    return true;
}

// Appends a point and the fraction digits without their trailing zeros.
char* putFraction(char* out, const char* digits, int count) {
    *out++ = '.';
    while (count > 0 && digits[count - 1] == '0') --count;
    std::memcpy(out, digits, static_cast<std::size_t>(count));
    return out + count;
}

}  // namespace

void formatFourDigits(double value, char* text) {
    if (!std::isfinite(value)) {
        std::snprintf(text, 12, "%s", std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf");
        return;
    }
    char* out = text;
    if (value < 0) *out++ = '-';  // a negative zero is written as zero

    // "d.dddddddddddddddde+XX": the 17 significant digits and the exponent of the
    // first one. The magnitude is 0.d1d2… times ten to the power e.
    char scientific[32];
    std::snprintf(scientific, sizeof scientific, "%.16e", std::fabs(value));
    char digits[17];
    digits[0] = scientific[0];
    std::memcpy(digits + 1, scientific + 2, 16);
    const int e = value == 0 ? 0 : std::atoi(scientific + 19) + 1;

    // Four digits kept, and a fifth place for a carry out of the first.
    char kept[5] = {digits[0], digits[1], digits[2], digits[3], '0'};
    const bool carried = digits[4] >= '5' && roundUp(kept, 4);

    if (e < 0 || e > 4) {
        const int exponent = e - 1 + (carried ? 1 : 0);
        *out++ = kept[0];
        out = putFraction(out, kept + 1, 3);
        const auto room = static_cast<std::size_t>(12 - (out - text));
        std::snprintf(out, room, "e%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
        return;
    }

    // Fixed form: 4 - e places after the point; a carry lengthens the whole part.
    const int whole = e + (carried ? 1 : 0);
    const int places = 4 - e;
    if (whole == 0) {
        *out++ = '0';
    } else {
        std::memcpy(out, kept, static_cast<std::size_t>(whole));
        out += whole;
    }
    if (places > 0) out = putFraction(out, kept + whole, places);
    *out = '\0';
}

void verifyBook(muiObject*, int) {
    // Reading without create: an item ID that names no book makes no file.
    const bool found =
        readBookRecord(muiGetTextboxString(itemIdBox), &saleRecord, false) && holdsBook(saleRecord);
    showBook(found);
    // A total belongs to the book it was computed for, never beside the next one;
    // the customer's running total stays.
    showTotalList(false);
}

namespace {

// The text of a refused amount.
const char* amountRefusal(AmountStatus status) {
    return status == AmountStatus::tooLarge ? "Total too large" : "Price not valid";
}

// What the keyboard flow and the double click need to know of the last Total.
bool lastTotalSold = false;       // it was recorded
bool refusedForQuantity = false;  // refused for its quantity: the cashier retypes it
bool itemIdAfterTotal = false;    // Item ID was selected by the last Total

}  // namespace

void recordSale(muiObject*, int) {
    const char* itemId = muiGetTextboxString(itemIdBox);
    // Only a whole quantity text of 1 to 5 digits sells (a "-" before it returns): a
    // quantity read from the front of "2.5" or "1e3" would sell what no one typed.
    long quantitySold = 0;
    const bool quantityValid = readSaleQuantity(muiGetTextboxString(quantityBox), &quantitySold);

    // The book lists show saleRecord: after a sale the record read with the new
    // stock, after a refused one the record as the file still holds it.
    saleRecord = BookRecord{};
    const char* refusal = "Book not found";
    char newStock[kFieldSize] = {};
    std::int64_t totalCents = 0;
    ChangeNote note;
    note.kind = JournalKind::sale;  // a return when the quantity is below zero
    note.sale = customerSaleForNextLine();
    SoldBook sold;
    const auto status = updateBookRecord(
        itemId,
        [&](BookRecord& record, const StoredBook& stored) {
            if (!stored.exists) return UpdateAction::keep;
            saleRecord = record;
            // Rewritten from what was read, a cut field or a sixth token would be lost.
            // A token cut by the read limit leaves fields unread, so this comes first.
            if (!stored.whole) {
                refusal = "Book record not valid";
                return UpdateAction::keep;
            }
            // The sale rewrites all five fields: an empty one would shift the fields
            // after it ("Dune" would come back with the stock as its price).
            if (!holdsEveryField(record)) {
                refusal = "Book record incomplete";
                return UpdateAction::keep;
            }
            if (!quantityValid) {
                refusal = "Quantity not valid";
                return UpdateAction::keep;
            }
            // Exactly, from the price text: a stored "12,50" is refused rather than sold
            // at 12, and an amount beyond 64-bit cents rather than shown wrong.
            const AmountStatus amount = saleAmountCents(record.price, quantitySold, &totalCents);
            if (amount != AmountStatus::ok) {
                refusal = amountRefusal(amount);
                return UpdateAction::keep;
            }
            // Nor may the customer's sale outgrow its exact total.
            if (!customerSaleTakes(totalCents)) {
                refusal = amountRefusal(AmountStatus::tooLarge);
                return UpdateAction::keep;
            }
            double storedStock = 0;
            if (!readWholeNumber(record.quantity, &storedStock)) {
                refusal = "Stock not valid";
                return UpdateAction::keep;
            }
            const double stock = std::trunc(storedStock - static_cast<double>(quantitySold));
            if (!(std::fabs(stock) <= kLargestExactCount)) {
                refusal = "Quantity out of range";
                return UpdateAction::keep;
            }
            // On record as the amount to the cent, with the copies sold.
            note.quantity = quantitySold;
            note.cents = totalCents;
            sold = {record.name, record.price, quantitySold, totalCents};
            formatStock(stock, newStock);
            copyText(record.quantity, newStock);
            return UpdateAction::write;
        },
        &note);

    switch (status) {
        case UpdateStatus::written:
            copyText(saleRecord.quantity, newStock);
            formatCents(totalCents, totalText, sizeof totalText);
            addToCustomerSale(sold, note.seq);
            break;
        case UpdateStatus::writeFailed: copyText(totalText, "Sale not recorded"); break;
        case UpdateStatus::recordNotValid: copyText(totalText, "Book record not valid"); break;
        case UpdateStatus::invalidName:
        case UpdateStatus::unchanged: copyText(totalText, refusal); break;
    }
    showBook(holdsBook(saleRecord));
    showTotalList(true);
    // A quantity refused is typed again where it was; anything else, recorded or
    // refused, makes the next scan or typed ISBN replace the last one.
    lastTotalSold = status == UpdateStatus::written;
    refusedForQuantity =
        status == UpdateStatus::unchanged && std::strcmp(refusal, "Quantity not valid") == 0;
    itemIdAfterTotal = !refusedForQuantity;
    muiSelectTextboxText(refusedForQuantity ? quantityBox : itemIdBox);
}

namespace {

// Whether the box's whole text is still selected as the screen selected it: no
// key has been typed into it since.
bool wholeTextSelected(muiObject* box) {
    const auto* r = static_cast<const MuiTextboxRecord*>(box->object);
    const auto length = static_cast<int32_t>(std::strlen(r->text));
    return length > 0 && std::min(r->anchor, r->caret) == 0 &&
           std::max(r->anchor, r->caret) == length;
}

// A scanner types more digits than any quantity the till takes.
constexpr std::size_t kLongestQuantity = 5;

// Presses of Total that a double click makes: the time of the last press that
// sold, and what it sold, by GLUT's clock.
struct LastPress {
    bool sold = false;
    int at = 0;
    std::string itemId;
    std::string quantity;
    unsigned long input = 0;  // boxInput then
};
LastPress lastPress;
// Keys typed and presses made into Item ID or Quantity: a cashier who typed
// between two presses of Total asked for two sales, however quick.
unsigned long boxInput = 0;

}  // namespace

void itemIdEntered(muiObject*, int) {
    // An empty Item ID names nothing to look up, and an Enter right after a Total
    // (its text still selected, nothing typed) is the second of a double Enter:
    // either way the keys stay here for the next scan.
    if (muiGetTextboxString(itemIdBox)[0] == '\0') return;
    if (itemIdAfterTotal && wholeTextSelected(itemIdBox)) return;
    itemIdAfterTotal = false;
    verifyBook(verifyButton, muiResultButtonPress);
    // Selected whole, so typing replaces the quantity and Enter sells it again.
    muiSelectTextboxText(quantityBox);
}

void quantityEntered(muiObject*, int) {
    // A scan that landed here is the next book, never a quantity: the book before
    // it, never given a quantity, is not sold.
    char* typed = muiGetTextboxString(quantityBox);
    if (std::strlen(typed) > kLongestQuantity && typed[0] != '-') {
        muiSetTextboxString(itemIdBox, typed);
        muiClearTextbox(quantityBox);
        itemIdAfterTotal = false;
        itemIdEntered(itemIdBox, muiResultTextboxEnter);
        return;
    }
    recordSale(totalButton, muiResultButtonPress);
}

void totalPressed(muiObject*, int) {
    const int now = glutGet(GLUT_ELAPSED_TIME);
    const char* itemId = muiGetTextboxString(itemIdBox);
    const char* quantity = muiGetTextboxString(quantityBox);
    // The second press of a double click on the same book and quantity: one sale.
    if (lastPress.sold && now - lastPress.at < shopSettings().doubleClickMs &&
        lastPress.input == boxInput && lastPress.itemId == itemId &&
        lastPress.quantity == quantity) {
        lastPress.at = now;
        return;
    }
    lastPress = {false, now, itemId, quantity, boxInput};
    recordSale(totalButton, muiResultButtonPress);
    lastPress.sold = lastTotalSold;
}

namespace {

// A press into Item ID or Quantity selects the box's whole text, so the next scan
// or typed quantity replaces it instead of joining what is there.
int selectOnPress(muiObject* box, int event, int key, int x, int y) {
    if (event == muiEventKey || event == muiEventPress) ++boxInput;
    const int result = muiTextboxHandler(box, event, key, x, y);
    if (event == muiEventPress) {
        muiSelectTextboxText(box);
        itemIdAfterTotal = false;
    }
    return result;
}

// Two tills side by side tell which is which by their titles.
void nameTheTill() {
    const char* till = std::getenv("TAVORA_TILL");
    if (till == nullptr || till[0] == '\0') return;
    const std::string title = std::string(kSaleFrame.title) + ": " + journalTill();
    glutSetWindowTitle(title.c_str());
}

}  // namespace

void buildScreen() {
    // The File menu ends a customer's sale too, in two entries after Exit.
    addFileMenuEntry("Sale paid in cash", kMenuPaidInCash);
    addFileMenuEntry("Sale paid by card", kMenuPaidByCard);
    setMenuChoice(saleMenuChosen);
    nameTheTill();
    muiNewUIList(1);
    verifyButton = muiNewButton(10, 150, 65, 90);
    totalButton = muiNewButton(10, 150, 30, 55);
    muiNewBoldLabel(10, 415, "Point of sales");
    muiNewLabel(10, 380, "Item ID");
    itemIdBox = muiNewTextbox(10, 150, 345);
    muiNewLabel(10, 332, "Quantity");
    quantityBox = muiNewTextbox(10, 150, 300);
    muiNewLabel(10, 275, "Book Name");
    nameList = muiNewTextList(10, 245, 340, 1);
    muiNewLabel(10, 230, "Price (RM)");
    priceList = muiNewTextList(10, 200, 150, 1);
    muiNewLabel(170, 230, "Quantity left");
    stockList = muiNewTextList(170, 200, 310, 1);
    muiNewLabel(10, 183, "Total (RM):");
    totalList = muiNewTextList(10, 137, 250, 2);
    muiSetButtonLabel(verifyButton, "Verify Book name");
    muiSetButtonLabel(totalButton, "Total");
    muiSetCallback(verifyButton, verifyBook);
    muiSetCallback(totalButton, totalPressed);
    muiSetCallback(itemIdBox, itemIdEntered);
    muiSetCallback(quantityBox, quantityEntered);
    itemIdBox->handler = selectOnPress;
    quantityBox->handler = selectOnPress;
    muiSetSpecialKeyCallback(saleSpecialKey);
    addMenuBar();
}

void resetSaleTexts() {
    resetCustomerSale();
    lastPress = LastPress{};
    lastTotalSold = refusedForQuantity = itemIdAfterTotal = false;
    saleRecord = BookRecord{};
    std::memset(shownName, 0, sizeof shownName);
    std::memset(totalText, 0, sizeof totalText);
}

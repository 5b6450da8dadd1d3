// The search screen: its widgets, the ISBN search, the one search through the
// catalog that the name, author and publisher searches share, and the six result
// lists.
#include "search.h"

#include <cstdio>
#include <cstring>

#include "catalog.h"

// GLUT callbacks carry no user data, so the actions find their widgets and texts
// here. The lists borrow the line arrays below and read the texts at every redraw,
// so all of it lives for the whole run.
muiObject* isbnButton = nullptr;
muiObject* nameButton = nullptr;
muiObject* authorButton = nullptr;
muiObject* publisherButton = nullptr;
muiObject* isbnBox = nullptr;
muiObject* nameBox = nullptr;
muiObject* authorBox = nullptr;
muiObject* publisherBox = nullptr;
muiObject* nameList = nullptr;
muiObject* priceList = nullptr;
muiObject* quantityList = nullptr;
muiObject* authorList = nullptr;
muiObject* publisherList = nullptr;
muiObject* isbnList = nullptr;

BookRecord searchRecord = {};
char indexEntry[kFieldSize] = {};
char searchKey[kFieldSize] = {};
char shownIsbn[muiTextboxMax + 1] = {};
char shownName[kFieldSize] = {};
char shownPrice[kFieldSize] = {};
char shownQuantity[kFieldSize] = {};
char shownAuthor[kFieldSize] = {};
char shownPublisher[kFieldSize] = {};

namespace {

char* isbnLines[] = {shownIsbn, nullptr};
char* nameLines[] = {shownName, nullptr};
char* priceLines[] = {shownPrice, nullptr};
char* quantityLines[] = {shownQuantity, nullptr};
char* authorLines[] = {shownAuthor, nullptr};
char* publisherLines[] = {shownPublisher, nullptr};

template <std::size_t N>
void copyText(char (&dst)[N], const char* src) {
    std::snprintf(dst, N, "%s", src);
}

void giveLines() {
    muiSetTextListStrings(isbnList, isbnLines);
    muiSetTextListStrings(nameList, nameLines);
    muiSetTextListStrings(priceList, priceLines);
    muiSetTextListStrings(quantityList, quantityLines);
    muiSetTextListStrings(authorList, authorLines);
    muiSetTextListStrings(publisherList, publisherLines);
}

// A search that finds nothing clears the result, so that no earlier book stays on
// the screen as if it had matched.
void showNothingFound() {
    copyText(shownIsbn, "");
    copyText(shownName, "No book found");
    copyText(shownPrice, "");
    copyText(shownQuantity, "");
    copyText(shownAuthor, "");
    copyText(shownPublisher, "");
    giveLines();
}

// The name, author and publisher searches: the typed text in stored form, looked
// for in the given field of each listed book, in index order, through the
// catalog, which opens only the book it shows.
void searchIndex(muiObject* box, BookField field) {
    const char* text = muiGetTextboxString(box);
    // searchKey holds 49 characters, and a longer text cut down to them could
    // match a field it is not equal to. No stored field is longer, so such a text
    // walks with the empty key, which matches nothing; the walk still runs, and
    // creates the index and the listed book files that are missing, as every walk
    // does.
    const bool fits = std::strlen(text) < kFieldSize;
    fieldToStore(fits ? text : "", searchKey);
    if (findBookInCatalog(field, searchKey, indexEntry, &searchRecord))
        showResult(indexEntry);
    else
        showNothingFound();
}

}  // namespace

void showResult(const char* isbn) {
    copyText(shownIsbn, isbn);
    fieldToDisplay(searchRecord.name, shownName);
    copyText(shownPrice, searchRecord.price);
    copyText(shownQuantity, searchRecord.quantity);
    fieldToDisplay(searchRecord.author, shownAuthor);
    fieldToDisplay(searchRecord.publisher, shownPublisher);
    giveLines();
}

void searchByIsbn(muiObject*, int) {
    const char* isbn = muiGetTextboxString(isbnBox);
    // Read without create, so a search never makes a file. A file without a
    // first token holds no book.
    if (readBookRecord(isbn, &searchRecord, false) && searchRecord.name[0] != '\0')
        showResult(isbn);
    else
        showNothingFound();
}

void searchByName(muiObject*, int) { searchIndex(nameBox, BookField::name); }
void searchByAuthor(muiObject*, int) { searchIndex(authorBox, BookField::author); }
void searchByPublisher(muiObject*, int) { searchIndex(publisherBox, BookField::publisher); }

void buildScreen() {
    muiNewUIList(1);
    isbnButton = muiNewButton(10, 180, 35, 60);
    nameButton = muiNewButton(10, 180, 5, 30);
    authorButton = muiNewButton(200, 370, 5, 30);
    publisherButton = muiNewButton(200, 370, 35, 60);
    muiNewBoldLabel(10, 505, "Search Engine");
    muiNewLabel(10, 475, "ISBN");
    isbnBox = muiNewTextbox(10, 150, 442);
    muiNewLabel(10, 425, "Book name");
    nameBox = muiNewTextbox(10, 350, 393);
    muiNewLabel(10, 377, "Author");
    authorBox = muiNewTextbox(10, 200, 345);
    muiNewLabel(10, 330, "Publisher");
    publisherBox = muiNewTextbox(10, 350, 298);
    muiNewLabel(10, 283, "Book Name");
    nameList = muiNewTextList(10, 254, 360, 1);
    muiNewLabel(10, 240, "Price (RM)");
    priceList = muiNewTextList(10, 212, 150, 1);
    muiNewLabel(10, 197, "Quantity");
    quantityList = muiNewTextList(10, 169, 150, 1);
    muiNewLabel(10, 153, "Author");
    authorList = muiNewTextList(10, 125, 360, 1);
    muiNewLabel(10, 110, "Publisher");
    publisherList = muiNewTextList(10, 82, 360, 1);
    muiNewLabel(170, 197, "ISBN");
    isbnList = muiNewTextList(170, 169, 350, 1);
    muiSetButtonLabel(isbnButton, "Search ISBN");
    muiSetButtonLabel(nameButton, "Search Book name");
    muiSetButtonLabel(authorButton, "Search Author");
    muiSetButtonLabel(publisherButton, "Search Publisher");
    muiSetCallback(isbnButton, searchByIsbn);
    muiSetCallback(nameButton, searchByName);
    muiSetCallback(authorButton, searchByAuthor);
    muiSetCallback(publisherButton, searchByPublisher);
    // Enter in a box runs that box's search.
    muiSetCallback(isbnBox, searchByIsbn);
    muiSetCallback(nameBox, searchByName);
    muiSetCallback(authorBox, searchByAuthor);
    muiSetCallback(publisherBox, searchByPublisher);
    addMenuBar();
}

void resetSearchTexts() {
    searchRecord = BookRecord{};
    for (char* text :
         {indexEntry, searchKey, shownName, shownPrice, shownQuantity, shownAuthor, shownPublisher})
        std::memset(text, 0, kFieldSize);
    std::memset(shownIsbn, 0, sizeof shownIsbn);
}

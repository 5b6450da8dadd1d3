// The update screen: its widgets and the save, which checks the typed texts, then
// creates or changes the book as one locked read-modify-write and says how it went.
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

// The five typed fields, in file order. Name, author and publisher are kept in
// stored form, each space as "|".
struct TypedField {
    muiObject* const* box;
    BookField field;
    bool storedForm;
};
// clang-format off
const TypedField kTypedFields[] = {
    {&nameBox, BookField::name, true},
    {&priceBox, BookField::price, false},
    {&quantityBox, BookField::quantity, false},
    {&authorBox, BookField::author, true},
    {&publisherBox, BookField::publisher, true},
};
// clang-format on
constexpr int kFields = 5;

const BookField kAllFields[] = {BookField::name, BookField::price, BookField::quantity,
                                BookField::author, BookField::publisher};

// The bytes at which a book file splits its tokens.
bool isWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Whether a typed text reads back from the file as one token, as it was typed:
// any whitespace would split it, except a space in a stored-form field.
bool readsBack(const char* text, bool storedForm) {
    for (; *text; ++text)
        if (isWhitespace(*text) && !(storedForm && *text == ' ')) return false;
    return true;
}

void showStatus(const char* text) {
    std::snprintf(statusText, sizeof statusText, "%s", text);
    muiSetTextListStrings(statusList, statusLines);
}

// The first reason, in the order the status line reports them, why the typed texts
// cannot be saved at all; none when they can.
const char* refusalOf(const char* isbn, const char* const typed[kFields]) {
    if (!isValidBookName(isbn)) return "Not saved: invalid ISBN";
    for (int i = 0; i < kFields; ++i)
        if (std::strlen(typed[i]) >= kFieldSize) return "Not saved: text too long";
    for (int i = 0; i < kFields; ++i)
        if (!readsBack(typed[i], kTypedFields[i].storedForm))
            return "Not saved: invalid characters";
    return nullptr;
}

}  // namespace

void saveRecord(muiObject*, int) {
    // The ISBN is taken as typed: no trimming, no conversion.
    const char* isbn = muiGetTextboxString(isbnBox);
    const char* typed[kFields];
    for (int i = 0; i < kFields; ++i) typed[i] = muiGetTextboxString(*kTypedFields[i].box);

    if (const char* refusal = refusalOf(isbn, typed)) {
        showStatus(refusal);
        return;
    }

    const UpdateStatus status = updateBookRecord(isbn, [&](BookRecord& record, bool exists) {
        // A book exists when its file holds any token. A new one is made from the
        // typed texts alone; an existing one keeps each field left empty here.
        BookRecord merged = exists ? record : BookRecord{};
        for (int i = 0; i < kFields; ++i) {
            if (typed[i][0] == '\0') continue;
            char* field = bookField(merged, kTypedFields[i].field);
            if (kTypedFields[i].storedForm)
                fieldToStore(typed[i], field);
            else
                std::snprintf(field, kFieldSize, "%s", typed[i]);
        }
        // An empty field would shift the fields after it when the file is read back.
        for (BookField f : kAllFields)
            if (bookField(merged, f)[0] == '\0') return UpdateAction::keep;
        record = merged;
        // The index lists every book made here; the store appends only an ISBN it
        // does not list yet.
        return exists ? UpdateAction::write : UpdateAction::writeAndIndex;
    });

    switch (status) {
        case UpdateStatus::written: showStatus("File saved!"); break;
        case UpdateStatus::invalidName: showStatus("Not saved: invalid ISBN"); break;
        case UpdateStatus::unchanged: showStatus("Not saved: fill in every field"); break;
        case UpdateStatus::writeFailed: showStatus("Not saved: write failed"); break;
    }
}

void buildScreen() {
    createMenus();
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
    addMenuBar();
}

void resetUpdateTexts() { std::memset(statusText, 0, sizeof statusText); }

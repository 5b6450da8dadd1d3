// The save of a book from typed texts, as the update screen and any other tool
// that creates or changes books make it: the checks, then one locked write.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "bookstore.h"

namespace {

// The five typed fields, in file order. Name, author and publisher are kept in
// stored form, each space as "|".
struct TypedField {
    BookField field;
    bool storedForm;
};
// clang-format off
const TypedField kTypedFields[] = {
    {BookField::name, true},
    {BookField::price, false},
    {BookField::quantity, false},
    {BookField::author, true},
    {BookField::publisher, true},
};
// clang-format on

const BookField kAllFields[] = {BookField::name, BookField::price, BookField::quantity,
                                BookField::author, BookField::publisher};

// Whether a typed text reads back from the file as one token, as it was typed,
// and holds no control character (bytes below 32, and 127: Delete, Escape and
// the like, which a text box takes as typed). Whitespace would split the token,
// except a space in a stored-form field, which is stored as "|". Bytes from 128
// up are the accented letters of Latin-1 names and stay.
bool readsBack(const char* text, bool storedForm) {
    for (; *text; ++text) {
        const auto c = static_cast<unsigned char>(*text);
        if (c < ' ' || c == 127 || (c == ' ' && !storedForm)) return false;
    }
    return true;
}

// A sale counts a stock down exactly only up to 2^53, beyond which a double no
// longer holds every whole number.
constexpr double kLargestExactQuantity = 9007199254740992.0;

// A price is wholly a decimal number of zero or more ("12.50", "12.", ".5",
// "1e3"), as the till reads it: "12,50" would sell at 12, "abc" at 0 and "-5"
// at -5. One that reads as infinite ("1e400") could sell at no amount.
bool isPrice(const char* text) {
    double value = 0;
    return readWholeNumber(text, &value) && value >= 0 && std::isfinite(value);
}

// A quantity is wholly a decimal number whose value is a whole number of zero or
// more: "7", "7." (the form the till writes a stock in) and "1e3" are, "2.5",
// "-3" and "ten" are not, nor is one beyond what a sale can count down exactly.
bool isQuantity(const char* text) {
    double value = 0;
    return readWholeNumber(text, &value) && value >= 0 && value <= kLargestExactQuantity &&
           value == std::trunc(value);
}

}  // namespace

// An empty price or quantity is no reason here: it keeps the stored field of an
// existing book, and a new book is refused for it once the record is read.
const char* typedBookRefusal(const char* isbn, const char* const typed[kTypedBookFields]) {
    if (!isValidBookName(isbn)) return "Not saved: invalid ISBN";
    for (int i = 0; i < kTypedBookFields; ++i)
        if (std::strlen(typed[i]) >= kFieldSize) return "Not saved: text too long";
    for (int i = 0; i < kTypedBookFields; ++i)
        if (!readsBack(typed[i], kTypedFields[i].storedForm))
            return "Not saved: invalid characters";
    const char* price = typed[static_cast<int>(BookField::price)];
    if (price[0] != '\0' && !isPrice(price)) return "Not saved: price not valid";
    const char* quantity = typed[static_cast<int>(BookField::quantity)];
    if (quantity[0] != '\0' && !isQuantity(quantity)) return "Not saved: quantity not valid";
    return nullptr;
}

UpdateAction mergeTypedBook(BookRecord& record, bool exists,
                            const char* const typed[kTypedBookFields], bool keepEqualNumbers) {
    // A book exists when its file holds any token. A new one is made from the
    // typed texts alone; an existing one keeps each field left empty here.
    BookRecord merged = exists ? record : BookRecord{};
    for (int i = 0; i < kTypedBookFields; ++i) {
        if (typed[i][0] == '\0') continue;
        char* field = bookField(merged, kTypedFields[i].field);
        // A number written in another form of the same value leaves the file as it is.
        if (keepEqualNumbers && exists && !kTypedFields[i].storedForm &&
            sameDecimal(typed[i], field))
            continue;
        if (kTypedFields[i].storedForm)
            fieldToStore(typed[i], field);
        else if (kTypedFields[i].field == BookField::quantity && typed[i][0] == '-')
            // A quantity that passed the checks with a sign is a zero ("-0", "-0.0"),
            // and a stock is never written negative.
            std::snprintf(field, kFieldSize, "0");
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
}

const char* saveTypedBook(const char* isbn, const char* const typed[kTypedBookFields],
                          bool keepEqualNumbers, JournalKind kind) {
    if (const char* refusal = typedBookRefusal(isbn, typed)) return refusal;

    const char* declined = "Not saved: fill in every field";
    ChangeNote note;
    note.kind = kind;
    const auto status = updateBookRecord(
        isbn,
        [&](BookRecord& record, const StoredBook& stored) {
            // Saved from what was read, a cut field or a sixth token would be lost.
            if (!stored.whole) {
                declined = "Not saved: book record not valid";
                return UpdateAction::keep;
            }
            return mergeTypedBook(record, stored.exists, typed, keepEqualNumbers);
        },
        &note);

    switch (status) {
        case UpdateStatus::written: return "File saved!";
        case UpdateStatus::invalidName: return "Not saved: invalid ISBN";
        case UpdateStatus::unchanged: return declined;
        case UpdateStatus::recordNotValid: return "Not saved: book record not valid";
        case UpdateStatus::writeFailed: break;
    }
    return "Not saved: write failed";
}

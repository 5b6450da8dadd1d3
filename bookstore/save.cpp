// The save of a book from typed texts: the checks, the merge, one locked write.
#include "save.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "decimal.h"
#include "money.h"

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

// A quantity is wholly a decimal number whose value is a whole number of zero or
// more: "7", "7." (the form the till writes a stock in) and "1e3" are, "2.5",
// "-3" and "ten" are not, nor is one beyond what a sale can count down exactly.
// Where the rule takes stocks below zero, "-3" and "-3." are too.
bool isQuantity(const char* text, StockRule stocks) {
    double value = 0;
    const double least = stocks == StockRule::belowZeroToo ? -kLargestExactCount : 0;
    return readWholeNumber(text, &value) && value >= least && value <= kLargestExactCount &&
           value == std::trunc(value);
}

}  // namespace

const char* saveStatusText(SaveStatus status) {
    switch (status) {
        case SaveStatus::saved: return "File saved!";
        case SaveStatus::invalidIsbn: return "Not saved: invalid ISBN";
        case SaveStatus::textTooLong: return "Not saved: text too long";
        case SaveStatus::invalidCharacters: return "Not saved: invalid characters";
        case SaveStatus::priceNotValid: return "Not saved: price not valid";
        case SaveStatus::quantityNotValid: return "Not saved: quantity not valid";
        case SaveStatus::fillInEveryField: return "Not saved: fill in every field";
        case SaveStatus::recordNotValid: return "Not saved: book record not valid";
        case SaveStatus::writeFailed: break;
    }
    return "Not saved: write failed";
}

SaveStatus typedBookRefusal(const char* isbn, const char* const typed[kTypedBookFields],
                            StockRule stocks) {
    if (!isValidBookName(isbn)) return SaveStatus::invalidIsbn;
    for (int i = 0; i < kTypedBookFields; ++i)
        if (std::strlen(typed[i]) >= kFieldSize) return SaveStatus::textTooLong;
    for (int i = 0; i < kTypedBookFields; ++i)
        if (!readsBack(typed[i], kTypedFields[i].storedForm)) return SaveStatus::invalidCharacters;
    const char* price = typed[static_cast<int>(BookField::price)];
    if (price[0] != '\0' && !isPriceText(price)) return SaveStatus::priceNotValid;
    const char* quantity = typed[static_cast<int>(BookField::quantity)];
    if (quantity[0] != '\0' && !isQuantity(quantity, stocks)) return SaveStatus::quantityNotValid;
    return SaveStatus::saved;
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
        else if (kTypedFields[i].field == BookField::quantity && typed[i][0] == '-' &&
                 readDecimal(typed[i]) == 0)
            // A zero with a sign ("-0", "-0.0") is written as the zero it is.
            std::snprintf(field, kFieldSize, "0");
        else
            std::snprintf(field, kFieldSize, "%s", typed[i]);
    }
    // An empty field would shift the fields after it when the file is read back.
    for (BookField f : kFileOrder)
        if (bookField(merged, f)[0] == '\0') return UpdateAction::keep;
    record = merged;
    // The index lists every book made here; the store appends only an ISBN it
    // does not list yet.
    return exists ? UpdateAction::write : UpdateAction::writeAndIndex;
}

SaveStatus saveTypedBook(const char* isbn, const char* const typed[kTypedBookFields],
                         bool keepEqualNumbers, JournalKind kind, StockRule stocks) {
    return saveTypedBookUnlessSame(isbn, typed, keepEqualNumbers, kind, nullptr, stocks);
}

SaveStatus saveTypedBookUnlessSame(const char* isbn, const char* const typed[kTypedBookFields],
                                   bool keepEqualNumbers, JournalKind kind, bool* same,
                                   StockRule stocks) {
    const SaveStatus refusal = typedBookRefusal(isbn, typed, stocks);
    if (refusal != SaveStatus::saved) return refusal;
    if (same) *same = false;

    SaveStatus declined = SaveStatus::fillInEveryField;
    ChangeNote note;
    note.kind = kind;
    const auto status = updateBookRecord(
        isbn,
        [&](BookRecord& record, const StoredBook& stored) {
            // Saved from what was read, a cut field or a sixth token would be lost.
            if (!stored.whole) {
                declined = SaveStatus::recordNotValid;
                return UpdateAction::keep;
            }
            const BookRecord before = record;
            const UpdateAction action =
                mergeTypedBook(record, stored.exists, typed, keepEqualNumbers);
            if (same && action == UpdateAction::write && sameFields(before, record)) {
                *same = true;
                return UpdateAction::keep;
            }
            return action;
        },
        &note);
    if (same && *same) return SaveStatus::saved;

    switch (status) {
        case UpdateStatus::written: return SaveStatus::saved;
        case UpdateStatus::invalidName: return SaveStatus::invalidIsbn;
        case UpdateStatus::unchanged: return declined;
        case UpdateStatus::recordNotValid: return SaveStatus::recordNotValid;
        case UpdateStatus::writeFailed: break;
    }
    return SaveStatus::writeFailed;
}

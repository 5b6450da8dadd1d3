// The save of a book from typed texts, as the update screen and any other tool
// that creates or changes books make it: the checks, then one locked write.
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

// The first reason, in the order the status line reports them, why the typed texts
// cannot be saved at all; none when they can.
const char* refusalOf(const char* isbn, const char* const typed[kTypedBookFields]) {
    if (!isValidBookName(isbn)) return "Not saved: invalid ISBN";
    for (int i = 0; i < kTypedBookFields; ++i)
        if (std::strlen(typed[i]) >= kFieldSize) return "Not saved: text too long";
    for (int i = 0; i < kTypedBookFields; ++i)
        if (!readsBack(typed[i], kTypedFields[i].storedForm))
            return "Not saved: invalid characters";
    return nullptr;
}

}  // namespace

const char* saveTypedBook(const char* isbn, const char* const typed[kTypedBookFields]) {
    if (const char* refusal = refusalOf(isbn, typed)) return refusal;

    const char* declined = "Not saved: fill in every field";
    const auto status = updateBookRecord(isbn, [&](BookRecord& record, const StoredBook& stored) {
        const bool exists = stored.exists;
        // Saved from what was read, a cut field or a sixth token would be lost.
        if (!stored.whole) {
            declined = "Not saved: book record not valid";
            return UpdateAction::keep;
        }
        // A book exists when its file holds any token. A new one is made from the
        // typed texts alone; an existing one keeps each field left empty here.
        BookRecord merged = exists ? record : BookRecord{};
        for (int i = 0; i < kTypedBookFields; ++i) {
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
        case UpdateStatus::written: return "File saved!";
        case UpdateStatus::invalidName: return "Not saved: invalid ISBN";
        case UpdateStatus::unchanged: return declined;
        case UpdateStatus::recordNotValid: return "Not saved: book record not valid";
        case UpdateStatus::writeFailed: break;
    }
    return "Not saved: write failed";
}

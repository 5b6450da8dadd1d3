// The locked update: every change of a book (a sale, a save, a void) is one
// read-modify-write of its file under the shop lock, put on record first.
#pragma once

#include <functional>

#include "journal.h"
#include "record.h"

enum class UpdateStatus {
    written,         // the change was written (and indexed, where asked)
    invalidName,     // the ISBN fails the name check; no file touched
    unchanged,       // the change declined to write; no file touched
    writeFailed,     // the book file or the index could not be written (or the lock taken)
    recordNotValid,  // the stored record did not read back whole; no file touched
};

// What a change asks for once it has seen the record.
enum class UpdateAction {
    keep,           // write nothing
    write,          // replace the book file with the changed record
    writeAndIndex,  // a new book (the file held no token): list the ISBN in the index
                    // if it isn't yet, then write the file; a failed append writes
                    // nothing
};

// What the locked read found in the book file. It converts to `exists`, for a
// change that asks only whether there is a book.
struct StoredBook {
    bool exists;  // the file held at least one token
    bool whole;   // every token fit its field whole, and no sixth token followed
    operator bool() const { return exists; }  // NOLINT(google-explicit-constructor)
};

// One locked read-modify-write of a book: under the shop's exclusive lock, reads
// the record (without creating the file), lets change edit it, and writes it back
// as the change asks. A record that did not read back whole is never written
// (recordNotValid): its cut end or its sixth token would be lost. A new book is
// listed in the index before its file is written. Every write is put on record
// first: the journal line (what the note says, which change may fill in; a save
// without one) is appended and synced before the book file is renamed into
// place, and a journal that can't be written fails the change (writeFailed).
UpdateStatus updateBookRecord(
    const char* isbn,
    const std::function<UpdateAction(BookRecord& record, const StoredBook& stored)>& change,
    ChangeNote* note = nullptr);

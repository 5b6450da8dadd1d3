// The locked read-modify-write of one book, with its journal line.
#include "store.h"

#include <vector>

#include "bookfile.h"
#include "index.h"
#include "lockfile.h"
#include "tempfile.h"

using namespace shopfile;

UpdateStatus updateBookRecord(
    const char* isbn,
    const std::function<UpdateAction(BookRecord& record, const StoredBook& stored)>& change,
    ChangeNote* note) {
    if (!isValidBookName(isbn)) return UpdateStatus::invalidName;
    // A new book is listed unless the index lists it already. Looked for before the
    // lock, while tills go on selling, it leaves under the lock only the entries
    // appended since to read, however long the index has grown.
    IndexLook listed;
    struct stat book;
    if (!statName(isbn, &book) || book.st_size == 0) lookIndexFor(isbn, &listed);
    ShopLock lock;

    BookRecord record;
    RecordRead read;
    if (!readRecordFile(isbn, &record, false, &read, true) && !read.missing) {
        // The file is there but can't be read: a change that took it for a new
        // book would overwrite a record it never saw.
        return UpdateStatus::writeFailed;
    }
    const StoredBook stored{read.tokens > 0, read.whole};
    const BookRecord before = record;
    UpdateAction action = change(record, stored);
    if (action == UpdateAction::keep) return UpdateStatus::unchanged;
    // Written from what was read, the cut end of a field or a sixth token would
    // be lost for good.
    if (!stored.whole) return UpdateStatus::recordNotValid;
    // Never write without the lock: the change could be lost, or a write torn.
    if (!lock.held()) return UpdateStatus::writeFailed;
    // A new book is listed first, then written: a save cut off between the two
    // leaves a listed ISBN with no file, which the walk passes over and which the
    // next save of it, finding no token, completes without listing it again.
    if (action == UpdateAction::writeAndIndex && !indexListsSince(isbn, listed) &&
        !appendIndexEntry(isbn))
        return UpdateStatus::writeFailed;
    Temporary temp;
    if (!prepareRecordFile(isbn, record, &temp, &read.file)) return UpdateStatus::writeFailed;
    // On record before it is made: the line is synced, then the new file renamed
    // into place. A change cut off between the two leaves a line whose book did
    // not change, which the check names; a change without its line can't happen.
    std::vector<JournalFields> line{
        changeLine(isbn, note, stored.exists ? &before : nullptr, &record)};
    JournalMark journalMark;
    if (!appendJournal(&line, &journalMark)) {
        abandonTemporary(temp);
        return UpdateStatus::writeFailed;
    }
    if (note) note->seq = line[0].seq;
    // A rename that fails takes its line back: the journal holds what was made. A
    // lock lost since the append (its file removed) may have let another change of
    // the book in, whose file this one must not replace.
    if (!ShopLock::stillHeld()) {
        withdrawJournal(journalMark);
        abandonTemporary(temp);
        return UpdateStatus::writeFailed;
    }
    if (!commitRecordFile(isbn, temp)) {
        withdrawJournal(journalMark);
        return UpdateStatus::writeFailed;
    }
    return UpdateStatus::written;
}

// "index.txt", the shop's list of its books: read as a stream of entries, and
// added to by one-write appends.
#pragma once

#include <cstddef>

#include "record.h"
#include "tokens.h"

struct IndexReader;
IndexReader* openIndex();  // creates an empty "index.txt" when missing
bool readIndexEntry(IndexReader* reader, char entry[kFieldSize]);
void closeIndex(IndexReader* reader);

// Appends the ISBN and one space to "index.txt" in one write, with a space before
// it when the index does not end with whitespace. False on any failure, after
// which the index holds what it held.
bool appendToIndex(const char* isbn);

// Whether "index.txt" already lists the ISBN.
bool indexLists(const char* isbn);

namespace shopfile {

// The index opened for reading; null when it can't be (create: made when missing).
IndexReader* openIndexFile(bool create);

// The next index entry that can name a book file; entries longer than a field
// and entries failing the name check are passed over.
bool readBookEntry(IndexReader* reader, char entry[kFieldSize]);

// What a look through the index for one ISBN found, and where it ended: the file,
// and the offset after its last entry that whitespace ends (an entry at the very
// end may be an append still being written).
struct IndexLook {
    bool known = false;  // the index was read to its end
    FileId file;
    off_t end = 0;
    bool listed = false;
};

// Looks the index through for isbn without the shop lock, while tills go on
// selling, so that the look again under it (indexListsSince) has only the entries
// appended since to read.
void lookIndexFor(const char* isbn, IndexLook* look);

// Under the shop lock: whether the index lists isbn. The entries after *look are
// read when the index is the file it read, grown or as it was; anything else (a
// look never made, the index cut back or replaced since) reads it whole.
bool indexListsSince(const char* isbn, const IndexLook& look);

// Appends entries (each with its separator) to the index in one write, beginning
// with a space when the index's last byte is not whitespace (as an editor that
// trims trailing blanks leaves it). A short write, or a sync that fails, is cut
// back off, so no half entry is left for the next one to join. Called under the
// shop lock, which keeps the length read here the end (a lock found lost appends
// nothing).
bool appendIndexEntries(const char* entries, size_t size);
// appendIndexEntries of "ISBN ".
bool appendIndexEntry(const char* isbn);

}  // namespace shopfile

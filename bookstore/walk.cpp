// The index walk, its reads ahead on a pool of threads.
#include "walk.h"

#include <cstring>

#include "bookfile.h"
#include "index.h"
#include "readahead.h"

using namespace shopfile;

bool findBookByField(BookField field, const char* key, char isbn[kFieldSize], BookRecord* record,
                     WalkReads reads) {
    // A token is 1 to 49 bytes, so an empty or longer key matches nothing; the
    // walk still runs, with its usual effect of creating missing listed files.
    size_t keyLength = key == nullptr ? 0 : strnlen(key, kFieldSize);
    bool keyCanMatch = keyLength > 0 && keyLength <= kMaxToken;

    IndexReader* reader = openIndex();
    if (reader == nullptr) return false;
    char entry[kFieldSize];
    BookRecord candidate;
    bool found = false;
    {
        // Readers ahead only read. Each entry is still decided here, in index
        // order: a book they could not read (missing, say) is read now, as if
        // nothing had been read ahead, and created when missing.
        ReadAhead books([reader](char* next) { return readBookEntry(reader, next); },
                        reads == WalkReads::ahead ? ReadAhead::poolSize() : 0);
        bool readAhead;
        while (!found && books.next(entry, &candidate, &readAhead)) {
            RecordRead read;
            if (!readAhead && !readRecordFile(entry, &candidate, true, &read)) continue;
            // An empty field was not supplied by the file and equals no key.
            found = keyCanMatch && std::strcmp(bookField(candidate, field), key) == 0;
        }
    }  // the reads still queued are dropped, and the readers joined
    closeIndex(reader);
    if (found) {
        std::memcpy(isbn, entry, kFieldSize);
        *record = candidate;
    }
    return found;
}

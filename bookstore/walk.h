// The index walk: the search's look through every listed book for a field.
#pragma once

#include "record.h"

// How the walk reads the listed books: ahead, on a few threads at once, so that
// the waits of a network disk overlap; or one at a time on the calling thread.
// Both give the same result and leave the same files.
enum class WalkReads { ahead, sequential };

// Walks the index in order, reading each listed book (created empty when missing)
// and stops at the first whose field equals key byte for byte. On a match the
// entry and the record are filled and true is returned. No file is created for
// an entry after the match, and no thread outlives the call.
bool findBookByField(BookField field, const char* key, char isbn[kFieldSize], BookRecord* record,
                     WalkReads reads = WalkReads::ahead);

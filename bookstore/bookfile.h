// One book's file: read up to its five tokens, and replaced whole by a rename of
// its new version.
#pragma once

#include "record.h"
#include "shopfile.h"
#include "tempfile.h"
#include "tokens.h"

// Reads up to five tokens into the record (emptied first). With create set, a
// missing file is created empty. False, with an empty record, when the name is not
// valid or the file can't be read as a book: it is a symbolic link, anything but a
// regular file, or a file with a second hard link. A file that holds more than
// 64 KiB before its fifth token ends reads as far as that, its token cut.
bool readBookRecord(const char* isbn, BookRecord* record, bool create);

// Replaces the book file atomically with the record's line, keeping its mode and,
// where the program may, its owner and group. A book file that is a symbolic link
// or has a second hard link is not replaced. False on any failure; true once the
// new file has its name (a directory sync that fails after it is only told on
// standard error).
bool writeBookRecord(const char* isbn, const BookRecord& record);

namespace shopfile {

// What a read of a book file found besides its fields.
struct RecordRead : RecordTokens {
    bool missing = false;  // no file of that name
    int error = 0;         // the open's errno when it failed
    FileId file;           // the file read, for a write that replaces it
};

// Reads a book file already checked by name: up to its fifth token, never more
// than kBookReadLimit bytes (a longer token is cut and the record not whole).
// Returns false (record empty) when it can't be opened or read. With checkWhole
// set, it also looks past the fifth token for a sixth.
bool readRecordFile(const char* isbn, BookRecord* record, bool create, RecordRead* read,
                    bool checkWhole = false);

// Writes the book line to the book's temporary file, synced, to be renamed over
// the book file by commitRecordFile. Only a regular file with this one name is
// replaced; with `read` given, the name must still hold the file read (or still
// nothing), so that a file put in its place since is never replaced by a record it
// did not hold. *temp gets the temporary name. Called under the shop lock.
bool prepareRecordFile(const char* isbn, const BookRecord& record, Temporary* temp,
                       const FileId* read = nullptr);

// Renames the prepared file into place, then syncs the directory (a directory
// that refuses its sync is only told).
bool commitRecordFile(const char* isbn, const Temporary& temp);

// prepareRecordFile and commitRecordFile, under a lock the caller holds.
bool writeRecordFile(const char* isbn, const BookRecord& record);

}  // namespace shopfile

// The files of tavora-shop's self-test of a shared shop, read and written exactly
// as a sale reads and writes a book.
#pragma once

#include "lockfile.h"
#include "record.h"
#include "survey.h"

// The self-test's files: hidden names beginning ".tavora-selftest.", which the
// name check refuses as ISBNs, at most 49 bytes of letters, digits, ".", "-" and
// "_". Read and written exactly as a sale reads and writes a book.
constexpr const char* kSelfTestPrefix = ".tavora-selftest.";
bool isSelfTestName(const char* name);

// Reads the file as a sale reads a book under the lock: tokens gets how many of
// the five fields it held. errno tells why a read failed (ESTALE for a disk
// that stayed out of date).
FileState readSelfTestFile(const char* name, BookRecord* record, int* tokens);
// Writes the record as a sale writes a book: its temporary file, synced, renamed
// over the name, the directory synced. Called under a ShopLock, as a sale holds it.
bool writeSelfTestFile(const char* name, const BookRecord& record);
// Makes the file exclusively (O_CREAT | O_EXCL): false with errno EEXIST when the
// name is taken.
bool createSelfTestFile(const char* name);
bool removeSelfTestFile(const char* name);  // true when it is gone

// How many opens of this process met ESTALE and were tried again, and how many
// failed after every try.
struct StaleOpens {
    long retried;
    long failed;
};
StaleOpens staleOpens();

// Reading ahead of the index walk: a small pool of threads opens and reads the
// books of the next entries while the walk compares the current one, so that the
// waits of many opens (a network disk) overlap. Internal to the bookstore library.
#pragma once

#include <functional>
#include <memory>

#include "record.h"

// The index entries in order, each with the book as a reader thread found it.
// Readers only read: no create, no lock, nothing written. Threads are started
// as entries wait for them, never more than `readers`; 0 reads nothing ahead.
// The destructor drops the queued reads, waits for those in flight and joins
// every thread, so none outlives the walk and no file stays open.
class ReadAhead {
public:
    // Hands out the next index entry that can name a book file; false at the end.
    // Called on the walk's thread only.
    using EntrySource = std::function<bool(char entry[kFieldSize])>;

    // How many reader threads a walk may start on this machine: four for each core
    // the process may run on, at least 8 and at most kMaxReaders, so that at most
    // that many books are being read at once.
    static int poolSize();
    static constexpr int kMaxReaders = 64;

    // Entries ahead of the walk at most, read or waiting for a reader: twice the
    // readers, so that a reader finishing finds the next entry waiting.
    static constexpr int kWindow = 2 * kMaxReaders;

    ReadAhead(EntrySource source, int readers);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next entry in index order, false at the end. *read tells whether
    // *record holds that book as a reader read it (whole, from an existing
    // file); when not, the walk reads the book itself, now. An entry that no
    // reader has taken yet, or whose reader is taking a few times longer than
    // a typical read, is left to the walk rather than waited for.
    bool next(char entry[kFieldSize], BookRecord* record, bool* read);

private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
};

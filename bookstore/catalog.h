// The search catalog ".tavora-catalog": the name, author and publisher of every
// listed book with what proves each entry still true, so that a search reads one
// file and opens only the book it shows. The book files and the index stay the truth.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "record.h"
#include "survey.h"
#include "walk.h"

constexpr const char* kCatalogName = ".tavora-catalog";

// An entry holds, beside the fields, the book file's inode, size, and change and
// modification times in nanoseconds as they were when it was read. It is
// trusted only while the file's statx (not following a link, asked of the file
// system itself, past any client cache) gives all four unchanged, for a
// regular file of one name: every write changes the change time, which no
// program can set back. A file changed less than this margin before it was read
// is not entered at all, since a second write within one tick of the disk's clock
// would leave the four unchanged.
constexpr std::chrono::milliseconds kCatalogMargin{2000};

// The name, author or publisher search of the screen, with the walk's answer: the
// first listed book whose field equals key byte for byte, read from its own file
// (the only book opened, unless the catalog does not vouch for others), a listed
// book file that is missing before the match created empty as the walk creates
// it. Books the catalog can't vouch for are read; a catalog that is missing or
// can't be read as one (cut short, garbage, another form, not a regular file)
// leaves the search to the walk (findBookByField), after which the catalog is
// made again. The index's names are taken a pass at a time (a shop of up to
// 131,072 books is one pass), and the search ends with the first pass that holds
// a match. The catalog is written again, whole, when the search read enough books
// to make that worth it.
bool findBookInCatalog(BookField field, const char* key, char isbn[kFieldSize], BookRecord* record);

// A listed book as a search sees it: its fields from the catalog where it vouches
// for them, else from the file.
struct CatalogBook {
    std::string isbn;
    BookRecord fields;  // name, author and publisher (price and quantity empty)
    FileState state;    // ok: the fields hold the book; else why it can't be read
    bool whole;         // the book read back whole (a catalog entry is only made of one)
};

// Every ISBN the index lists, once each in index order, as a search sees it, the
// index not created when missing, given to visit one at a time: the memory stays
// bounded however long the index and the catalog. False when the index can't be
// read (visit has had the books before what could not be read). The catalog is
// made again where it was missing or unusable, or brought up to date when enough
// of it was out of date.
bool forEachCatalogBook(const std::function<void(const CatalogBook& book)>& visit);
// The same books gathered in a vector.
bool listCatalogBooks(std::vector<CatalogBook>* books);

// Makes the catalog anew from every listed book and replaces it whole, written a
// pass of the index's names at a time. False when it could not be written;
// *entries gets how many books it holds.
bool rebuildCatalog(size_t* entries = nullptr);

// What the check says of the catalog.
struct CatalogDisagreement {
    std::string isbn;
    const char* field;        // "name", "author", "publisher"
    std::string catalogText;  // as stored
    std::string bookText;
};
struct CatalogReport {
    enum class State { current, outOfDate, missing, unusable } state = State::missing;
    std::string why;      // unusable: what is wrong with the file
    size_t entries = 0;   // entries it holds
    size_t listed = 0;    // books the index lists
    size_t stale = 0;     // listed books it does not vouch for (changed, new, too recent)
    size_t unlisted = 0;  // entries of books the index no longer lists
    // Entries' fields that are not their book's, vouched for or not.
    size_t disagreements = 0;
};
// Compares the catalog with every listed book, changing nothing, in memory of a
// fixed size however long the index and the catalog. `told` gets the report once
// its counts are known; then `disagreement` gets each field that disagrees, in
// index order. A few thousand are kept until then; past that the books are
// compared again to give them.
CatalogReport inspectCatalog(
    const std::function<void(const CatalogReport& report)>& told = {},
    const std::function<void(const CatalogDisagreement& disagreement)>& disagreement = {});

// For tests: the margin (kCatalogMargin at start), so that a test need not wait
// two seconds before its books can be entered.
void setCatalogMarginForTests(std::chrono::milliseconds margin);

// How many book files this process's catalog searches and listings have opened
// (the walk's opens not counted), for tests and the benchmark.
size_t catalogBookReads();

// For tests: a catalog of entry lines (each ending in a line end) made whole, as a
// hand edit that made its last line good again would leave it; and the entry
// lines of a catalog's bytes.
std::string catalogOfLinesForTests(const std::string& lines);
std::string catalogLinesForTests(const std::string& bytes);

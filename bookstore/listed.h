// The names "index.txt" lists, found in memory of a fixed size however long the
// index has grown: walks over it in passes of a bounded number of names, and the
// import's lookup of whether it lists a book.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "record.h"
#include "survey.h"

struct IndexReader;

// The most names one pass holds, about 24 MiB of them: TAVORA_INDEX_PASS_NAMES
// when set to a smaller count (which only makes more passes), else 1,048,576.
std::size_t listedNamesPerPass();
// A variable's number when it is set to one from 1 up to most, else most: a
// bound that tests may make smaller.
std::size_t countFromEnvironment(const char* variable, std::size_t most);

// A name of at most 17 ISBN characters (digits, and X) as a number below 2^63,
// one to one, leading zeros kept; false for any other name.
bool packIsbnName(const char* name, std::size_t length, std::uint64_t* key);

// One token of the index, as a walk reads it.
struct IndexEntry {
    const char* text;      // cut to 49 bytes; a zero byte in it ends it there
    bool tooLong;          // the token in the file was longer
    bool isName;           // it can name a book: not too long, and valid as a name
    std::uint64_t number;  // its place among the index's tokens, from 1
};

namespace shopfile {
class NameTable;
class IndexScan;
}  // namespace shopfile

// The names of one pass, each with how many times the index lists it, in the
// order of their first listing; the passes of a walk follow each other in that
// order too.
class ListedPass {
public:
    ListedPass(const shopfile::NameTable& names, bool first, bool last)
        : names_(names), first_(first), last_(last) {}
    void forEach(const std::function<void(const char* isbn, std::uint64_t times)>& visit) const;
    bool first() const { return first_; }
    bool last() const { return last_; }  // no pass follows: the walk's names are all here

private:
    const shopfile::NameTable& names_;
    bool first_, last_;
};

// The index read as it is (never created, no link followed), for walks over its
// names. The file stays open and read up to its length when opened, so that every
// walk sees the same entries, whatever is appended meanwhile. An index with more
// names than a pass holds is read once more for each further pass, and once more
// over the entries before each pass's first, so the memory stays fixed and only
// the time grows, and only beyond the first pass. A pass's room is shared by the
// names listed before its start, which an earlier pass gave: once a pass ends
// at such a name, the walk counts the index's names (a read for each share of
// them a pass can hold, and that pass read again) and ends with the pass that
// gives the last of them, marked last, however many entries follow.
class ListedWalk {
public:
    explicit ListedWalk(std::size_t namesPerPass = listedNamesPerPass());
    ~ListedWalk();
    ListedWalk(const ListedWalk&) = delete;
    ListedWalk& operator=(const ListedWalk&) = delete;

    // ok, or why the index can't be read (missing: walks find nothing).
    FileState open();
    // Whether the index's last byte is whitespace (true for an empty or missing index).
    bool endsWithSeparator() const;

    // each (may be empty) sees every token once, in order, before any pass; then
    // pass sees each pass's names. False when a read failed: each has seen the
    // tokens before the failure, pass no name of the pass it failed in.
    bool walk(const std::function<void(const IndexEntry& entry)>& each,
              const std::function<void(const ListedPass& pass)>& pass);
    // Called from pass: the walk ends after this pass, and returns true, the index
    // read no further (a search that has found its book).
    void stop() { stopped_ = true; }

private:
    bool countNames(std::uint64_t atLeast);

    std::unique_ptr<shopfile::IndexScan> scan_;
    std::unique_ptr<shopfile::NameTable> names_;
    std::uint64_t namesListed_ = 0;  // once counted, for every walk of the file opened
    bool counted_ = false;
    bool stopped_ = false;
};

// Which entries of the shop directory the index lists, marked by a walk's `each`.
class ListedEntries {
public:
    explicit ListedEntries(const std::vector<ShopEntry>& entries);
    void mark(const IndexEntry& entry);
    bool listed(std::size_t entry) const { return listed_[entry]; }

private:
    std::unordered_map<std::string, std::size_t> byName_;  // regular files with a book's name
    std::vector<bool> listed_;
};

namespace shopfile {

// Names with a count each, in the order added. Names of ISBN digits (and X) are
// packed into 64 bits; others are kept in an arena of bounded size.
class NameTable {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    explicit NameTable(std::size_t maxNames);
    void clear();
    void reserve(std::size_t names);
    // Slots for about this many names (up to the table's bound) made at once, so
    // that a table filled to that many never grows.
    void expect(std::size_t names);
    std::size_t find(const char* name, std::size_t length) const;
    // The hash the table places the name by.
    std::uint64_t hash(const char* name, std::size_t length) const;
    // The name's place, added when missing; npos when it is missing and the table
    // is full (a table always takes its first name).
    std::size_t findOrAdd(const char* name, std::size_t length);
    std::size_t size() const { return names_.size(); }
    std::size_t capacity() const { return maxNames_; }
    // Writes the name into out and returns its length.
    std::size_t name(std::size_t at, char out[kFieldSize]) const;
    std::uint64_t& times(std::size_t at) { return names_[at].times; }
    std::uint64_t times(std::size_t at) const { return names_[at].times; }

private:
    struct Probe;
    Probe probe(const char* name, std::size_t length) const;
    std::size_t lookup(const Probe& p, std::size_t* slot) const;
    void size(std::size_t slots);

    std::size_t maxNames_, maxArena_;
    struct Name {
        std::uint64_t key;    // packed, or kUnpacked with the arena offset
        std::uint64_t times;  // 0: left out of the pass
    };
    std::vector<Name> names_;
    std::vector<std::uint64_t> slots_;  // open addressing: hash's top half, place + 1; 0 free
    unsigned shift_ = 0;                // a slot's place: the hash's top half shifted so
    std::string arena_;                 // unpacked names, each ending in a zero byte
};

// The index read token by token, from its start or from a token's offset, never
// past its length when opened.
class IndexScan {
public:
    struct Token {
        char text[kFieldSize];
        std::size_t length;      // the token's whole length in the file
        std::uint64_t number;    // from 1
        std::uint64_t offset;    // of its first byte
        std::size_t nameLength;  // the name's length when it can name a book, else 0
    };
    IndexScan();
    ~IndexScan();
    FileState open();
    bool opened() const { return reader_ != nullptr; }
    // Goes on from a token's first byte, number tokens coming before it.
    void seek(std::uint64_t offset, std::uint64_t number);
    bool next(Token* token);
    bool failed() const { return failed_; }
    bool endsWithSeparator() const { return endsWithSeparator_; }
    const struct stat& file() const { return file_; }  // as opened
    int descriptor() const;

private:
    std::unique_ptr<IndexReader> reader_;
    struct stat file_ {};
    std::uint64_t number_ = 0;
    bool failed_ = false;
    bool endsWithSeparator_ = true;
};

// Whether the index lists the ISBNs of an import's group, kept between the
// groups of one import. While the index holds no more names than a pass, they
// are all kept, and an index that only grew (the appends of this and other
// programs) is read from where the last read ended; beyond that only the
// group's own names are looked for, with a read of the whole index for each
// group (and of what was appended, for the same names under the lock).
class ListedLookup {
public:
    explicit ListedLookup(std::size_t maxNames = listedNamesPerPass());
    // Makes lists() true of the wanted names the index lists now.
    void refresh(const std::vector<std::string>& wanted);
    bool lists(const std::string& isbn) const;
    // A name this process has just listed.
    void add(const std::string& isbn);
    // After this process's appends under the shop lock, the index holds what the
    // lookup says: the next refresh need not read it again.
    void remember();
    // After an append whose outcome is not known: the next refresh reads it all.
    void forget() { known_ = false; }

private:
    void read(const std::vector<std::string>& wanted, bool fromEnd);
    void note(const struct stat& st);
    bool covers(const std::vector<std::string>& wanted) const;

    NameTable names_;
    bool whole_ = true;                      // names_ holds every listed name (with extra_)
    std::unordered_set<std::string> extra_;  // added past a full table, until a read
    std::unordered_set<std::string> asked_;  // not whole: the names looked for
    std::unordered_set<std::string> found_;  // not whole: those of them listed
    bool known_ = false;
    bool overBudget_ = false;  // the last whole read found more names than a pass holds
    dev_t device_ = 0;
    ino_t inode_ = 0;
    off_t size_ = 0;  // bytes read
    timespec modified_{};
    std::string tail_;  // the last bytes read, to tell an append from a rewrite
};

}  // namespace shopfile

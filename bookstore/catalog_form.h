// The catalog's file form and what its searches and its check share: the entry
// line and its proof, the checksum, the checks of a file opened as a catalog, its
// lines read a block at a time, and the statx and read of a book. Internal to the
// bookstore library.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalog.h"
#include "listed.h"
#include "shopfile.h"
#include "tokens.h"

namespace catalogform {

constexpr std::string_view kHeader = "tavora-catalog 1\n";

// A line is at most about 290 bytes; a file far larger than the index's books
// could fill is no catalog, and is not read.
constexpr size_t kMaxLineBytes = 320;

// The catalog is read, and written, a block at a time.
constexpr size_t kBlockBytes = 64 * 1024;

// Book files this process opened for the catalog's searches, for tests and the
// benchmark.
extern std::atomic<size_t> bookReads;

// The margin, changed only by tests.
extern std::atomic<long long> marginNanos;

// What proves an entry: the book file as the disk describes it.
struct Identity {
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds since the epoch
    std::int64_t changed = 0;
    int error = 0;       // why statx failed
    bool known = false;  // statx or fstat succeeded
    bool book = false;   // a regular file with one name, as the store reads
};

bool operator==(const Identity& a, const Identity& b);

// Asked of the file system itself: a FUSE client's cached attributes (GlusterFS
// keeps them a second) would hide another machine's change.
Identity identityOf(const char* name);

std::int64_t nowNanos();

// Runs work(i) for i in [0, count) on a few threads, so that the waits of a
// network disk overlap; no thread outlives the call. The threads take no signal.
void forEachAtOnce(size_t count, const std::function<void(size_t)>& work);

// As forEachAtOnce, first(i) for every i while the calling thread runs beside;
// then, both done, then(i) for every i on the same threads.
void forEachAtOnceBeside(size_t count, const std::function<void(size_t)>& first,
                         const std::function<void()>& beside,
                         const std::function<void(size_t)>& then);

struct Entry {
    std::string_view isbn;
    Identity id;
    std::string_view name, author, publisher;
    bool whole = true;
};

inline std::string_view isbnOf(std::string_view line) { return line.substr(0, line.find('\t')); }

bool parseEntry(std::string_view line, Entry* entry);

// Appends an entry's line, its line end included.
void appendEntry(std::string& out, std::string_view isbn, const Identity& id, std::string_view name,
                 std::string_view author, std::string_view publisher, bool whole);

// The last line, "end COUNT CHECKSUM\n", of a catalog of `count` entry lines whose
// bytes before it have this checksum.
std::string lastLine(size_t count, std::uint64_t sum);

// A hash of the bytes eight at a time, enough to tell a file cut or changed, taken
// of the bytes whole or in pieces of any length: a word cut by a piece's end is
// taken once the next piece completes it.
class Checksum {
public:
    explicit Checksum(size_t total) : h_(0x9E3779B97F4A7C15ULL ^ total) {}
    void add(std::string_view bytes) {
        size_t i = 0;
        if (held_ > 0) {
            i = std::min(bytes.size(), 8 - held_);
            std::memcpy(pending_ + held_, bytes.data(), i);
            held_ += i;
            if (held_ < 8) return;
            word(pending_);
            held_ = 0;
        }
        for (; i + 8 <= bytes.size(); i += 8) word(bytes.data() + i);
        held_ = bytes.size() - i;
        std::memcpy(pending_, bytes.data() + i, held_);
    }
    // The bytes after the last whole word are taken one at a time.
    std::uint64_t value() const {
        std::uint64_t h = h_;
        for (size_t i = 0; i < held_; ++i)
            h = (h ^ static_cast<unsigned char>(pending_[i])) * 0x100000001B3ULL;
        return h ^ (h >> 32);
    }

private:
    void word(const char* bytes) {
        std::uint64_t w;
        std::memcpy(&w, bytes, 8);
        h_ = (h_ ^ w) * 0x100000001B3ULL;
        h_ ^= h_ >> 29;
    }
    std::uint64_t h_;
    char pending_[8] = {};
    size_t held_ = 0;
};

std::uint64_t checksum(std::string_view bytes);

enum class Loaded { read, missing, directory, unusable };

// The catalog opened once: every pass reads this same file, whatever replaces it
// meanwhile (a replacement is a new file renamed over it). Its header and last line
// hold; the bytes between are checked by a whole read (verify), or by the first
// read of its lines.
struct CatalogFile {
    shopfile::Descriptor file;
    off_t bodyStart = 0, bodyEnd = 0;  // the entries' lines
    size_t entries = 0;                // as its last line says
    std::uint64_t sum = 0;             // its last line's checksum
};

// Opens the catalog and checks its header and last line, and with verify every
// byte between against them. `listed`, the names the index lists, bound the size
// it can have. Anything else (a link, a FIFO, a second hard link, a file cut short
// or written over) is unusable, in which case *why says what.
Loaded openCatalogFile(CatalogFile* catalog, size_t listed, std::string* why, bool verify);

// The entries' lines of an opened catalog, a block at a time: each line's offset
// and length, and no more of it than an entry's line can hold. With a checksum
// given, every byte read is added to it.
class LineReader {
public:
    LineReader(int fd, off_t from, off_t to, Checksum* sum = nullptr);
    bool next(off_t* offset, size_t* length, std::string_view* start);
    bool failed() const { return failed_; }
    size_t count() const { return count_; }  // lines given

private:
    static const char* find(const char* from, size_t bytes) {
        return static_cast<const char*>(std::memchr(from, '\n', bytes));
    }
    bool fill();

    int fd_;
    off_t at_, to_;  // the file's offset of the block's first byte; the end
    Checksum* sum_;
    std::unique_ptr<char[]> block_;
    size_t pos_ = 0, len_ = 0, count_ = 0;
    char long_[kMaxLineBytes];
    bool failed_ = false;
};

// Where a pass's names have their catalog lines, found in one read of the lines:
// for each name (by its place in names, which hold the pass's names in index
// order, the first at place `first` of the whole index) the line at its own place
// in index order where that is the name's (where the catalog, written in that
// order, has it), else its first. kept, where given, gets each line that becomes
// a name's, while it is at hand, when it is no longer than an entry's. Returns how
// many lines are of the pass's names.
struct FoundLine {
    off_t offset = 0;
    size_t length = 0;
    bool found = false;
    bool atPlace = false;
};
struct PassNames {
    static constexpr size_t npos = static_cast<size_t>(-1);
    size_t count;
    std::function<bool(size_t place, std::string_view isbn)> isAt;  // the name at place is isbn
    std::function<size_t(const char* name, size_t length)> find;    // its place, or npos
};
size_t findPassLines(LineReader& lines, const PassNames& names, size_t first,
                     std::vector<FoundLine>* found,
                     const std::function<void(size_t place, std::string_view line)>& kept = {});

// A book the search or the check read itself.
struct ReadBook {
    BookRecord record{};
    shopfile::RecordTokens tokens;
    // The file as statx found it before the read: a write after that changes the
    // change time, so an entry made from this read is never trusted for what came
    // later; and it is the call a later search compares with.
    Identity id;
};

// Reads a book as the walk's readers do (no create, no lock). False, with *state
// saying why, when it can't be read.
bool readBook(const char* isbn, ReadBook* book, FileState* state);

std::string_view fieldView(const BookRecord& record, BookField field);
std::string_view fieldView(const Entry& entry, BookField field);

}  // namespace catalogform

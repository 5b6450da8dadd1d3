// The search catalog: its file form, the pass that tells which entries still hold
// (one statx a book, many at once) and reads the books they don't, the search
// screen's exact search over it, the shop tool's list of books, and the check.
#include "catalog.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "bookfile.h"
#include "index.h"
#include "listed.h"
#include "readahead.h"
#include "shareddisk.h"
#include "shopfile.h"
#include "tempfile.h"
#include "tokens.h"
#include "walk.h"

using namespace shopfile;

namespace {

constexpr std::string_view kHeader = "tavora-catalog 1\n";

// A line is at most about 290 bytes; a file far larger than the index's books
// could fill is no catalog, and is not read.
constexpr size_t kMaxLineBytes = 320;

// The catalog is written again once a search has read this many books it did not
// vouch for (or a sixty-fourth of the shop, in a small one): until then each
// search reads those few, and a sale is never followed by a rewrite of the whole
// file.
constexpr size_t kRewriteAfter = 32;

// Book files this process opened for the catalog's searches, for tests and the
// benchmark.
std::atomic<size_t> bookReads{0};

// The margin, changed only by tests.
std::atomic<long long> marginNanos{
    std::chrono::duration_cast<std::chrono::nanoseconds>(kCatalogMargin).count()};

// What proves an entry: the book file as the disk describes it.
struct Identity {
    bool known = false;  // statx or fstat succeeded
    bool book = false;   // a regular file with one name, as the store reads
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds since the epoch
    std::int64_t changed = 0;
    int error = 0;  // why statx failed
};

bool operator==(const Identity& a, const Identity& b) {
    return a.book && b.book && a.inode == b.inode && a.size == b.size && a.modified == b.modified &&
           a.changed == b.changed;
}

std::int64_t nanos(std::int64_t seconds, long nanoseconds) {
    return seconds * 1000000000LL + nanoseconds;
}

// Asked of the file system itself: a FUSE client's cached attributes (GlusterFS
// keeps them a second) would hide another machine's change.
Identity identityOf(const char* name) {
    Identity id;
    struct statx st;
    if (!statNameAtSource(name, &st)) {
        id.error = errno;
        return id;
    }
    id.known = true;
    id.book = S_ISREG(st.stx_mode) && st.stx_nlink == 1;
    id.inode = st.stx_ino;
    id.size = static_cast<std::int64_t>(st.stx_size);
    id.modified = nanos(st.stx_mtime.tv_sec, static_cast<long>(st.stx_mtime.tv_nsec));
    id.changed = nanos(st.stx_ctime.tv_sec, static_cast<long>(st.stx_ctime.tv_nsec));
    return id;
}

std::int64_t nowNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// ---------------------------------------------------------------- many at once

// Runs work(i) for i in [0, count) on a few threads, so that the waits of a
// network disk overlap; no thread outlives the call. The threads take no signal.
void forEachAtOnce(size_t count, const std::function<void(size_t)>& work) {
    constexpr size_t kChunk = 64;
    std::atomic<size_t> next{0};
    auto loop = [&] {
        for (;;) {
            const size_t first = next.fetch_add(kChunk);
            if (first >= count) return;
            for (size_t i = first; i < std::min(count, first + kChunk); ++i) work(i);
        }
    };
    const size_t wanted = std::min<size_t>(ReadAhead::poolSize(), (count + kChunk - 1) / kChunk);
    std::vector<std::thread> threads;
    if (wanted > 1) {
        sigset_t all, old;
        ::sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &old);
        try {
            for (size_t t = 1; t < wanted; ++t) threads.emplace_back(loop);
        } catch (const std::system_error&) {
            // Fewer threads: the calling thread takes what they would have.
        }
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    loop();
    for (std::thread& thread : threads) thread.join();
}

// ---------------------------------------------------------------- the file

struct Entry {
    std::string_view isbn;
    Identity id;
    std::string_view name, author, publisher;
    bool whole = true;
};

// The catalog as read: its entry lines, each parsed only where a book needs it.
struct Catalog {
    std::unique_ptr<char[]> bytes;        // the file; the lines point into it
    std::vector<std::string_view> lines;  // every entry's line, without its line end
    std::unordered_map<std::string_view, size_t> byIsbn;  // made when first needed

    static std::string_view isbnOf(std::string_view line) {
        return line.substr(0, line.find('\t'));
    }

    // The line of the ISBN that the index lists at `position`, or "": the catalog
    // is written in index order, so it is most often found there.
    std::string_view find(std::string_view isbn, size_t position) {
        if (position < lines.size() && isbnOf(lines[position]) == isbn) return lines[position];
        if (byIsbn.empty())
            for (size_t i = 0; i < lines.size(); ++i) byIsbn.emplace(isbnOf(lines[i]), i);
        auto it = byIsbn.find(isbn);
        return it == byIsbn.end() ? std::string_view() : lines[it->second];
    }
};

// A hash of the bytes eight at a time, enough to tell a file cut or changed, taken
// of the bytes whole or a block at a time.
class Checksum {
public:
    explicit Checksum(size_t total) : h_(0x9E3779B97F4A7C15ULL ^ total) {}
    // Every block but the last a multiple of eight bytes long.
    void add(std::string_view bytes) {
        size_t i = 0;
        for (; i + 8 <= bytes.size(); i += 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i, 8);
            h_ = (h_ ^ word) * 0x100000001B3ULL;
            h_ ^= h_ >> 29;
        }
        for (; i < bytes.size(); ++i)
            h_ = (h_ ^ static_cast<unsigned char>(bytes[i])) * 0x100000001B3ULL;
    }
    std::uint64_t value() const { return h_ ^ (h_ >> 32); }

private:
    std::uint64_t h_;
};

std::uint64_t checksum(std::string_view bytes) {
    Checksum sum(bytes.size());
    sum.add(bytes);
    return sum.value();
}

// A decimal of up to 20 digits that fits 64 bits: inode numbers use all of them
// (GlusterFS makes them from a file's 128-bit id).
bool parseNumber(std::string_view text, std::uint64_t* value) {
    if (text.empty() || text.size() > 20) return false;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (v > (UINT64_MAX - digit) / 10) return false;
        v = v * 10 + digit;
    }
    *value = v;
    return true;
}

// Splits off the text up to the next tab (or the end of the line).
std::string_view nextCell(std::string_view& line) {
    const size_t tab = line.find('\t');
    std::string_view cell = line.substr(0, tab);
    line = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
    return cell;
}

bool parseEntry(std::string_view line, Entry* entry) {
    std::uint64_t numbers[4];
    entry->isbn = nextCell(line);
    for (std::uint64_t& number : numbers)
        if (!parseNumber(nextCell(line), &number)) return false;
    entry->name = nextCell(line);
    entry->author = nextCell(line);
    entry->publisher = nextCell(line);
    const std::string_view whole = nextCell(line);
    if (!line.empty() || (whole != "w" && whole != "c")) return false;
    entry->whole = whole == "w";
    // The checksum has told a damaged file; an entry's ISBN is only ever looked up
    // by a listed name, so the lengths are all that must hold here.
    if (entry->isbn.empty() || entry->isbn.size() > kMaxToken || entry->name.size() > kMaxToken ||
        entry->author.size() > kMaxToken || entry->publisher.size() > kMaxToken)
        return false;
    entry->id.known = entry->id.book = true;
    entry->id.inode = numbers[0];
    entry->id.size = static_cast<std::int64_t>(numbers[1]);
    entry->id.modified = static_cast<std::int64_t>(numbers[2]);
    entry->id.changed = static_cast<std::int64_t>(numbers[3]);
    return true;
}

enum class Loaded { read, missing, directory, unusable };

// Reads and checks the whole file: its form's header, every entry, and the last
// line's count and checksum. Anything else (a link, a FIFO, a second hard link,
// a file cut short or written over) is unusable, in which case *why says what.
// Opens the catalog for reading, and checks that listed names could make a file
// of its size. False, with what it returned, when it can't be read as one.
bool openCatalog(Descriptor* file, struct stat* st, size_t listed, Loaded* loaded,
                 std::string* why) {
    *file = Descriptor(openShopFile(kCatalogName, O_RDONLY, false, nullptr, st));
    if (!file->valid()) {
        if (errno == ENOENT) {
            *loaded = Loaded::missing;
            return false;
        }
        *loaded = Loaded::unusable;
        struct stat here;
        if (statName(kCatalogName, &here) && S_ISDIR(here.st_mode)) {
            *why = "a directory, not a file";
            *loaded = Loaded::directory;
            return false;
        }
        *why = errno == ELOOP    ? "a symbolic link, not a file"
               : errno == EINVAL ? "not a regular file"
               : errno == EMLINK ? "a file with a second name"
                                 : std::strerror(errno);
        return false;
    }
    if (static_cast<size_t>(st->st_size) > kHeader.size() + 64 + listed * kMaxLineBytes) {
        *why = "larger than the listed books could make it";
        *loaded = Loaded::unusable;
        return false;
    }
    return true;
}

// Whether the file's first bytes are the header of this form; else *why says what
// they are.
bool headerHolds(std::string_view start, std::string* why) {
    if (start.substr(0, kHeader.size()) == kHeader) return true;
    *why = start.rfind("tavora-catalog ", 0) == 0 ? "written in another form" : "not a catalog";
    return false;
}

// The last line, "end COUNT CHECKSUM": the count of entries, and the checksum of
// everything before it.
bool parseLastLine(std::string_view last, size_t* count, std::uint64_t* sum) {
    unsigned long long n = 0, s = 0;
    char tail = 0;
    const std::string line(last);
    if (std::sscanf(line.c_str(), "end %llu %llx%c", &n, &s, &tail) != 2) return false;
    *count = static_cast<size_t>(n);
    *sum = s;
    return true;
}

Loaded loadCatalog(Catalog* catalog, size_t listed, std::string* why) {
    catalog->bytes.reset();
    catalog->lines.clear();
    catalog->byIsbn.clear();
    struct stat st;
    Descriptor file;
    Loaded loaded = Loaded::read;
    if (!openCatalog(&file, &st, listed, &loaded, why)) return loaded;
    // Room for one byte more than the file holds, to tell a file that grew.
    const size_t room = static_cast<size_t>(st.st_size) + 1;
    catalog->bytes.reset(new char[room]);
    char* bytes = catalog->bytes.get();
    size_t got = 0;
    for (;;) {
        const ssize_t n = readSome(file.get(), bytes + got, room - got);
        if (n < 0) {
            *why = std::strerror(errno);
            return Loaded::unusable;
        }
        if (n == 0 || (got += static_cast<size_t>(n)) == room) break;
    }
    if (got == room) {
        *why = "grew while it was read";
        return Loaded::unusable;
    }

    const std::string_view all(bytes, got);
    if (!headerHolds(all, why)) return Loaded::unusable;
    if (all.empty() || all.back() != '\n') {
        *why = "cut short";
        return Loaded::unusable;
    }
    const size_t lastStart = all.rfind('\n', all.size() - 2) + 1;
    size_t count = 0;
    std::uint64_t sum = 0;
    if (lastStart < kHeader.size() ||
        !parseLastLine(all.substr(lastStart, all.size() - 1 - lastStart), &count, &sum)) {
        *why = "cut short";
        return Loaded::unusable;
    }
    if (checksum(all.substr(0, lastStart)) != sum) {
        *why = "damaged (its checksum does not match)";
        return Loaded::unusable;
    }
    // Entries are parsed where a search needs them; one that can't be is not
    // trusted, and its book is read.
    std::string_view body = all.substr(kHeader.size(), lastStart - kHeader.size());
    catalog->lines.reserve(count);
    while (!body.empty()) {
        const size_t end = body.find('\n');
        catalog->lines.push_back(body.substr(0, end));
        body.remove_prefix(end + 1);
    }
    if (catalog->lines.size() != count) {
        *why = "damaged (its count does not match)";
        catalog->lines.clear();
        return Loaded::unusable;
    }
    return Loaded::read;
}

// ---------------------------------------------------------------- the pass

// A book the pass read itself.
struct ReadBook {
    BookRecord record{};
    RecordTokens tokens;
    // The file as statx found it before the read: a write after that changes the
    // change time, so an entry made from this read is never trusted for what came
    // later; and it is the call a later search compares with.
    Identity id;
};

// One listed book in the pass.
struct Book {
    std::string_view isbn;
    std::string_view entry;    // the catalog's line, when it vouches for the book
    ReadBook* read = nullptr;  // the pass read the book itself
    FileState state = FileState::ok;
    bool matches = false;  // the field searched for equals the key
};

// Reads a book as the walk's readers do (no create, no lock). False, with *state
// saying why, when it can't be read.
bool readBook(const std::string& isbn, ReadBook* book, FileState* state) {
    ++bookReads;
    struct stat opened;
    Descriptor file(openShopFile(isbn.c_str(), O_RDONLY, false, nullptr, &opened));
    if (!file.valid()) {
        *state = fileStateOf(errno);
        return false;
    }
    if (!readRecordTokens(file.get(), &book->record, &book->tokens, true, opened.st_size)) {
        *state = FileState::unreadable;
        return false;
    }
    return true;
}

// The listed books and what the catalog and the disk say of each.
struct Pass {
    std::vector<Book> books;
    std::vector<ReadBook> reads;  // the books the catalog did not vouch for
};

std::string_view fieldView(const BookRecord& record, BookField field) {
    return bookField(record, field);
}

std::string_view fieldView(const Entry& entry, BookField field) {
    switch (field) {
        case BookField::name: return entry.name;
        case BookField::author: return entry.author;
        case BookField::publisher: return entry.publisher;
        default: return {};
    }
}

// What is looked for: a field equal to a key (none: nothing is compared).
struct Wanted {
    const BookField* field = nullptr;
    std::string_view key;
};

// Every listed book statx'd, and every one the catalog does not vouch for read,
// both many at once, each compared with what is wanted where it is.
void passOver(const std::vector<std::string_view>& listed, Catalog* catalog, Pass* pass,
              const Wanted& wanted = {}) {
    std::vector<Book>& books = pass->books;
    books.resize(listed.size());
    // The map is made, where needed, before the threads share the catalog.
    for (size_t i = 0; i < listed.size(); ++i) {
        books[i].isbn = listed[i];
        if (!catalog->lines.empty()) books[i].entry = catalog->find(listed[i], i);
    }
    // A CephFS client that holds none of the books (just brought up, or having let
    // them go) asks the metadata server once a book for its statx; one listing
    // first brings them all in a few replies, and costs little once they are held.
    if (!books.empty() && listingBringsAttributes(".")) readListingThrough(".");
    std::vector<Identity> seen(books.size());
    forEachAtOnce(books.size(), [&](size_t i) {
        Book& book = books[i];
        char name[kFieldSize];
        std::memcpy(name, book.isbn.data(), book.isbn.size());
        name[book.isbn.size()] = '\0';
        const Identity now = identityOf(name);
        seen[i] = now;
        Entry entry;
        if (book.entry.empty() || !parseEntry(book.entry, &entry) || !(entry.id == now)) {
            book.entry = {};
            return;
        }
        book.matches = wanted.field && fieldView(entry, *wanted.field) == wanted.key;
    });
    std::vector<size_t> unsure;
    for (size_t i = 0; i < books.size(); ++i) {
        if (!seen[i].known && seen[i].error == ENOENT)
            books[i].state = FileState::missing;
        else if (books[i].entry.empty())
            unsure.push_back(i);
    }
    pass->reads.resize(unsure.size());
    forEachAtOnce(unsure.size(), [&](size_t n) {
        Book& book = books[unsure[n]];
        ReadBook& read = pass->reads[n];
        read.id = seen[unsure[n]];
        if (!readBook(std::string(book.isbn), &read, &book.state)) return;
        book.read = &read;
        book.matches = wanted.field && fieldView(read.record, *wanted.field) == wanted.key;
    });
}

void appendNumber(std::string& out, std::uint64_t value) {
    char digits[24];
    const int n =
        std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
    out.append(digits, static_cast<size_t>(n));
}

void appendEntry(std::string& out, std::string_view isbn, const Identity& id, std::string_view name,
                 std::string_view author, std::string_view publisher, bool whole) {
    out += isbn;
    for (std::int64_t number :
         {static_cast<std::int64_t>(id.inode), id.size, id.modified, id.changed}) {
        out += '\t';
        appendNumber(out, static_cast<std::uint64_t>(number));
    }
    for (std::string_view field : {name, author, publisher}) {
        out += '\t';
        out += field;
    }
    out += whole ? "\tw\n" : "\tc\n";
}

// Ends a catalog of the header and `count` entry lines with its last line.
void seal(std::string* bytes, size_t count) {
    char last[64];
    std::snprintf(last, sizeof last, "end %zu %llx\n", count,
                  static_cast<unsigned long long>(checksum(*bytes)));
    *bytes += last;
}

// Replaces the catalog whole: a new file of a name of its own, renamed over the
// old one, so that two searches writing at once leave one whole catalog or the
// other, and a reader sees the old or the new. Not synced: a catalog a crash cut
// short fails its checksum and is made again.
bool replaceCatalog(const std::string& bytes) {
    std::random_device random;
    char temp[64];
    std::snprintf(temp, sizeof temp, "%s.%08x.tmp", kCatalogName, random());
    Temporary made;
    return writeTemporary(&made, temp, bytes.data(), bytes.size(), nullptr, false) &&
           commitTemporary(made, kCatalogName);
}

// Whether a book read by the pass may be entered: a regular file of one name,
// changed before `recent`.
bool settled(const ReadBook& read, std::int64_t recent) {
    return read.id.book && read.id.changed < recent && read.id.modified < recent;
}

// Writes the catalog from the pass: an entry for every book vouched for or read,
// except those changed within the margin of the pass's start.
bool writeCatalog(const std::vector<Book>& books, std::int64_t passStart, size_t* entries) {
    const std::int64_t recent = passStart - marginNanos.load();
    std::string out(kHeader);
    out.reserve(kHeader.size() + books.size() * 96);
    size_t count = 0;
    for (const Book& book : books) {
        if (!book.entry.empty()) {
            out += book.entry;
            out += '\n';
        } else if (book.read && settled(*book.read, recent)) {
            const BookRecord& r = book.read->record;
            appendEntry(out, book.isbn, book.read->id, r.name, r.author, r.publisher,
                        book.read->tokens.whole);
        } else {
            continue;
        }
        ++count;
    }
    seal(&out, count);
    if (entries) *entries = count;
    return replaceCatalog(out);
}

// Whether the pass read enough that the catalog should be written again: the
// books it would now enter, and the entries of books no longer listed.
bool worthWriting(const std::vector<Book>& books, const Catalog& catalog, std::int64_t passStart) {
    const std::int64_t recent = passStart - marginNanos.load();
    size_t vouched = 0, fresh = 0;
    for (const Book& book : books) {
        if (!book.entry.empty()) ++vouched;
        if (book.entry.empty() && book.read && settled(*book.read, recent)) ++fresh;
    }
    const size_t dropped = catalog.lines.size() - std::min(catalog.lines.size(), vouched);
    const size_t changes = fresh + dropped;
    return changes >= kRewriteAfter || (changes > 0 && changes * 64 >= books.size());
}

// The index's entries that can name a book, in order, each once.
struct Listed {
    std::string text;  // the entries, each followed by a zero byte
    std::vector<std::string_view> isbns;
};

// Reads the index's entries that can name a book; with create the index is made
// when missing, as the walk makes it.
bool readListed(bool create, Listed* listed) {
    listed->text.clear();
    listed->isbns.clear();
    IndexReader* reader = nullptr;
    if (create) {
        reader = openIndex();
    } else {
        reader = openIndexFile(false);
        if (reader == nullptr && errno == ENOENT) return true;
    }
    if (reader == nullptr) return false;
    std::vector<size_t> starts;
    char entry[kFieldSize];
    while (size_t length = readToken(reader->source, entry)) {
        if (length > kMaxToken || !isValidBookName(entry)) continue;
        starts.push_back(listed->text.size());
        listed->text.append(entry, length + 1);
    }
    const bool ok = !reader->source.failed;
    closeIndex(reader);
    listed->isbns.reserve(starts.size());
    for (size_t start : starts) listed->isbns.emplace_back(&listed->text[start]);
    return ok;
}

// Drops the later listings of an ISBN. A catalog lists each book once, in index
// order, so where it lists the same ISBNs the index holds none twice.
void keepFirstListings(Listed* listed, const Catalog& catalog) {
    std::vector<std::string_view>& isbns = listed->isbns;
    if (catalog.lines.size() == isbns.size()) {
        size_t i = 0;
        while (i < isbns.size() && isbns[i] == Catalog::isbnOf(catalog.lines[i])) ++i;
        if (i == isbns.size()) return;
    }
    std::unordered_set<std::string_view> seen(isbns.size());
    isbns.erase(std::remove_if(isbns.begin(), isbns.end(),
                               [&](std::string_view isbn) { return !seen.insert(isbn).second; }),
                isbns.end());
}

// Where the catalog can't be written (a directory of its name), a search does not
// keep trying to make it.
bool canWrite(Loaded loaded) { return loaded != Loaded::directory; }

// The listed books, the catalog and the pass over them.
struct Search {
    std::int64_t start = nowNanos();
    Listed listed;
    Catalog catalog;
    Loaded loaded = Loaded::missing;
    std::string why;
    Pass pass;

    bool prepare(bool createIndex) {
        if (!readListed(createIndex, &listed)) return false;
        loaded = loadCatalog(&catalog, listed.isbns.size(), &why);
        keepFirstListings(&listed, catalog);
        return true;
    }
    void run(const Wanted& wanted = {}) { passOver(listed.isbns, &catalog, &pass, wanted); }
    // Writes the catalog again where it was missing or unusable, or where the
    // pass read enough books to make that worth it.
    void keepFresh(size_t* entries = nullptr) {
        if (loaded == Loaded::read ? worthWriting(pass.books, catalog, start) : canWrite(loaded))
            writeCatalog(pass.books, start, entries);
    }
};

// ---------------------------------------------------------------- the check's reads

// The check compares the books in passes of at most this many names, for each of
// which it keeps where its names' catalog lines are (16 bytes a name) beside two
// tables of the names: about 20 MiB at most, however long the index.
constexpr size_t kCheckPassNames = size_t{1} << 18;

// Disagreements kept until the counts they follow are known; past this many the
// books are compared again to give them.
constexpr size_t kKeptDisagreements = 4096;

// The check reads the catalog a block at a time.
constexpr size_t kBlockBytes = 64 * 1024;

// The catalog opened once for the check: every pass reads this same file, whatever
// replaces it meanwhile (a replacement is a new file renamed over it).
struct CatalogFile {
    Descriptor file;
    off_t bodyStart = 0, bodyEnd = 0;  // the entries' lines
    size_t entries = 0;
};

// Checks the catalog as loadCatalog does, holding a block of it at a time.
Loaded openCatalogFile(CatalogFile* catalog, size_t listed, std::string* why) {
    struct stat st;
    Loaded loaded = Loaded::read;
    if (!openCatalog(&catalog->file, &st, listed, &loaded, why)) return loaded;
    const int fd = catalog->file.get();
    const auto size = static_cast<size_t>(st.st_size);
    auto failed = [why](const char* what) {
        *why = errno != 0 ? std::strerror(errno) : what;
        return Loaded::unusable;
    };
    auto readOrFail = [fd](char* into, size_t bytes, size_t at) {
        errno = 0;
        return readAt(fd, into, bytes, static_cast<off_t>(at));
    };
    char more;
    errno = 0;
    if (::pread(fd, &more, 1, st.st_size) > 0) return failed("grew while it was read");
    char start[kHeader.size()];
    const size_t startBytes = std::min(size, sizeof start);
    if (!readOrFail(start, startBytes, 0)) return failed("cut short");
    if (!headerHolds(std::string_view(start, startBytes), why)) return Loaded::unusable;

    // No line that parses as the last is longer than an entry's, so its start is
    // looked for no further back.
    char tail[kMaxLineBytes + 2];
    const size_t tailBytes = std::min(size, sizeof tail);
    if (!readOrFail(tail, tailBytes, size - tailBytes)) return failed("cut short");
    const std::string_view end(tail, tailBytes);
    const size_t newline = tailBytes >= 2 ? end.rfind('\n', tailBytes - 2) : std::string_view::npos;
    errno = 0;
    if (end.empty() || end.back() != '\n' || newline == std::string_view::npos)
        return failed("cut short");
    const size_t lastStart = size - tailBytes + newline + 1;
    size_t count = 0;
    std::uint64_t sum = 0;
    if (lastStart < kHeader.size() ||
        !parseLastLine(end.substr(newline + 1, tailBytes - newline - 2), &count, &sum))
        return failed("cut short");

    // Blocks of a multiple of eight bytes, as the checksum takes them; the header
    // holds the one line end that is no entry's.
    Checksum checked(lastStart);
    size_t lineEnds = 0;
    std::unique_ptr<char[]> block(new char[kBlockBytes]);
    for (size_t at = 0; at < lastStart;) {
        const size_t n = std::min(kBlockBytes, lastStart - at);
        if (!readOrFail(block.get(), n, at)) return failed("cut short");
        const std::string_view bytes(block.get(), n);
        checked.add(bytes);
        lineEnds += static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
        at += n;
    }
    if (checked.value() != sum) {
        *why = "damaged (its checksum does not match)";
        return Loaded::unusable;
    }
    if (lineEnds - 1 != count) {
        *why = "damaged (its count does not match)";
        return Loaded::unusable;
    }
    catalog->bodyStart = static_cast<off_t>(kHeader.size());
    catalog->bodyEnd = static_cast<off_t>(lastStart);
    catalog->entries = count;
    return Loaded::read;
}

// The entries' lines of a checked catalog, a block at a time: each line's offset
// and length, and no more of it than an entry's line can hold.
class LineReader {
public:
    LineReader(int fd, off_t from, off_t to)
        : fd_(fd), at_(from), to_(to), block_(new char[kBlockBytes]) {}

    bool next(off_t* offset, size_t* length, std::string_view* start) {
        for (size_t scanned = 0;;) {
            const char* from = block_.get() + pos_;
            if (const char* end = find(from + scanned, len_ - pos_ - scanned)) {
                *offset = at_ + static_cast<off_t>(pos_);
                *length = static_cast<size_t>(end - from);
                *start = std::string_view(from, std::min(*length, kMaxLineBytes));
                pos_ += *length + 1;
                return true;
            }
            scanned = len_ - pos_;
            if (scanned >= kMaxLineBytes) break;
            if (!fill()) {
                // Lines end before the last line: bytes without one were changed.
                failed_ = failed_ || scanned > 0;
                return false;
            }
        }
        // A line longer than any entry's: its start kept, the rest passed over.
        *offset = at_ + static_cast<off_t>(pos_);
        std::memcpy(long_, block_.get() + pos_, kMaxLineBytes);
        *start = std::string_view(long_, kMaxLineBytes);
        *length = len_ - pos_;
        pos_ = len_;
        for (;;) {
            if (!fill()) {
                failed_ = true;
                return false;
            }
            if (const char* end = find(block_.get(), len_)) {
                pos_ = static_cast<size_t>(end - block_.get());
                *length += pos_;
                ++pos_;
                return true;
            }
            *length += len_;
            pos_ = len_;
        }
    }
    bool failed() const { return failed_; }

private:
    static const char* find(const char* from, size_t bytes) {
        return static_cast<const char*>(std::memchr(from, '\n', bytes));
    }
    // Moves what is left to the front and reads on; false at the end or when the
    // read failed.
    bool fill() {
        std::memmove(block_.get(), block_.get() + pos_, len_ - pos_);
        at_ += static_cast<off_t>(pos_);
        len_ -= pos_;
        pos_ = 0;
        const off_t next = at_ + static_cast<off_t>(len_);
        const size_t n = std::min(kBlockBytes - len_, static_cast<size_t>(to_ - next));
        if (n == 0) return false;
        if (!readAt(fd_, block_.get() + len_, n, next)) {
            failed_ = true;
            return false;
        }
        len_ += n;
        return true;
    }

    int fd_;
    off_t at_, to_;  // the file's offset of the block's first byte; the end
    std::unique_ptr<char[]> block_;
    size_t pos_ = 0, len_ = 0;
    char long_[kMaxLineBytes];
    bool failed_ = false;
};

// The books of the index's passes compared with the catalog: for each pass its
// names' lines found in one read of the catalog, then each book read and compared.
class Inspection {
public:
    Inspection(const CatalogFile& catalog, CatalogReport* report,
               std::function<void(const CatalogDisagreement&)> give)
        : catalog_(catalog),
          report_(report),
          give_(std::move(give)),
          names_(std::min(listedNamesPerPass(), kCheckPassNames)) {}

    void compare(const ListedPass& pass) {
        names_.clear();
        pass.forEach(
            [&](const char* isbn, std::uint64_t) { names_.findOrAdd(isbn, std::strlen(isbn)); });
        findLines();
        char line[kMaxLineBytes];
        size_t place = 0;
        pass.forEach([&](const char* isbn, std::uint64_t) {
            const Found& found = found_[place++];
            Entry parsed;
            const Entry* entry =
                found.found && found.length <= kMaxLineBytes &&
                        readAt(catalog_.file.get(), line, found.length, found.offset) &&
                        parseEntry(std::string_view(line, found.length), &parsed)
                    ? &parsed
                    : nullptr;
            compareBook(isbn, entry);
        });
        first_ += names_.size();
    }
    size_t matched() const { return matched_; }
    bool failed() const { return failed_; }

private:
    // A book's catalog line: the one at the book's own place in index order where
    // it is the book's (where the catalog, written in that order, has it), else the
    // first of the book's.
    struct Found {
        off_t offset = 0;
        size_t length = 0;
        bool found = false;
        bool atPlace = false;
    };

    void findLines() {
        found_.assign(names_.size(), Found{});
        LineReader lines(catalog_.file.get(), catalog_.bodyStart, catalog_.bodyEnd);
        off_t offset;
        size_t length;
        std::string_view start;
        for (size_t at = 0; lines.next(&offset, &length, &start); ++at) {
            const std::string_view isbn = Catalog::isbnOf(start);
            if (isbn.size() > static_cast<size_t>(kMaxToken) ||
                (isbn.size() == start.size() && length > start.size()) ||
                std::memchr(isbn.data(), '\0', isbn.size()) != nullptr)
                continue;
            char name[kFieldSize];
            std::memcpy(name, isbn.data(), isbn.size());
            name[isbn.size()] = '\0';
            const size_t place = names_.find(name, isbn.size());
            if (place == NameTable::npos) continue;
            ++matched_;
            Found& found = found_[place];
            const bool atPlace = at == first_ + place;
            if (found.atPlace || (found.found && !atPlace)) continue;
            found = {offset, length, true, atPlace};
        }
        failed_ = failed_ || lines.failed();
    }

    void compareBook(const char* isbn, const Entry* entry) {
        ++report_->listed;
        ReadBook book;
        FileState state;
        const bool read = readBook(isbn, &book, &state);
        if (!entry || !read || !(entry->id == identityOf(isbn))) ++report_->stale;
        if (!entry || !read) return;
        const struct {
            const char* name;
            std::string_view stored;
            BookField field;
        } fields[] = {{"name", entry->name, BookField::name},
                      {"author", entry->author, BookField::author},
                      {"publisher", entry->publisher, BookField::publisher}};
        for (const auto& f : fields) {
            if (f.stored == fieldView(book.record, f.field)) continue;
            ++report_->disagreements;
            give_({isbn, f.name, std::string(f.stored), bookField(book.record, f.field)});
        }
    }

    const CatalogFile& catalog_;
    CatalogReport* report_;
    std::function<void(const CatalogDisagreement&)> give_;
    NameTable names_;           // the pass's names, in its order
    std::vector<Found> found_;  // by place in names_
    size_t first_ = 0;          // the place in index order of the pass's first name
    size_t matched_ = 0;        // catalog lines of the passes' books
    bool failed_ = false;
};

}  // namespace

bool findBookInCatalog(BookField field, const char* key, char isbn[kFieldSize],
                       BookRecord* record) {
    const size_t keyLength = key == nullptr ? 0 : strnlen(key, kFieldSize);
    const bool keyCanMatch = keyLength > 0 && keyLength <= kMaxToken;
    Search search;
    if (!search.prepare(true)) return false;
    if (search.loaded != Loaded::read) {
        const bool found = findBookByField(field, key, isbn, record);
        if (canWrite(search.loaded)) rebuildCatalog();
        return found;
    }
    search.run(keyCanMatch ? Wanted{&field, std::string_view(key, keyLength)} : Wanted{});
    const Book* match = nullptr;
    BookRecord candidate;
    for (const Book& book : search.pass.books) {
        if (!book.entry.empty() || book.read) {
            // What the catalog or the pass's read says decides; a book the
            // catalog matches is read to be shown, as it is now.
            if (!book.matches) continue;
            if (book.read) {
                candidate = book.read->record;
                match = &book;
                break;
            }
        }
        // The walk's own step: read now, created empty when missing.
        ++bookReads;
        if (readBookRecord(book.isbn.data(), &candidate, true) && keyCanMatch &&
            std::strcmp(bookField(candidate, field), key) == 0) {
            match = &book;
            break;
        }
    }
    if (match) {
        std::snprintf(isbn, kFieldSize, "%s", match->isbn.data());
        *record = candidate;
    }
    search.keepFresh();
    return match != nullptr;
}

bool listCatalogBooks(std::vector<CatalogBook>* out) {
    out->clear();
    Search search;
    if (!search.prepare(false)) return false;
    search.run();
    out->reserve(search.pass.books.size());
    for (const Book& book : search.pass.books) {
        CatalogBook shown{std::string(book.isbn), BookRecord{}, book.state, true};
        Entry entry;
        if (!book.entry.empty() && parseEntry(book.entry, &entry)) {
            for (BookField field : {BookField::name, BookField::author, BookField::publisher}) {
                const std::string_view text = fieldView(entry, field);
                std::memcpy(bookField(shown.fields, field), text.data(), text.size());
            }
            shown.state = FileState::ok;
            shown.whole = entry.whole;
        } else if (book.read) {
            shown.fields = book.read->record;
            shown.fields.price[0] = shown.fields.quantity[0] = '\0';
            shown.whole = book.read->tokens.whole;
        }
        out->push_back(shown);
    }
    search.keepFresh();
    return true;
}

bool rebuildCatalog(size_t* entries) {
    if (entries) *entries = 0;
    Search search;
    if (!search.prepare(false)) return false;
    search.catalog = Catalog{};
    search.run();
    return writeCatalog(search.pass.books, search.start, entries);
}

CatalogReport inspectCatalog(const std::function<void(const CatalogReport& report)>& told,
                             const std::function<void(const CatalogDisagreement&)>& disagreement) {
    CatalogReport report;
    auto tell = [&](CatalogReport::State state) {
        report.state = state;
        if (told) told(report);
        return report;
    };
    // With no catalog there is nothing to compare, and no reason to read the index.
    struct stat st;
    if (!statName(kCatalogName, &st) && errno == ENOENT) return tell(CatalogReport::State::missing);

    ListedWalk index(std::min(listedNamesPerPass(), kCheckPassNames));
    index.open();
    // The catalog is opened once the walk has counted the index's names, which
    // bound its size, before the first pass; a missing index has no pass.
    size_t names = 0;
    bool opened = false;
    Loaded loaded = Loaded::missing;
    CatalogFile catalog;
    auto usable = [&] {
        if (!opened) loaded = openCatalogFile(&catalog, names, &report.why);
        opened = true;
        return loaded == Loaded::read;
    };
    std::vector<CatalogDisagreement> kept;
    bool keptAll = true;
    Inspection counting(catalog, &report, [&](const CatalogDisagreement& d) {
        if (kept.size() < kKeptDisagreements)
            kept.push_back(d);
        else
            keptAll = false;
    });
    const bool read = index.walk(
        [&](const IndexEntry& entry) {
            if (entry.isName) ++names;
        },
        [&](const ListedPass& pass) {
            if (usable())
                counting.compare(pass);
            else
                pass.forEach([&](const char*, std::uint64_t) { ++report.listed; });
        });
    (void)read;  // a walk cut by a failed read compares the books before it, as they are
    if (!usable())
        return tell(loaded == Loaded::missing ? CatalogReport::State::missing
                                              : CatalogReport::State::unusable);
    if (counting.failed()) {
        report.why = "changed while it was read";
        return tell(CatalogReport::State::unusable);
    }
    report.entries = catalog.entries;
    report.unlisted = catalog.entries - std::min(catalog.entries, counting.matched());
    tell(report.stale == 0 && report.unlisted == 0 && report.disagreements == 0
             ? CatalogReport::State::current
             : CatalogReport::State::outOfDate);
    if (!disagreement) return report;
    if (keptAll) {
        for (const CatalogDisagreement& d : kept) disagreement(d);
        return report;
    }
    // Too many to keep: the books are compared again, each disagreement given as found.
    kept.clear();
    CatalogReport again;
    Inspection giving(catalog, &again, disagreement);
    index.walk({}, [&](const ListedPass& pass) { giving.compare(pass); });
    return report;
}

void setCatalogMarginForTests(std::chrono::milliseconds margin) {
    marginNanos.store(std::chrono::duration_cast<std::chrono::nanoseconds>(margin).count());
}

size_t catalogBookReads() { return bookReads.load(); }

std::string catalogOfLinesForTests(const std::string& lines) {
    std::string bytes = std::string(kHeader) + lines;
    seal(&bytes, static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n')));
    return bytes;
}

std::string catalogLinesForTests(const std::string& bytes) {
    if (bytes.compare(0, kHeader.size(), kHeader) != 0 || bytes.size() < kHeader.size() + 2)
        return {};
    const size_t last = bytes.rfind('\n', bytes.size() - 2);
    return last < kHeader.size() ? std::string()
                                 : bytes.substr(kHeader.size(), last + 1 - kHeader.size());
}

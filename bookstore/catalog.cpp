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

// A hash of the bytes eight at a time, enough to tell a file cut or changed.
std::uint64_t checksum(std::string_view bytes) {
    std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ bytes.size();
    size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        h = (h ^ word) * 0x100000001B3ULL;
        h ^= h >> 29;
    }
    for (; i < bytes.size(); ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 0x100000001B3ULL;
    return h ^ (h >> 32);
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
Loaded loadCatalog(Catalog* catalog, size_t listed, std::string* why) {
    catalog->bytes.reset();
    catalog->lines.clear();
    catalog->byIsbn.clear();
    struct stat st;
    Descriptor file(openShopFile(kCatalogName, O_RDONLY, false, nullptr, &st));
    if (!file.valid()) {
        if (errno == ENOENT) return Loaded::missing;
        struct stat here;
        if (statName(kCatalogName, &here) && S_ISDIR(here.st_mode)) {
            *why = "a directory, not a file";
            return Loaded::directory;
        }
        *why = errno == ELOOP    ? "a symbolic link, not a file"
               : errno == EINVAL ? "not a regular file"
               : errno == EMLINK ? "a file with a second name"
                                 : std::strerror(errno);
        return Loaded::unusable;
    }
    if (static_cast<size_t>(st.st_size) > kHeader.size() + 64 + listed * kMaxLineBytes) {
        *why = "larger than the listed books could make it";
        return Loaded::unusable;
    }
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
    if (all.substr(0, kHeader.size()) != kHeader) {
        *why = all.rfind("tavora-catalog ", 0) == 0 ? "written in another form" : "not a catalog";
        return Loaded::unusable;
    }
    // The last line: "end COUNT CHECKSUM", the checksum of everything before it.
    if (all.empty() || all.back() != '\n') {
        *why = "cut short";
        return Loaded::unusable;
    }
    const size_t lastStart = all.rfind('\n', all.size() - 2) + 1;
    std::string_view last = all.substr(lastStart, all.size() - 1 - lastStart);
    unsigned long long count = 0, sum = 0;
    char tail = 0;
    const std::string lastLine(last);
    if (lastStart < kHeader.size() ||
        std::sscanf(lastLine.c_str(), "end %llu %llx%c", &count, &sum, &tail) != 2) {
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
    char last[64];
    std::snprintf(last, sizeof last, "end %zu %llx\n", count,
                  static_cast<unsigned long long>(checksum(out)));
    out += last;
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

CatalogReport inspectCatalog() {
    CatalogReport report;
    // With no catalog there is nothing to compare, and no reason to hold the
    // index's names, which a long index makes many.
    struct stat st;
    if (!statName(kCatalogName, &st) && errno == ENOENT) return report;
    Search search;
    search.prepare(false);
    const std::vector<std::string_view>& listed = search.listed.isbns;
    report.listed = listed.size();
    report.why = search.why;
    Catalog& catalog = search.catalog;
    switch (search.loaded) {
        case Loaded::read: break;
        case Loaded::missing: report.state = CatalogReport::State::missing; return report;
        case Loaded::directory:
        case Loaded::unusable: report.state = CatalogReport::State::unusable; return report;
    }
    report.entries = catalog.lines.size();
    std::unordered_set<std::string_view> isListed(listed.begin(), listed.end());
    for (size_t i = 0; i < listed.size(); ++i) {
        const std::string isbn(listed[i]);
        Entry parsed;
        const std::string_view line = catalog.find(isbn, i);
        const Entry* entry = !line.empty() && parseEntry(line, &parsed) ? &parsed : nullptr;
        ReadBook book;
        FileState state;
        const bool read = readBook(isbn, &book, &state);
        if (!entry || !read || !(entry->id == identityOf(isbn.c_str()))) ++report.stale;
        if (!entry || !read) continue;
        const struct {
            const char* name;
            std::string_view stored;
            BookField field;
        } fields[] = {{"name", entry->name, BookField::name},
                      {"author", entry->author, BookField::author},
                      {"publisher", entry->publisher, BookField::publisher}};
        for (const auto& f : fields)
            if (f.stored != fieldView(book.record, f.field))
                report.disagreements.push_back(
                    {isbn, f.name, std::string(f.stored), bookField(book.record, f.field)});
    }
    for (std::string_view line : catalog.lines)
        if (isListed.count(Catalog::isbnOf(line)) == 0) ++report.unlisted;
    report.state = report.stale == 0 && report.unlisted == 0 && report.disagreements.empty()
                       ? CatalogReport::State::current
                       : CatalogReport::State::outOfDate;
    return report;
}

void setCatalogMarginForTests(std::chrono::milliseconds margin) {
    marginNanos.store(std::chrono::duration_cast<std::chrono::nanoseconds>(margin).count());
}

size_t catalogBookReads() { return bookReads.load(); }

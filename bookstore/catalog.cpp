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
#include <random>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "readahead.h"
#include "shopfile.h"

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
    return a.book && b.book && a.inode == b.inode && a.size == b.size &&
           a.modified == b.modified && a.changed == b.changed;
}

std::int64_t nanos(std::int64_t seconds, long nanoseconds) {
    return seconds * 1000000000LL + nanoseconds;
}

// Asked of the file system itself: a FUSE client's cached attributes (GlusterFS
// keeps them a second) would hide another machine's change.
Identity identityOf(const char* name) {
    Identity id;
    struct statx st;
    if (::statx(AT_FDCWD, name, AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC,
                STATX_TYPE | STATX_NLINK | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME,
                &st) != 0) {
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

Identity identityOf(const struct stat& st) {
    Identity id;
    id.known = true;
    id.book = S_ISREG(st.st_mode) && st.st_nlink == 1;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modified = nanos(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    id.changed = nanos(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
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
    const size_t wanted = std::min<size_t>(prefetch::poolSize(), (count + kChunk - 1) / kChunk);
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

struct Catalog {
    std::string bytes;  // the file; the entries' views point into it
    std::vector<Entry> entries;
    std::unordered_map<std::string_view, size_t> byIsbn;  // made when first needed

    // The entry of the ISBN that the index lists at `position`: the catalog is
    // written in index order, so it is most often found there.
    const Entry* find(std::string_view isbn, size_t position) {
        if (position < entries.size() && entries[position].isbn == isbn) return &entries[position];
        if (byIsbn.empty())
            for (size_t i = 0; i < entries.size(); ++i) byIsbn.emplace(entries[i].isbn, i);
        auto it = byIsbn.find(isbn);
        return it == byIsbn.end() ? nullptr : &entries[it->second];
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

bool parseNumber(std::string_view text, std::uint64_t* value) {
    if (text.empty() || text.size() > 19) return false;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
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

bool validField(std::string_view field) {
    return field.size() <= kMaxToken &&
           std::none_of(field.begin(), field.end(), [](char c) {
               return c == '\0' || isSpace(static_cast<unsigned char>(c));
           });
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
    const std::string isbn(entry->isbn);
    if (!isValidBookName(isbn.c_str()) || !validField(entry->name) ||
        !validField(entry->author) || !validField(entry->publisher))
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
    catalog->bytes.clear();
    catalog->entries.clear();
    catalog->byIsbn.clear();
    struct stat st;
    Descriptor file(openShopFile(kCatalogName, O_RDONLY, false, nullptr, &st));
    if (!file.valid()) {
        if (errno == ENOENT) return Loaded::missing;
        struct stat here;
        if (::lstat(kCatalogName, &here) == 0 && S_ISDIR(here.st_mode)) {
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
    std::string& bytes = catalog->bytes;
    bytes.resize(static_cast<size_t>(st.st_size) + 1);
    size_t got = 0;
    for (;;) {
        const ssize_t n = ::read(file.get(), &bytes[got], bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *why = std::strerror(errno);
            return Loaded::unusable;
        }
        if (n == 0 || (got += static_cast<size_t>(n)) == bytes.size()) break;
    }
    if (got == bytes.size()) {
        *why = "grew while it was read";
        return Loaded::unusable;
    }
    bytes.resize(got);

    const std::string_view all(bytes);
    if (all.substr(0, kHeader.size()) != kHeader) {
        *why = all.rfind("tavora-catalog ", 0) == 0 ? "written in another form"
                                                   : "not a catalog";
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
    std::string_view body = all.substr(kHeader.size(), lastStart - kHeader.size());
    catalog->entries.reserve(count);
    while (!body.empty()) {
        const size_t end = body.find('\n');
        Entry entry;
        if (end == std::string_view::npos || !parseEntry(body.substr(0, end), &entry)) {
            *why = "damaged (an entry can't be read)";
            catalog->entries.clear();
            return Loaded::unusable;
        }
        catalog->entries.push_back(entry);
        body.remove_prefix(end + 1);
    }
    if (catalog->entries.size() != count) {
        *why = "damaged (its count does not match)";
        catalog->entries.clear();
        return Loaded::unusable;
    }
    return Loaded::read;
}

// ---------------------------------------------------------------- the pass

// One listed book in the pass.
struct Book {
    std::string isbn;
    const Entry* entry = nullptr;  // the catalog's entry, when it vouches for the book
    Identity now;                  // what statx said
    bool read = false;             // the pass read the book itself
    BookRecord record{};           // read: as read
    RecordTokens tokens;           // read: what else the read found
    Identity readId;               // read: the file that was read, as opened
    FileState state = FileState::read;
};

// Reads a book as the walk's readers do (no create, no lock), keeping the file's
// identity as it was opened: a write after the open changes the change time, so
// an entry made from this read is never trusted for what came later.
void readBook(Book& book) {
    ++bookReads;
    struct stat opened;
    Descriptor file(openShopFile(book.isbn.c_str(), O_RDONLY, false, nullptr, &opened));
    if (!file.valid()) {
        book.state = errno == ENOENT                    ? FileState::missing
                     : errno == ELOOP || errno == EINVAL ? FileState::notRegular
                                                         : FileState::unreadable;
        return;
    }
    if (!readRecordTokens(file.get(), &book.record, &book.tokens, true, opened.st_size)) {
        book.state = FileState::unreadable;
        return;
    }
    book.read = true;
    book.readId = identityOf(opened);
}

// The listed books in order with what the catalog and the disk say of each:
// every book statx'd, and every one the catalog does not vouch for read, both
// many at once.
std::vector<Book> passOver(const std::vector<std::string>& listed, Catalog* catalog) {
    std::vector<Book> books(listed.size());
    for (size_t i = 0; i < listed.size(); ++i) books[i].isbn = listed[i];
    // The map is made, where needed, before the threads share the catalog.
    if (!catalog->entries.empty())
        for (size_t i = 0; i < books.size(); ++i)
            books[i].entry = catalog->find(books[i].isbn, i);
    forEachAtOnce(books.size(), [&](size_t i) {
        Book& book = books[i];
        book.now = identityOf(book.isbn.c_str());
        if (book.entry && !(book.entry->id == book.now)) book.entry = nullptr;
        if (!book.entry && book.now.error != ENOENT) readBook(book);
        if (!book.entry && book.now.error == ENOENT) book.state = FileState::missing;
    });
    return books;
}

std::string_view fieldView(const BookRecord& record, BookField field) {
    return bookField(record, field);
}

// The fields of a book as the pass found them: the catalog's, or the read's.
std::string_view fieldOf(const Book& book, BookField field) {
    if (book.entry) {
        switch (field) {
            case BookField::name: return book.entry->name;
            case BookField::author: return book.entry->author;
            case BookField::publisher: return book.entry->publisher;
            default: return {};
        }
    }
    return fieldView(book.record, field);
}

void appendNumber(std::string& out, std::uint64_t value) {
    char digits[24];
    const int n = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
    out.append(digits, static_cast<size_t>(n));
}

void appendEntry(std::string& out, std::string_view isbn, const Identity& id,
                 std::string_view name, std::string_view author, std::string_view publisher,
                 bool whole) {
    out += isbn;
    for (std::int64_t number : {static_cast<std::int64_t>(id.inode), id.size, id.modified,
                                id.changed}) {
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
    for (int attempt = 0; attempt < 8; ++attempt) {
        char temp[64];
        std::snprintf(temp, sizeof temp, "%s.%08x.tmp", kCatalogName, random());
        Descriptor file(createExclusive(temp, 0666));
        if (!file.valid()) {
            if (errno == EEXIST) continue;
            return false;
        }
        bool ok = writeAll(file.get(), bytes.data(), bytes.size());
        ok = file.close() && ok;
        ok = ok && ::rename(temp, kCatalogName) == 0;
        if (!ok) ::unlink(temp);
        return ok;
    }
    return false;
}

// Writes the catalog from the pass: an entry for every book vouched for or read,
// except those changed within the margin of the pass's start.
bool writeCatalog(const std::vector<Book>& books, std::int64_t passStart, size_t* entries) {
    const std::int64_t recent = passStart - marginNanos.load();
    std::string out(kHeader);
    out.reserve(kHeader.size() + books.size() * 96);
    size_t count = 0;
    for (const Book& book : books) {
        if (book.entry) {
            appendEntry(out, book.isbn, book.entry->id, book.entry->name, book.entry->author,
                        book.entry->publisher, book.entry->whole);
        } else if (book.read && book.readId.book && book.readId.changed < recent &&
                   book.readId.modified < recent) {
            const BookRecord& r = book.record;
            appendEntry(out, book.isbn, book.readId, r.name, r.author, r.publisher,
                        book.tokens.whole);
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
        if (book.entry) ++vouched;
        if (!book.entry && book.read && book.readId.book && book.readId.changed < recent &&
            book.readId.modified < recent)
            ++fresh;
    }
    const size_t dropped = catalog.entries.size() - std::min(catalog.entries.size(), vouched);
    const size_t changes = fresh + dropped;
    return changes >= kRewriteAfter || (changes > 0 && changes * 64 >= books.size());
}

// The index's entries that can name a book, each once, in order; with create
// the index is made when missing, as the walk makes it.
bool listedBooks(bool create, std::vector<std::string>* listed) {
    listed->clear();
    IndexReader* reader = nullptr;
    if (create) {
        reader = openIndex();
    } else {
        const int fd = openForReading(kIndexName, false);
        if (fd >= 0) reader = new IndexReader(fd);
        else if (errno == ENOENT) return true;
    }
    if (reader == nullptr) return false;
    std::unordered_set<std::string> seen;
    char entry[kFieldSize];
    while (size_t length = readToken(reader->source, entry))
        if (length <= kMaxToken && isValidBookName(entry) && seen.insert(entry).second)
            listed->emplace_back(entry);
    const bool ok = !reader->source.failed;
    closeIndex(reader);
    return ok;
}

// Where the catalog can't be written (a directory of its name), a search does not
// keep trying to make it.
bool canWrite(Loaded loaded) { return loaded != Loaded::directory; }

}  // namespace

bool findBookInCatalog(BookField field, const char* key, char isbn[kFieldSize],
                       BookRecord* record) {
    const size_t keyLength = key == nullptr ? 0 : strnlen(key, kFieldSize);
    const bool keyCanMatch = keyLength > 0 && keyLength <= kMaxToken;
    const std::int64_t passStart = nowNanos();
    std::vector<std::string> listed;
    if (!listedBooks(true, &listed)) return false;
    Catalog catalog;
    std::string why;
    const Loaded loaded = loadCatalog(&catalog, listed.size(), &why);
    if (loaded != Loaded::read) {
        const bool found = findBookByField(field, key, isbn, record);
        if (canWrite(loaded)) rebuildCatalog();
        return found;
    }
    const std::vector<Book> books = passOver(listed, &catalog);
    const Book* match = nullptr;
    BookRecord candidate;
    for (const Book& book : books) {
        if (book.entry || book.read) {
            // What the catalog or the pass's read says decides; a book the
            // catalog matches is read to be shown, as it is now.
            if (!keyCanMatch || fieldOf(book, field) != std::string_view(key)) continue;
            if (!book.entry) {
                candidate = book.record;
                match = &book;
                break;
            }
        }
        // The walk's own step: read now, created empty when missing.
        ++bookReads;
        if (readBookRecord(book.isbn.c_str(), &candidate, true) && keyCanMatch &&
            std::strcmp(bookField(candidate, field), key) == 0) {
            match = &book;
            break;
        }
    }
    if (match) {
        std::snprintf(isbn, kFieldSize, "%s", match->isbn.c_str());
        *record = candidate;
    }
    if (worthWriting(books, catalog, passStart)) writeCatalog(books, passStart, nullptr);
    return match != nullptr;
}

bool listCatalogBooks(std::vector<CatalogBook>* out) {
    out->clear();
    const std::int64_t passStart = nowNanos();
    std::vector<std::string> listed;
    if (!listedBooks(false, &listed)) return false;
    Catalog catalog;
    std::string why;
    const Loaded loaded = loadCatalog(&catalog, listed.size(), &why);
    const std::vector<Book> books = passOver(listed, &catalog);
    out->reserve(books.size());
    for (const Book& book : books) {
        CatalogBook shown{book.isbn, BookRecord{}, book.state, true};
        if (book.entry) {
            for (BookField field : {BookField::name, BookField::author, BookField::publisher}) {
                const std::string_view text = fieldOf(book, field);
                std::memcpy(bookField(shown.fields, field), text.data(), text.size());
            }
            shown.state = FileState::read;
            shown.whole = book.entry->whole;
        } else if (book.read) {
            shown.fields = book.record;
            shown.fields.price[0] = shown.fields.quantity[0] = '\0';
            shown.whole = book.tokens.whole;
        }
        out->push_back(shown);
    }
    if ((loaded != Loaded::read && canWrite(loaded)) ||
        (loaded == Loaded::read && worthWriting(books, catalog, passStart)))
        writeCatalog(books, passStart, nullptr);
    return true;
}

bool rebuildCatalog(size_t* entries) {
    if (entries) *entries = 0;
    const std::int64_t passStart = nowNanos();
    std::vector<std::string> listed;
    if (!listedBooks(false, &listed)) return false;
    Catalog none;
    return writeCatalog(passOver(listed, &none), passStart, entries);
}

CatalogReport inspectCatalog() {
    CatalogReport report;
    std::vector<std::string> listed;
    listedBooks(false, &listed);
    report.listed = listed.size();
    Catalog catalog;
    switch (loadCatalog(&catalog, listed.size(), &report.why)) {
        case Loaded::read: break;
        case Loaded::missing: report.state = CatalogReport::State::missing; return report;
        case Loaded::directory:
        case Loaded::unusable: report.state = CatalogReport::State::unusable; return report;
    }
    report.entries = catalog.entries.size();
    std::unordered_set<std::string_view> isListed;
    for (size_t i = 0; i < listed.size(); ++i) {
        const std::string& isbn = listed[i];
        isListed.insert(isbn);
        const Entry* entry = catalog.find(isbn, i);
        Book book;
        book.isbn = isbn;
        readBook(book);
        if (!entry || !book.read || !(entry->id == identityOf(isbn.c_str()))) ++report.stale;
        if (!entry || !book.read) continue;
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
    for (const Entry& entry : catalog.entries)
        if (isListed.count(entry.isbn) == 0) ++report.unlisted;
    report.state = report.stale == 0 && report.unlisted == 0 && report.disagreements.empty()
                       ? CatalogReport::State::current
                       : CatalogReport::State::outOfDate;
    return report;
}

void setCatalogMarginForTests(std::chrono::milliseconds margin) {
    marginNanos.store(std::chrono::duration_cast<std::chrono::nanoseconds>(margin).count());
}

size_t catalogBookReads() { return bookReads.load(); }

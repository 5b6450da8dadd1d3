// The search catalog's file form (an entry's line, its proof, the checksum, the
// checks of a file opened as one, its lines a block at a time) and the check that
// compares it with every listed book.
#include "catalog.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "bookfile.h"
#include "catalog_form.h"
#include "index.h"
#include "listed.h"
#include "readahead.h"
#include "shareddisk.h"
#include "shopfile.h"
#include "tempfile.h"
#include "tokens.h"
#include "walk.h"

using namespace shopfile;

namespace catalogform {

std::atomic<size_t> bookReads{0};

std::atomic<long long> marginNanos{
    std::chrono::duration_cast<std::chrono::nanoseconds>(kCatalogMargin).count()};

bool operator==(const Identity& a, const Identity& b) {
    return a.book && b.book && a.inode == b.inode && a.size == b.size && a.modified == b.modified &&
           a.changed == b.changed;
}

namespace {

std::int64_t nanos(std::int64_t seconds, long nanoseconds) {
    return seconds * 1000000000LL + nanoseconds;
}

}  // namespace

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

namespace {

constexpr size_t kChunk = 64;

// Takes chunks of [0, count) from next, running work on each index.
void takeChunks(std::atomic<size_t>& next, size_t count, const std::function<void(size_t)>& work) {
    for (;;) {
        const size_t first = next.fetch_add(kChunk);
        if (first >= count) return;
        for (size_t i = first; i < std::min(count, first + kChunk); ++i) work(i);
    }
}

// Starts up to `wanted` threads running loop, none of them taking a signal; fewer
// when the system gives fewer, the calling thread then taking what they would have.
std::vector<std::thread> startThreads(size_t wanted, const std::function<void()>& loop) {
    std::vector<std::thread> threads;
    if (wanted == 0) return threads;
    sigset_t all, old;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
        for (size_t t = 0; t < wanted; ++t) threads.emplace_back(loop);
    } catch (const std::system_error&) {
        // Fewer threads: the calling thread takes what they would have.
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return threads;
}

size_t threadsFor(size_t count) {
    return std::min<size_t>(ReadAhead::poolSize(), (count + kChunk - 1) / kChunk);
}

}  // namespace

void forEachAtOnce(size_t count, const std::function<void(size_t)>& work) {
    std::atomic<size_t> next{0};
    auto loop = [&] { takeChunks(next, count, work); };
    const size_t wanted = threadsFor(count);
    std::vector<std::thread> threads = startThreads(wanted > 1 ? wanted - 1 : 0, loop);
    loop();
    for (std::thread& thread : threads) thread.join();
}

void forEachAtOnceBeside(size_t count, const std::function<void(size_t)>& first,
                         const std::function<void()>& beside,
                         const std::function<void(size_t)>& then) {
    std::atomic<size_t> nextFirst{0}, nextThen{0}, firstDone{0};
    std::mutex mutex;
    std::condition_variable changed;
    bool ready = false;  // every first(i) and beside done
    auto firstLoop = [&] {
        takeChunks(nextFirst, count, [&](size_t i) {
            first(i);
            if (firstDone.fetch_add(1) + 1 == count) {
                const std::lock_guard<std::mutex> lock(mutex);
                changed.notify_all();
            }
        });
    };
    auto loop = [&] {
        firstLoop();
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return ready; });
        }
        takeChunks(nextThen, count, then);
    };
    std::vector<std::thread> threads = startThreads(threadsFor(count), loop);
    beside();
    firstLoop();
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return firstDone.load() == count; });
        ready = true;
    }
    changed.notify_all();
    takeChunks(nextThen, count, then);
    for (std::thread& thread : threads) thread.join();
}

// ---------------------------------------------------------------- the file

std::uint64_t checksum(std::string_view bytes) {
    Checksum sum(bytes.size());
    sum.add(bytes);
    return sum.value();
}

namespace {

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

}  // namespace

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

namespace {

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

void appendNumber(std::string& out, std::uint64_t value) {
    char digits[24];
    const int n =
        std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
    out.append(digits, static_cast<size_t>(n));
}

}  // namespace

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
std::string lastLine(size_t count, std::uint64_t sum) {
    char last[64];
    std::snprintf(last, sizeof last, "end %zu %llx\n", count, static_cast<unsigned long long>(sum));
    return last;
}

// ---------------------------------------------------------------- books

bool readBook(const char* isbn, ReadBook* book, FileState* state) {
    ++bookReads;
    struct stat opened;
    Descriptor file(openShopFile(isbn, O_RDONLY, false, nullptr, &opened));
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

// ---------------------------------------------------------------- reads of the file

Loaded openCatalogFile(CatalogFile* catalog, size_t listed, std::string* why, bool verify) {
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
    catalog->bodyStart = static_cast<off_t>(kHeader.size());
    catalog->bodyEnd = static_cast<off_t>(lastStart);
    catalog->entries = count;
    catalog->sum = sum;
    if (!verify) return Loaded::read;

    // Blocks of a multiple of eight bytes; the header holds the one line end that
    // is no entry's.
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
    return Loaded::read;
}

LineReader::LineReader(int fd, off_t from, off_t to, Checksum* sum)
    : fd_(fd), at_(from), to_(to), sum_(sum), block_(new char[kBlockBytes]) {}

bool LineReader::next(off_t* offset, size_t* length, std::string_view* start) {
    for (size_t scanned = 0;;) {
        const char* from = block_.get() + pos_;
        if (const char* end = find(from + scanned, len_ - pos_ - scanned)) {
            *offset = at_ + static_cast<off_t>(pos_);
            *length = static_cast<size_t>(end - from);
            *start = std::string_view(from, std::min(*length, kMaxLineBytes));
            pos_ += *length + 1;
            ++count_;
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
            ++count_;
            return true;
        }
        *length += len_;
        pos_ = len_;
    }
}

// Moves what is left to the front and reads on; false at the end or when the read
// failed.
bool LineReader::fill() {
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
    if (sum_ != nullptr) sum_->add(std::string_view(block_.get() + len_, n));
    len_ += n;
    return true;
}

size_t findPassLines(LineReader& lines, const PassNames& names, size_t first,
                     std::vector<FoundLine>* found,
                     const std::function<void(size_t place, std::string_view line)>& kept) {
    found->assign(names.count, FoundLine{});
    size_t matched = 0;
    off_t offset;
    size_t length;
    std::string_view start;
    for (size_t at = 0; lines.next(&offset, &length, &start); ++at) {
        // No listed name is longer than a token or holds a zero byte.
        const std::string_view isbn = isbnOf(start);
        if (isbn.size() > static_cast<size_t>(kMaxToken) ||
            (isbn.size() == start.size() && length > start.size()) ||
            std::memchr(isbn.data(), '\0', isbn.size()) != nullptr)
            continue;
        // A catalog in index order has the name of its own place there.
        const size_t own = at >= first && at - first < names.count ? at - first : PassNames::npos;
        size_t place = own;
        if (own == PassNames::npos || !names.isAt(own, isbn)) {
            char name[kFieldSize];
            std::memcpy(name, isbn.data(), isbn.size());
            name[isbn.size()] = '\0';
            place = names.find(name, isbn.size());
            if (place == PassNames::npos || place == own) continue;
        }
        ++matched;
        FoundLine& line = (*found)[place];
        const bool atPlace = place == own;
        if (line.atPlace || (line.found && !atPlace)) continue;
        line = {offset, length, true, atPlace};
        if (kept && length <= kMaxLineBytes) kept(place, start);
    }
    return matched;
}

}  // namespace catalogform

using namespace catalogform;

namespace {

// ---------------------------------------------------------------- the check

// The check compares the books in passes of at most this many names, for each of
// which it keeps where its names' catalog lines are (16 bytes a name) beside two
// tables of the names: about 20 MiB at most, however long the index.
constexpr size_t kCheckPassNames = size_t{1} << 18;

// Disagreements kept until the counts they follow are known; past this many the
// books are compared again to give them.
constexpr size_t kKeptDisagreements = 4096;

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
            const FoundLine& found = found_[place++];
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
    void findLines() {
        LineReader lines(catalog_.file.get(), catalog_.bodyStart, catalog_.bodyEnd);
        char held[kFieldSize];
        const PassNames names{
            names_.size(),
            [&](size_t place, std::string_view isbn) {
                return std::string_view(held, names_.name(place, held)) == isbn;
            },
            [&](const char* name, size_t length) { return names_.find(name, length); }};
        matched_ += findPassLines(lines, names, first_, &found_);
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
    NameTable names_;               // the pass's names, in its order
    std::vector<FoundLine> found_;  // by place in names_
    size_t first_ = 0;              // the place in index order of the pass's first name
    size_t matched_ = 0;            // catalog lines of the passes' books
    bool failed_ = false;
};

}  // namespace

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
        if (!opened) loaded = openCatalogFile(&catalog, names, &report.why, true);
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
    const std::string bytes = std::string(kHeader) + lines;
    return bytes + lastLine(static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n')),
                            checksum(bytes));
}

std::string catalogLinesForTests(const std::string& bytes) {
    if (bytes.compare(0, kHeader.size(), kHeader) != 0 || bytes.size() < kHeader.size() + 2)
        return {};
    const size_t last = bytes.rfind('\n', bytes.size() - 2);
    return last < kHeader.size() ? std::string()
                                 : bytes.substr(kHeader.size(), last + 1 - kHeader.size());
}

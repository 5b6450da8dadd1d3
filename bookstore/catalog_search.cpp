// The searches through the catalog, a pass of the index's names at a time: each
// pass's catalog lines found in one read of the catalog, its books statx'd and
// those the catalog does not vouch for read, many at once; the search screen's
// exact search, the shop tool's list, and the catalog written again as it goes.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bookfile.h"
#include "catalog.h"
#include "catalog_form.h"
#include "index.h"
#include "listed.h"
#include "shareddisk.h"
#include "shopfile.h"
#include "tempfile.h"
#include "walk.h"

using namespace shopfile;
using namespace catalogform;

namespace {

// A search holds one pass of at most this many of the index's names at a time,
// with their catalog lines and the books it read (about 200 bytes a name, 500 for
// one it reads): well under 64 MiB however long the index and the catalog. A
// shop of up to this many books is searched in one pass.
constexpr size_t kSearchPassNames = size_t{1} << 17;

// The catalog is written again once a search has read this many books it did not
// vouch for (or a sixty-fourth of the shop, in a small one): until then each
// search reads those few, and a sale is never followed by a rewrite of the whole
// file.
constexpr size_t kRewriteAfter = 32;

// One listed book in a pass, kept small: a pass holds many.
struct Book {
    Identity seen;                // its statx, before any read
    const char* isbn = nullptr;   // followed by a zero byte
    const char* entry = nullptr;  // the catalog's line, when it vouches for the book
    ReadBook* read = nullptr;     // the pass read the book itself
    std::uint16_t entryLength = 0;
    std::uint8_t isbnLength = 0;
    bool matches = false;  // the field searched for equals the key
    FileState state = FileState::ok;

    std::string_view name() const { return {isbn, isbnLength}; }
    std::string_view line() const { return {entry, entryLength}; }
    bool vouched() const { return entry != nullptr; }
};

// What is looked for: a field equal to a key (none: nothing is compared).
struct Wanted {
    const BookField* field = nullptr;
    std::string_view key;
};

// One pass of the index's names, in index order, and what the catalog and the
// disk say of each.
struct Pass {
    std::string names;  // the names, each followed by a zero byte
    std::string lines;  // the catalog lines found for them
    std::vector<Book> books;
    std::vector<ReadBook> reads;  // the books the catalog did not vouch for
};

// Whether a book read by the pass may be entered: a regular file of one name,
// changed before `recent`.
bool settled(const ReadBook& read, std::int64_t recent) {
    return read.id.book && read.id.changed < recent && read.id.modified < recent;
}

// Where the catalog can't be written (a directory of its name), a search does not
// keep trying to make it.
bool canWrite(Loaded loaded) { return loaded != Loaded::directory; }

// The catalog written a pass at a time into a new file of a name of its own,
// renamed over the old one when whole, so that two searches writing at once
// leave one whole catalog or the other, and a reader sees the old or the new. Not
// synced: a catalog a crash cut short fails its checksum and is made again.
class CatalogWriter {
public:
    CatalogWriter() = default;
    CatalogWriter(const CatalogWriter&) = delete;
    CatalogWriter& operator=(const CatalogWriter&) = delete;
    ~CatalogWriter() {
        if (!file_.valid()) return;
        file_.close();
        abandonTemporary(temp_);
    }

    bool open() {
        std::random_device random;
        char name[64];
        std::snprintf(name, sizeof name, "%s.%08x.tmp", kCatalogName, random());
        file_ = Descriptor(createTemporary(&temp_, name, nullptr));
        buffer_.assign(kHeader);
        return file_.valid();
    }

    // An entry for every book of the pass vouched for or read, except those
    // changed since `recent`.
    void add(const Pass& pass, std::int64_t recent) {
        for (const Book& book : pass.books) {
            if (book.vouched()) {
                buffer_ += book.line();
                buffer_ += '\n';
            } else if (book.read && settled(*book.read, recent)) {
                const BookRecord& r = book.read->record;
                appendEntry(buffer_, book.name(), book.read->id, r.name, r.author, r.publisher,
                            book.read->tokens.whole);
            } else {
                continue;
            }
            ++count_;
            if (buffer_.size() >= kBlockBytes) flush();
        }
    }

    // Ends the file with its last line and renames it over the catalog.
    bool finish(size_t* entries) {
        if (entries) *entries = count_;
        if (!file_.valid()) return false;
        flush();
        std::uint64_t sum = 0;
        bool ok = !failed_ && sumWritten(&sum);
        if (ok) {
            const std::string last = lastLine(count_, sum);
            ok = writeAll(file_.get(), last.data(), last.size());
        }
        if (!ok) return false;  // the temporary file removed as the writer goes
        return finishTemporary(file_, temp_, false) && commitTemporary(temp_, kCatalogName);
    }

private:
    void flush() {
        if (!failed_ && !writeAll(file_.get(), buffer_.data(), buffer_.size())) failed_ = true;
        written_ += buffer_.size();
        buffer_.clear();
    }

    // The checksum starts from the length of what it covers, known only once all
    // is written: the bytes are read back (from the cache, just written) for it.
    bool sumWritten(std::uint64_t* sum) const {
        struct stat st;
        Descriptor back(openShopFile(temp_.name.c_str(), O_RDONLY, false, nullptr, &st));
        if (!back.valid() || st.st_dev != temp_.made.device || st.st_ino != temp_.made.inode ||
            static_cast<size_t>(st.st_size) != written_)
            return false;
        Checksum checked(written_);
        std::unique_ptr<char[]> block(new char[kBlockBytes]);
        for (size_t at = 0; at < written_;) {
            const size_t n = std::min(kBlockBytes, written_ - at);
            if (!readAt(back.get(), block.get(), n, static_cast<off_t>(at))) return false;
            checked.add(std::string_view(block.get(), n));
            at += n;
        }
        *sum = checked.value();
        return true;
    }

    Temporary temp_;
    Descriptor file_;
    std::string buffer_;
    size_t written_ = 0;  // bytes written before the buffer's
    size_t count_ = 0;
    bool failed_ = false;
};

// The index's passes, the catalog and what the disk says of each pass's books.
class Search {
public:
    // useCatalog: the catalog vouches for the books it can (else every book is
    // read); writeAlong: the catalog is written anew from every pass.
    Search(bool useCatalog, bool writeAlong)
        : useCatalog_(useCatalog), writeAlong_(writeAlong), names_(kSearchPassNames) {}

    // Hands `each` every pass's books in index order, each listed book once at its
    // first listing, until it returns false. With createIndex a missing index is
    // made, as the walk makes it; with needsCatalog the search ends before any
    // book is looked at where the catalog is missing or unusable. False when the
    // index can't be read (each has had the passes before the failure).
    bool run(bool createIndex, const Wanted& wanted, bool needsCatalog,
             const std::function<bool(Pass& pass)>& each) {
        ListedWalk index(std::min(listedNamesPerPass(), kSearchPassNames));
        FileState state = index.open();
        if (state == FileState::missing && createIndex) {
            IndexReader* made = openIndex();
            if (made == nullptr) return false;
            closeIndex(made);
            state = index.open();
        }
        if (state != FileState::ok && state != FileState::missing) return false;
        // The catalog is opened once the walk has counted the index's names, which
        // bound its size, before the first pass.
        size_t names = 0;
        const bool read = index.walk(
            [&](const IndexEntry& entry) {
                if (entry.isName) ++names;
            },
            [&](const ListedPass& listed) {
                if (!opened_) openCatalog(names);
                if (needsCatalog && loaded != Loaded::read) return index.stop();
                takeNames(listed);
                lookAtBooks(wanted);
                if (needsCatalog && loaded != Loaded::read) return index.stop();
                if (!writer_ && writesAlong(needsCatalog)) startWriting();
                readUnsure(wanted);
                tally();
                onePass = listed.first() && listed.last();
                complete = listed.last();
                if (writer_) writer_->add(pass, recent());
                first_ += pass.books.size();
                if (!each(pass)) index.stop();
            });
        if (!opened_) openCatalog(0);
        if (!read) return false;
        if (!writer_ && writesAlong(needsCatalog)) startWriting();
        return true;
    }

    // Writes the catalog: where the search wrote it along, its end; else where it
    // read enough books to make that worth it, from the one pass at hand, or in a
    // second search over every pass.
    bool keepFresh(size_t* entries = nullptr) {
        if (writer_) return writer_->finish(entries);
        if (loaded != Loaded::read || !worthWriting()) return false;
        if (onePass) {
            CatalogWriter writer;
            if (!writer.open()) return false;
            writer.add(pass, recent());
            return writer.finish(entries);
        }
        // This search's last pass let go first: the memory stays one pass's.
        pass = Pass{};
        Search again(true, true);
        again.listedThrough_ = listedThrough_;
        return again.run(false, {}, false, [](Pass&) { return true; }) && again.keepFresh(entries);
    }

    Loaded loaded = Loaded::missing;
    bool onePass = false;   // the index's names made one pass, still at hand in pass
    bool complete = false;  // every pass was looked at
    Pass pass;

private:
    std::int64_t recent() const { return start_ - marginNanos.load(); }

    bool writesAlong(bool needsCatalog) const {
        return writeAlong_ || (!needsCatalog && loaded != Loaded::read && canWrite(loaded));
    }

    void startWriting() {
        writer_ = std::make_unique<CatalogWriter>();
        writer_->open();
    }

    void openCatalog(size_t names) {
        opened_ = true;
        if (useCatalog_) loaded = openCatalogFile(&catalog_, names, &why_, false);
    }

    void takeNames(const ListedPass& listed) {
        // Room for the most a pass can hold, taken only as it is written, so that
        // the names stay where the books point.
        pass.names.clear();
        pass.names.reserve(kSearchPassNames * kFieldSize);
        pass.lines.clear();
        pass.books.clear();
        pass.books.reserve(kSearchPassNames);
        tabled_ = false;
        listed.forEach([&](const char* isbn, std::uint64_t) {
            const size_t length = std::strlen(isbn);
            Book book;
            book.isbn = pass.names.data() + pass.names.size();
            book.isbnLength = static_cast<std::uint8_t>(length);
            pass.names.append(isbn, length + 1);
            pass.books.push_back(book);
        });
    }

    // The pass's catalog lines, in one read of the catalog's lines. The first read
    // checks the file whole, its count and checksum, before any line is used.
    void findLines() {
        const bool checking = !verified_;
        Checksum sum(static_cast<size_t>(catalog_.bodyEnd));
        if (checking) sum.add(kHeader);
        LineReader lines(catalog_.file.get(), catalog_.bodyStart, catalog_.bodyEnd,
                         checking ? &sum : nullptr);
        lineAt_.assign(pass.books.size(), 0);
        pass.lines.reserve(std::min(static_cast<size_t>(catalog_.bodyEnd - catalog_.bodyStart),
                                    pass.books.size() * kMaxLineBytes));
        const PassNames names{
            pass.books.size(),
            [this](size_t place, std::string_view isbn) {
                return pass.books[place].name() == isbn;
            },
            [this](const char* name, size_t length) { return placeOf(name, length); }};
        findPassLines(lines, names, first_, &found_, [&](size_t place, std::string_view line) {
            lineAt_[place] = pass.lines.size();
            pass.lines.append(line);
        });
        if (checking) {
            verified_ =
                !lines.failed() && sum.value() == catalog_.sum && lines.count() == catalog_.entries;
            if (!verified_) {
                loaded = Loaded::unusable;
                return;
            }
        }
        // A catalog changed in place since it was checked vouches for none of this
        // pass's books.
        if (lines.failed()) return;
        for (size_t i = 0; i < pass.books.size(); ++i)
            if (found_[i].found && found_[i].length <= kMaxLineBytes) {
                pass.books[i].entry = &pass.lines[lineAt_[i]];
                pass.books[i].entryLength = static_cast<std::uint16_t>(found_[i].length);
            }
    }

    // A name's place in the pass. The table of the pass's names is made only for a
    // catalog line that is not at its book's place: a catalog in index order needs
    // none.
    size_t placeOf(const char* name, size_t length) {
        if (!tabled_) {
            tabled_ = held_ = true;
            names_.clear();
            for (size_t i = 0; i < pass.books.size() && held_; ++i)
                held_ = names_.findOrAdd(pass.books[i].isbn, pass.books[i].isbnLength) == i;
        }
        return held_ ? names_.find(name, length) : PassNames::npos;
    }

    // Every book of the pass statx'd, many at once, while this thread finds their
    // catalog lines; then each entry compared with its book's statx, and with what
    // is wanted.
    void lookAtBooks(const Wanted& wanted) {
        std::vector<Book>& books = pass.books;
        // A CephFS client that holds none of the books (just brought up, or having
        // let them go) asks the metadata server once a book for its statx; one
        // listing first brings them all in a few replies: once a search.
        if (!books.empty() && !listedThrough_) {
            if (listingBringsAttributes(".")) readListingThrough(".");
            listedThrough_ = true;
        }
        forEachAtOnceBeside(
            books.size(), [&](size_t i) { books[i].seen = identityOf(books[i].isbn); },
            [&] {
                if (loaded == Loaded::read) findLines();
            },
            [&](size_t i) {
                Book& book = books[i];
                Entry entry;
                if (!book.vouched() || !parseEntry(book.line(), &entry) ||
                    !(entry.id == book.seen)) {
                    book.entry = nullptr;
                    return;
                }
                book.matches = wanted.field && fieldView(entry, *wanted.field) == wanted.key;
            });
    }

    // Every book the catalog does not vouch for read, many at once, and compared
    // with what is wanted.
    void readUnsure(const Wanted& wanted) {
        std::vector<Book>& books = pass.books;
        unsure_.clear();
        for (size_t i = 0; i < books.size(); ++i) {
            if (!books[i].seen.known && books[i].seen.error == ENOENT)
                books[i].state = FileState::missing;
            else if (!books[i].vouched())
                unsure_.push_back(i);
        }
        pass.reads.clear();
        pass.reads.resize(unsure_.size());
        forEachAtOnce(unsure_.size(), [&](size_t n) {
            Book& book = books[unsure_[n]];
            ReadBook& read = pass.reads[n];
            read.id = book.seen;
            if (!readBook(book.isbn, &read, &book.state)) return;
            book.read = &read;
            book.matches = wanted.field && fieldView(read.record, *wanted.field) == wanted.key;
        });
    }

    void tally() {
        const std::int64_t since = recent();
        for (const Book& book : pass.books) {
            if (book.vouched())
                ++vouched_;
            else if (book.read && settled(*book.read, since))
                ++fresh_;
        }
        looked_ += pass.books.size();
    }

    // Whether the search read enough that the catalog should be written again: the
    // books it would now enter, and, once every pass was seen, the entries of
    // books no longer listed.
    bool worthWriting() const {
        const size_t dropped =
            complete ? catalog_.entries - std::min(catalog_.entries, vouched_) : 0;
        const size_t changes = fresh_ + dropped;
        return changes >= kRewriteAfter || (changes > 0 && changes * 64 >= looked_);
    }

    const std::int64_t start_ = nowNanos();
    const bool useCatalog_, writeAlong_;
    CatalogFile catalog_;
    std::string why_;
    bool opened_ = false, verified_ = false, listedThrough_ = false;
    bool tabled_ = false;           // names_ made for the pass
    bool held_ = false;             // and it holds each of its names at its place
    shopfile::NameTable names_;     // the pass's names, in its order, made when needed
    std::vector<FoundLine> found_;  // each name's catalog line
    std::vector<size_t> lineAt_;    // of each found line in pass.lines
    std::vector<size_t> unsure_;    // the books to read
    size_t first_ = 0;              // the place in index order of the pass's first name
    size_t vouched_ = 0, fresh_ = 0, looked_ = 0;
    std::unique_ptr<CatalogWriter> writer_;
};

}  // namespace

bool findBookInCatalog(BookField field, const char* key, char isbn[kFieldSize],
                       BookRecord* record) {
    const size_t keyLength = key == nullptr ? 0 : strnlen(key, kFieldSize);
    const bool keyCanMatch = keyLength > 0 && keyLength <= kMaxToken;
    Search search(true, false);
    bool found = false;
    // Passes come in index order, so the first pass with a match holds the answer.
    const bool read =
        search.run(true, keyCanMatch ? Wanted{&field, std::string_view(key, keyLength)} : Wanted{},
                   true, [&](Pass& pass) {
                       BookRecord candidate;
                       for (const Book& book : pass.books) {
                           if (book.vouched() || book.read) {
                               // What the catalog or the pass's read says decides; a book the
                               // catalog matches is read to be shown, as it is now.
                               if (!book.matches) continue;
                               if (book.read) {
                                   candidate = book.read->record;
                                   found = true;
                               }
                           }
                           // The walk's own step: read now, created empty when missing.
                           if (!found) {
                               ++bookReads;
                               found = readBookRecord(book.isbn, &candidate, true) && keyCanMatch &&
                                       std::strcmp(bookField(candidate, field), key) == 0;
                           }
                           if (found) {
                               std::snprintf(isbn, kFieldSize, "%s", book.isbn);
                               *record = candidate;
                               return false;
                           }
                       }
                       return true;
                   });
    if (!read) return false;
    if (search.loaded != Loaded::read) {
        // No catalog to go by: the walk answers, and the catalog is made again.
        const bool walked = findBookByField(field, key, isbn, record);
        if (canWrite(search.loaded)) rebuildCatalog();
        return walked;
    }
    search.keepFresh();
    return found;
}

bool forEachCatalogBook(const std::function<void(const CatalogBook& book)>& visit) {
    Search search(true, false);
    CatalogBook shown;
    const bool read = search.run(false, {}, false, [&](Pass& pass) {
        for (const Book& book : pass.books) {
            shown = {std::string(book.name()), BookRecord{}, book.state, true};
            Entry entry;
            if (book.vouched() && parseEntry(book.line(), &entry)) {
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
            visit(shown);
        }
        return true;
    });
    if (!read) return false;
    search.keepFresh();
    return true;
}

bool listCatalogBooks(std::vector<CatalogBook>* books) {
    books->clear();
    return forEachCatalogBook([books](const CatalogBook& book) { books->push_back(book); });
}

bool rebuildCatalog(size_t* entries) {
    if (entries) *entries = 0;
    Search search(false, true);
    if (!search.run(false, {}, false, [](Pass&) { return true; })) return false;
    return search.keepFresh(entries);
}

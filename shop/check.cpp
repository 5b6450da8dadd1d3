// check: reads the whole shop, changing nothing, and reports every problem
// found in the index, the listed books, the directory and the journal, one line each.
#include <cctype>
#include <cstring>
#include <map>
#include <set>

#include "catalog.h"
#include "isbn.h"
#include "shop.h"

namespace shop {

namespace {

bool isTemporaryName(const std::string& name) {
    return name.size() > 5 && name[0] == '.' && name.compare(name.size() - 4, 4, ".tmp") == 0;
}

using Report = std::function<void(const std::string& where, const std::string& what)>;

// A file whose first line begins with a CSV header, as export writes it and import reads
// it ("isbn,name,...", in any case and order): a CSV left in the shop, not a book. Its
// first word is taken as a book's name field would be, through the book file reader.
bool looksLikeCsv(const std::string& name) {
    BookRecord record;
    int fields = 0;
    if (inspectBookFile(name.c_str(), &record, &fields) != FileState::ok || fields == 0)
        return false;
    std::string first(record.name);
    const size_t comma = first.find(',');
    if (comma == std::string::npos) return false;
    std::string cell = first.substr(0, comma);
    for (char& c : cell) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* column : {"isbn", "name", "price", "quantity", "author", "publisher"})
        if (cell == column) return true;
    return false;
}

struct LastLine {
    long long seq;
    JournalKind kind;
    std::string before;
    std::string after;
};

// The journal's problems and the books whose stock is not what their last line
// left: where, what.
void checkJournal(const Report& report) {
    std::map<std::string, LastLine> last;
    std::vector<std::pair<long long, std::string>> notReached;  // line, what
    std::set<long long> voided;
    long long previous = 0;
    auto cut = [](const LastLine& line, const std::string& isbn) {
        return std::string("the ") + journalKindName(line.kind) + " did not reach " + isbn;
    };
    const JournalRead state = readJournal(
        [&](const JournalLine& l) {
            if (l.seq <= previous)
                report(kJournalName, "journal line " + std::to_string(l.seq) + " follows line " +
                                         std::to_string(previous));
            previous = l.seq;
            if (l.kind == JournalKind::voided) voided.insert(l.ref);
            if (!journalKindTouchesBook(l.kind)) return;  // a drawer's count
            const std::string isbn(l.isbn);
            auto known = last.find(isbn);
            // A line whose next one starts from the stock before it: its change never
            // reached the book (a till cut off in between).
            if (known != last.end() && known->second.kind != JournalKind::remove &&
                changeDidNotReach(known->second.before, known->second.after, l.before))
                notReached.push_back({known->second.seq, cut(known->second, isbn)});
            last[isbn] = LastLine{l.seq, l.kind, std::string(l.before), std::string(l.after)};
        },
        [&](long long lineNumber, const char* why) {
            report(kJournalName, "text line " + std::to_string(lineNumber) +
                                     " is not a journal line (" + why + ")");
        });
    if (state != JournalRead::ok) {
        if (state != JournalRead::missing) report(kJournalName, journalProblem(state));
        return;
    }
    // A cut sale once voided is settled: its amount is off the takings.
    for (const auto& [seq, what] : notReached)
        if (voided.count(seq) == 0) report("journal line " + std::to_string(seq), what);
    // Only books with lines are compared: changes made before the journal are
    // not on record, and are no problem.
    for (const auto& [isbn, line] : last) {
        BookRecord record;
        int fields = 0;
        const FileState file = inspectBookFile(isbn.c_str(), &record, &fields);
        if (file == FileState::notRegular || file == FileState::unreadable) continue;  // said above
        const bool present = file == FileState::ok && fields > 0;
        const std::string at = "journal line " + std::to_string(line.seq);
        const std::string notReached = cut(line, isbn);
        if (line.kind == JournalKind::remove) {
            if (present) report(at, notReached);
            continue;
        }
        if (!present) {
            if (line.before.empty())
                report(at, notReached);
            else
                report(isbn, "no book, stock " + line.after + " after " + at);
            continue;
        }
        const std::string stock = fields >= 3 ? record.quantity : "";
        if (sameStockText(stock, line.after)) continue;
        if (changeDidNotReach(line.before, line.after, stock)) {
            if (voided.count(line.seq) == 0) report(at, notReached);
        } else {
            std::string what = "stock " + stock;
            what += " in the book, " + line.after;
            what += " after " + at;
            report(isbn, what);
        }
    }
}

// Where the shop has a search catalog, whether it is current, and each entry whose
// fields are not its book's: words for the reader, no problem of the shop, as the
// catalog is only ever a faster way to what the books say.
void sayCatalog(Encoding encoding) {
    auto quoted = [encoding](const std::string& text) {
        return "\"" + inEncoding(text, encoding) + "\"";
    };
    const CatalogReport catalog = inspectCatalog();
    using State = CatalogReport::State;
    const std::string made = "; the next search or tavora-shop catalog makes it again";
    switch (catalog.state) {
        case State::missing: return;
        case State::unusable: say(kCatalogName, "can't be used: " + catalog.why + made); return;
        case State::current:
            say(kCatalogName, "current (" + std::to_string(catalog.entries) + " books)");
            return;
        case State::outOfDate: break;
    }
    std::string what = "out of date: " + std::to_string(catalog.stale) + " of " +
                       std::to_string(catalog.listed) + " listed books not vouched for";
    if (catalog.unlisted > 0)
        what += ", " + std::to_string(catalog.unlisted) + " entries of books no longer listed";
    say(kCatalogName, what + " (searches read those books)");
    for (const CatalogDisagreement& d : catalog.disagreements)
        say(d.isbn, std::string("the catalog holds the ") + d.field + " " + quoted(d.catalogText) +
                        ", the book " + quoted(d.bookText));
}

}  // namespace

int checkShop(Encoding encoding) {
    auto quoted = [encoding](const std::string& text) {
        return "\"" + inEncoding(text, encoding) + "\"";
    };
    int problems = 0;
    auto report = [&](const std::string& where, const std::string& what) {
        say(where, what);
        ++problems;
    };
    // What is worth knowing but no fault of the files: it leaves the exit status alone.
    int warnings = 0;
    auto warn = [&](const std::string& where, const std::string& what) {
        say(where, what);
        ++warnings;
    };

    std::vector<ShopEntry> entries;
    if (!listShopEntries(&entries)) {
        say(".", "cannot read the shop directory");
        return kExitProblem;
    }

    std::vector<IndexToken> tokens;
    bool endsWithSeparator = true;
    switch (readIndexTokens(&tokens, &endsWithSeparator)) {
        case FileState::ok:
        case FileState::missing: break;
        case FileState::notRegular: report(kIndexFile, "not a regular file"); break;
        case FileState::unreadable: report(kIndexFile, "cannot be read"); break;
    }

    std::vector<std::string> listed;  // each ISBN once, in index order
    std::map<std::string, int> times;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const IndexToken& token = tokens[i];
        if (token.tooLong || !isValidBookName(token.text.c_str())) {
            report(kIndexFile, "entry " + std::to_string(i + 1) + " " +
                                   quoted(token.text + (token.tooLong ? "..." : "")) +
                                   " is not a valid book name");
            continue;
        }
        if (times[token.text]++ == 0) listed.push_back(token.text);
    }
    for (const std::string& isbn : listed)
        if (times[isbn] > 1)
            report(kIndexFile, isbn + " listed " + std::to_string(times[isbn]) + " times");

    for (const std::string& isbn : listed) {
        BookRecord record;
        int fields;
        bool whole;
        switch (inspectBookFile(isbn.c_str(), &record, &fields, &whole)) {
            case FileState::missing: report(isbn, "listed but has no file"); continue;
            case FileState::notRegular: report(isbn, "not a regular file"); continue;
            case FileState::unreadable: report(isbn, "cannot be read"); continue;
            case FileState::ok: break;
        }
        // A scanner sends an ISBN's digits alone, so it never finds such a book.
        if (const std::string wrong = isbnWarning(isbn); !wrong.empty()) warn(isbn, wrong);
        if (fields == 0) {
            report(isbn, "empty file");
            continue;
        }
        // The programs refuse to rewrite such a record: its cut end would be lost.
        if (!whole) report(isbn, kNotWhole);
        if (fields < kTypedBookFields)
            report(isbn,
                   std::to_string(fields) + " fields, not " + std::to_string(kTypedBookFields));
        struct Number {
            const char* what;
            const char* text;
            int position;
        };
        const Number numbers[] = {{"price", record.price, 2}, {"stock", record.quantity, 3}};
        for (const Number& number : numbers) {
            double value;
            if (fields >= number.position && !readWholeNumber(number.text, &value))
                report(isbn,
                       std::string(number.what) + " " + quoted(number.text) + " is not a number");
        }
        // A till sells past zero when more books were on the shelf than counted.
        double stock;
        if (fields >= 3 && readWholeNumber(record.quantity, &stock) && stock < 0)
            warn(isbn, "stock " + inEncoding(record.quantity, encoding));
    }

    const std::set<std::string> isListed(listed.begin(), listed.end());
    int unlisted = 0;
    if (!endsWithSeparator) report(kIndexFile, "does not end with a separator");
    for (const ShopEntry& entry : entries) {
        if (isTemporaryName(entry.name)) {
            report(entry.name, "leftover temporary file");
        } else if (entry.name.compare(0, std::strlen(kSelfTestPrefix), kSelfTestPrefix) == 0) {
            report(entry.name,
                   "left by a self-test that was cut off (remove it when no "
                   "self-test runs)");
        } else if (entry.kind == EntryKind::regular && isValidBookName(entry.name.c_str()) &&
                   isListed.count(entry.name) == 0) {
            if (looksLikeCsv(entry.name)) {
                report(entry.name, "a CSV file, not a book");
            } else {
                report(entry.name, std::string("book file not listed in ") + kIndexFile);
                ++unlisted;
            }
        }
    }

    checkJournal(report);
    sayCatalog(encoding);

    // A disk that can lose sales is a warning, no problem of the shop's files: the
    // shop may have shown it safe with the self-test. A network disk that keeps
    // every sale is named, with what keeps a sale short, and is neither.
    ShopDisk disk;
    if (findShopDisk(".", &disk)) {
        const std::string diskWarning = sharedDiskWarning(disk);
        if (!diskWarning.empty()) warn(".", "warning: " + diskWarning);
        const std::string note = sharedDiskNote(disk);
        if (!note.empty()) say(".", note);
    }

    std::string warned;
    if (warnings > 0)
        warned = ", " + std::to_string(warnings) + " warning" + (warnings == 1 ? "" : "s");
    std::fprintf(stderr, "%s: %zu books listed, %d unlisted, %d problem%s%s\n", kProgram,
                 listed.size(), unlisted, problems, problems == 1 ? "" : "s", warned.c_str());
    return problems == 0 ? kExitOk : kExitProblem;
}

}  // namespace shop

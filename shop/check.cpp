// check: reads the whole shop, changing nothing, and reports every problem
// found in the index, the listed books, the directory and the journal, one line each.
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "catalog.h"
#include "isbn.h"
#include "shop.h"

namespace shop {

namespace {

bool isTemporaryName(const std::string& name) {
    return name.size() > 5 && name[0] == '.' && name.compare(name.size() - 4, 4, ".tmp") == 0;
}

// What a test finds with the shop lock held, so that no change is half made
// while it looks; without the lock (another program keeps it) as it is.
bool underLock(const std::function<bool()>& test) {
    ShopLookLock lock;
    return test();
}

// Where the shop has a search catalog, whether it is current, and each entry whose
// fields are not its book's: words for the reader, no problem of the shop, as the
// catalog is only ever a faster way to what the books say.
void sayCatalog(Encoding encoding) {
    auto quoted = [encoding](const std::string& text) {
        return "\"" + inEncoding(text, encoding) + "\"";
    };
    using State = CatalogReport::State;
    const std::string made = "; the next search or tavora-shop catalog makes it again";
    auto told = [&](const CatalogReport& catalog) {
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
    };
    inspectCatalog(told, [&](const CatalogDisagreement& d) {
        say(d.isbn, std::string("the catalog holds the ") + d.field + " " + quoted(d.catalogText) +
                        ", the book " + quoted(d.bookText));
    });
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

    // Let go once walked, before the catalog's own walk.
    auto index = std::make_unique<ListedWalk>();
    switch (index->open()) {
        case FileState::ok:
        case FileState::missing: break;
        case FileState::notRegular: report(kIndexFile, "not a regular file"); break;
        case FileState::linked: report(kIndexFile, "has a second hard link"); break;
        case FileState::unreadable: report(kIndexFile, "cannot be read"); break;
    }

    // Listed books with no file looked up in the index again, at most.
    constexpr int kMissingAsked = 16;
    int missingAsked = 0;
    auto checkBook = [&](const std::string& isbn) {
        BookRecord record;
        int fields;
        bool whole;
        switch (inspectBookFile(isbn.c_str(), &record, &fields, &whole)) {
            case FileState::missing:
                // A new book is listed before its file is written, under the lock; a
                // remove rewrites the index before it deletes the file, so a book
                // still missing once the lock was had is one a remove has taken
                // unless the index lists it yet (asked of the first few: each asking
                // reads the index through).
                if (underLock([&] {
                        return inspectBookFile(isbn.c_str(), &record, &fields) ==
                               FileState::missing;
                    }) &&
                    (++missingAsked > kMissingAsked || indexLists(isbn.c_str())))
                    report(isbn, "listed but has no file");
                return;
            case FileState::notRegular: report(isbn, "not a regular file"); return;
            case FileState::linked: report(isbn, "has a second hard link"); return;
            case FileState::unreadable: report(isbn, "cannot be read"); return;
            case FileState::ok: break;
        }
        // A scanner sends an ISBN's digits alone, so it never finds such a book.
        if (const std::string wrong = isbnWarning(isbn); !wrong.empty()) warn(isbn, wrong);
        if (fields == 0) {
            report(isbn, "empty file");
            return;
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
    };

    // The entries that are no book name first, in index order; then each ISBN
    // listed more than once; then the books, each once, in the order first listed.
    // An index of more names than a walk's pass holds is walked again for the books.
    ListedEntries isListed(entries);
    std::uint64_t listed = 0;
    bool booksChecked = false;
    bool read = index->walk(
        [&](const IndexEntry& entry) {
            isListed.mark(entry);
            if (!entry.isName)
                report(kIndexFile,
                       "entry " + std::to_string(entry.number) + " " +
                           quoted(std::string(entry.text) + (entry.tooLong ? "..." : "")) +
                           " is not a valid book name");
        },
        [&](const ListedPass& pass) {
            pass.forEach([&](const char* isbn, std::uint64_t times) {
                ++listed;
                if (times > 1)
                    report(kIndexFile,
                           std::string(isbn) + " listed " + std::to_string(times) + " times");
            });
            if (pass.first() && pass.last()) {
                pass.forEach([&](const char* isbn, std::uint64_t) { checkBook(isbn); });
                booksChecked = true;
            }
        });
    if (read && !booksChecked)
        read = index->walk({}, [&](const ListedPass& pass) {
            pass.forEach([&](const char* isbn, std::uint64_t) { checkBook(isbn); });
        });
    if (!read) report(kIndexFile, "cannot be read");

    int unlisted = 0;
    if (!index->endsWithSeparator()) report(kIndexFile, "does not end with a separator");
    index.reset();
    for (size_t i = 0; i < entries.size(); ++i) {
        const ShopEntry& entry = entries[i];
        if (isTemporaryName(entry.name)) {
            // A change writes its temporary file and renames it under the lock: one
            // there while the lock is held was left by a change cut off.
            struct stat st;
            if (underLock([&] { return shopfile::statName(entry.name.c_str(), &st); }))
                report(entry.name, "leftover temporary file");
        } else if (entry.name.compare(0, std::strlen(kSelfTestPrefix), kSelfTestPrefix) == 0) {
            report(entry.name,
                   "left by a self-test that was cut off (remove it when no "
                   "self-test runs)");
        } else if (entry.kind == EntryKind::regular && isValidBookName(entry.name.c_str()) &&
                   !isListed.listed(i)) {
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

    // A bad line of the settings keeps its key's default; the shop works, but the
    // line says something no program does.
    problems += saySettingsProblems(readShopSettings());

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
    std::fprintf(stderr, "%s: %llu books listed, %d unlisted, %d problem%s%s\n", kProgram,
                 static_cast<unsigned long long>(listed), unlisted, problems,
                 problems == 1 ? "" : "s", warned.c_str());
    return problems == 0 ? kExitOk : kExitProblem;
}

}  // namespace shop

// list, find, export and remove: the books of the shop as a table or as CSV,
// and books taken out of the shop.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>

#include "catalog.h"
#include "shop.h"

namespace shop {

bool forEachBook(bool all, const std::function<void(const ShopBook& book)>& visit, bool tell,
                 ListedWalk* walk) {
    auto say = [tell](const std::string& where, const std::string& what) {
        if (tell) shop::say(where, what);
    };
    ListedWalk own;
    ListedWalk& index = walk != nullptr ? *walk : own;
    FileState indexState = index.open();
    bool ok = true;
    if (indexState == FileState::linked) {
        say(kIndexFile, "has a second hard link");
        ok = false;
    } else if (indexState == FileState::notRegular || indexState == FileState::unreadable) {
        say(kIndexFile, "cannot be read");
        ok = false;
    }
    std::vector<ShopEntry> entries;
    if (all && !listShopEntries(&entries)) {
        say(".", "cannot read the shop directory");
        ok = false;
    }
    // One book at a time: a shop of 100,000 books is never held whole.
    ShopBook book;
    auto show = [&](const std::string& isbn) {
        int fields;
        bool whole;
        switch (inspectBookFile(isbn.c_str(), &book.record, &fields, &whole)) {
            case FileState::ok:
                book.isbn = isbn;
                visit(book);
                if (whole) return;
                // Shown as far as it was read, and told, as check tells it.
                say(isbn, kNotWhole);
                break;
            case FileState::missing: say(isbn, "listed but has no file"); break;
            case FileState::notRegular: say(isbn, "not a regular file"); break;
            case FileState::linked: say(isbn, "has a second hard link"); break;
            case FileState::unreadable: say(isbn, "cannot be read"); break;
        }
        ok = false;
    };
    // The listed books in the order first listed, then the book files not listed.
    ListedEntries isListed(entries);
    const bool read =
        index.walk([&](const IndexEntry& entry) { isListed.mark(entry); },
                   [&](const ListedPass& pass) {
                       pass.forEach([&](const char* isbn, std::uint64_t) { show(isbn); });
                   });
    if (!read) {
        say(kIndexFile, "cannot be read");
        ok = false;
    }
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].kind == EntryKind::regular && isValidBookName(entries[i].name.c_str()) &&
            !isListed.listed(i))
            show(entries[i].name);
    return ok;
}

// The header's names in any case and order ("isbn,name,..."); its first word is
// taken as a book's name field would be, through the book file reader.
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

bool readsAsBook(const std::string& isbn) {
    BookRecord record;
    int fields = 0;
    bool whole = false;
    double price, stock;
    return inspectBookFile(isbn.c_str(), &record, &fields, &whole) == FileState::ok && whole &&
           fields == kTypedBookFields && readWholeNumber(record.price, &price) &&
           readWholeNumber(record.quantity, &stock) && !looksLikeCsv(isbn);
}

namespace {

Row shownRow(const ShopBook& book, Encoding encoding) {
    const BookRecord& r = book.record;
    return {book.isbn,
            shownText(r.name, encoding),
            shownText(r.price, encoding),
            shownText(r.quantity, encoding),
            shownText(r.author, encoding),
            shownText(r.publisher, encoding)};
}

const Row kBookHeader{"ISBN", "Name", "Price", "Stock", "Author", "Publisher"};

// Books already in hand (those a search found) as a table.
void printHeld(const std::vector<ShopBook>& books, Encoding encoding) {
    std::vector<Row> rows{kBookHeader};
    for (const ShopBook& book : books) rows.push_back(shownRow(book, encoding));
    printTable(rows, std::vector<bool>(kBookHeader.size(), false));
}

// The books `shows` takes as a table, in two walks of the shop so that no book is
// held: the first tells of problems and finds the widths, the second prints the
// rows. shows is told whether to tell.
void printBooks(bool all, Encoding encoding,
                const std::function<bool(const ShopBook& book, bool tell)>& shows, bool* ok) {
    const Row& header = kBookHeader;
    std::vector<size_t> widths;
    measureRow(header, &widths);
    size_t count = 0;
    ListedWalk index;
    *ok = forEachBook(
        all,
        [&](const ShopBook& book) {
            if (!shows(book, true)) return;
            measureRow(shownRow(book, encoding), &widths);
            ++count;
        },
        true, &index);
    const std::vector<bool> right(header.size(), false);
    printRow(header, widths, right);
    // A book added since the first walk is left out: its width was not measured.
    size_t printed = 0;
    forEachBook(
        all,
        [&](const ShopBook& book) {
            if (printed < count && shows(book, false)) {
                printRow(shownRow(book, encoding), widths, right);
                ++printed;
            }
        },
        false, &index);
}

}  // namespace

int listBooks(bool all, Encoding encoding) {
    bool ok = true;
    printBooks(
        all, encoding, [](const ShopBook&, bool) { return true; }, &ok);
    return ok ? kExitOk : kExitProblem;
}

bool reorderList(double below, std::vector<ReorderBook>* books) {
    books->clear();
    bool stocksRead = true;
    const bool ok = forEachBook(false, [&](const ShopBook& book) {
        double stock;
        if (!readWholeNumber(book.record.quantity, &stock)) {
            say(book.isbn, std::string("stock \"") + book.record.quantity + "\" is not a number");
            stocksRead = false;
        } else if (stock < below) {
            books->push_back({book, stock});
        }
    });
    // One publisher's books together, the fewest copies first: the order to place.
    std::stable_sort(books->begin(), books->end(), [](const ReorderBook& a, const ReorderBook& b) {
        const int publisher = std::strcmp(a.book.record.publisher, b.book.record.publisher);
        return publisher != 0 ? publisher < 0 : a.stock < b.stock;
    });
    return ok && stocksRead;
}

long long copiesToOrder(double stock, double to) {
    const double wanted = std::ceil(to - stock);
    return wanted > 0 ? static_cast<long long>(wanted) : 0;
}

int listBooksBelow(double below, const double* to, bool csv, Encoding encoding) {
    std::vector<ReorderBook> books;
    const bool ok = reorderList(below, &books);
    std::vector<Row> rows{{"Publisher", "ISBN", "Name", "Author", "Stock"}};
    if (to) rows[0].push_back("Order");
    std::string publisher;
    for (const ReorderBook& b : books) {
        const ShopBook& book = b.book;
        // A table names each publisher once, above its books; a CSV on every row.
        const bool same = !csv && &b != &books.front() && publisher == book.record.publisher;
        publisher = book.record.publisher;
        rows.push_back({same ? "" : shownText(book.record.publisher, encoding), book.isbn,
                        shownText(book.record.name, encoding),
                        shownText(book.record.author, encoding), book.record.quantity});
        if (to) rows.back().push_back(std::to_string(copiesToOrder(b.stock, *to)));
    }
    if (csv) {
        CsvWriter writer(stdout);
        for (const Row& row : rows) writer.row(row);
        return writer.finish() && ok ? kExitOk : kExitProblem;
    }
    std::vector<bool> right(rows[0].size(), false);
    for (size_t c = 4; c < right.size(); ++c) right[c] = true;
    printTable(rows, right);
    return ok ? kExitOk : kExitProblem;
}

const BookField kFoundIn[] = {BookField::name, BookField::author, BookField::publisher};

int findBooks(const std::string& text, Encoding encoding) {
    // The text comes from a terminal in UTF-8; the shop holds Latin-1, or UTF-8 with
    // --encoding utf-8. Both sides are folded as Latin-1 letters, so a UTF-8 text is
    // taken to Latin-1 first where it can be (folding its bytes one by one would
    // match "aa" in "ê").
    auto asLatin1 = [](const std::string& utf8) {
        std::string latin1;
        return utf8ToLatin1(utf8, &latin1) == Conversion::ok ? latin1 : utf8;
    };
    const std::string key = foldLatin1(asLatin1(text));

    // The catalog gives the fields searched, a book at a time; only the books found
    // are opened, to be shown whole.
    std::vector<ShopBook> found;
    bool ok = true;
    const bool listed = forEachCatalogBook([&](const CatalogBook& book) {
        if (book.state != FileState::ok) {
            say(book.isbn, book.state == FileState::missing      ? "listed but has no file"
                           : book.state == FileState::notRegular ? "not a regular file"
                           : book.state == FileState::linked     ? "has a second hard link"
                                                                 : "cannot be read");
            ok = false;
            return;
        }
        const bool matches =
            std::any_of(std::begin(kFoundIn), std::end(kFoundIn), [&](BookField field) {
                char shown[kFieldSize];
                fieldToDisplay(bookField(book.fields, field), shown);
                const std::string folded =
                    foldLatin1(encoding == Encoding::utf8 ? asLatin1(shown) : std::string(shown));
                return folded.find(key) != std::string::npos;
            });
        if (!matches) return;
        ShopBook shown{book.isbn, {}};
        int fields;
        bool whole;
        if (inspectBookFile(book.isbn.c_str(), &shown.record, &fields, &whole) != FileState::ok) {
            say(book.isbn, "cannot be read");
            ok = false;
            return;
        }
        found.push_back(shown);
        if (!whole) {
            say(book.isbn, kNotWhole);
            ok = false;
        }
    });
    if (!listed) {
        say(kIndexFile, "cannot be read");
        ok = false;
    }
    if (found.empty()) {
        say(text, "no book found");
        return kExitProblem;
    }
    printHeld(found, encoding);
    return ok ? kExitOk : kExitProblem;
}

int exportBooks(bool all, Encoding encoding, const CsvWriting& writing, FILE* out) {
    CsvWriter writer(out, writing.separator, writing.encoding == CsvEncoding::utf8Bom);
    writer.row({"isbn", "name", "price", "quantity", "author", "publisher"});
    bool lacking = false;
    bool ok = forEachBook(all, [&](const ShopBook& book) {
        const BookRecord& r = book.record;
        // The ISBN in the CSV's characters too, so that an import finds the book again;
        // it is a file name, shown as it is (a "|" in it stands for no space).
        for (const char* field :
             {book.isbn.c_str(), r.name, r.price, r.quantity, r.author, r.publisher}) {
            const std::string shown =
                field == book.isbn.c_str() ? book.isbn : shownText(field, Encoding::utf8);
            std::string text;
            if (encoding == Encoding::utf8) {
                text = shown;
            } else if (!latin1ToCsv(shown, writing.encoding, &text)) {
                say(book.isbn, std::string("holds a character ") +
                                   csvEncodingName(writing.encoding) +
                                   " lacks; not exported (export as UTF-8 to keep it)");
                lacking = true;
                writer.dropRow();
                return;
            }
            if (writing.decimalComma && (field == r.price || field == r.quantity))
                std::replace(text.begin(), text.end(), '.', ',');
            writer.cell(std::move(text));
        }
        writer.endRow();
    });
    if (!writer.finish()) {
        say("export", "cannot write the CSV");
        return kExitProblem;
    }
    return ok && !lacking ? kExitOk : kExitProblem;
}

int makeCatalog() {
    size_t entries = 0;
    if (!rebuildCatalog(&entries)) {
        say(kCatalogName, "could not be written");
        return kExitProblem;
    }
    say(kCatalogName, "made: " + std::to_string(entries) + " books");
    return kExitOk;
}

int removeBooks(const std::vector<std::string>& isbns, bool force) {
    int status = kExitOk;
    for (const std::string& isbn : isbns) {
        // A file the index does not list may be anything given a book's name (notes,
        // a CSV); only a book is taken without --force. No file at all is let
        // through: a remove cut off after the index was rewritten is finished so.
        BookRecord record;
        int fields = 0;
        if (!force && isValidBookName(isbn.c_str()) && !indexLists(isbn.c_str()) &&
            inspectBookFile(isbn.c_str(), &record, &fields) != FileState::missing &&
            !readsAsBook(isbn)) {
            say(isbn, "not listed and its file is no book; not removed (--force removes it)");
            status = kExitProblem;
            continue;
        }
        switch (removeBook(isbn.c_str())) {
            case RemoveStatus::removed: say(isbn, "removed"); continue;
            case RemoveStatus::unknown: say(isbn, "not listed and has no file"); break;
            case RemoveStatus::invalidName: say(isbn, "not a valid book name"); break;
            case RemoveStatus::failed: say(isbn, "could not be removed"); break;
        }
        status = kExitProblem;
    }
    return status;
}

}  // namespace shop

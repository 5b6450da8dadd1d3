// receive: a publisher's delivery counted into the stock, one locked update a
// book, each on record in the journal as a delivery with the stock before and after.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "shop.h"

namespace shop {

namespace {

// A sale counts a stock down exactly only up to 2^53; so does a delivery count it up.
constexpr double kLargestStock = 9007199254740992.0;

// Copies are a whole number, "-" before those sent back: 1 to 9 digits, not zero.
bool readCopies(const std::string& text, long* copies) {
    // An empty text is well defined here: text[0] is then the terminating null, so no digits are
    // left and it is refused below.
    size_t at = text[0] == '-' ? 1 : 0;
    const size_t digits = text.size() - at;
    // Nine digits fit even a 32-bit long, so std::stol cannot throw for its range; the loop below
    // leaves it nothing but digits to read.
    if (digits == 0 || digits > 9) return false;
    for (size_t i = at; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    *copies = std::stol(text);
    // Zero is tested on the value and not the text, so that "-0" and "000" are refused as well as
    // "0".
    return *copies != 0;
}

// "%.0f" writes neither a fraction nor an exponent. Within kLargestStock the text has at most 16
// digits and a sign, well inside the buffer.
std::string stockText(double stock) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", stock);
    return text;
}

// What became of one book of the delivery: "" when its stock went up (or, in a
// dry run, would), else the reason it did not.
std::string receiveOne(const std::string& isbn, long copies, bool dryRun, std::string* before,
                       std::string* after) {
    if (!isValidBookName(isbn.c_str())) return "not a valid book name";
    std::string refusal;
    // The dry run and the real update both decide through this one function, so they refuse a book
    // for the same reasons. It leaves the reason in `refusal`, and fills `before` and `after` only
    // once the new stock is accepted.
    auto change = [&](BookRecord& record, bool exists, bool whole) {
        if (!exists) {
            refusal = "not in the shop";
            return UpdateAction::keep;
        }
        // Rewritten from what was read, a cut field or a sixth token would be lost.
        if (!whole) {
            refusal = kNotWhole;
            return UpdateAction::keep;
        }
        double stock;
        if (!readWholeNumber(record.quantity, &stock)) {
            refusal = std::string("stock \"") + record.quantity + "\" is not a number";
            return UpdateAction::keep;
        }
        // Copies carry their sign, so a stock of 12 with -3 copies becomes 9. The result may go
        // below zero: 2 with -5 gives -3.
        const double received = std::trunc(stock) + static_cast<double>(copies);
        // Written as a negated "within range" so that a NaN, for which every such comparison is
        // false, is refused too.
        if (!(std::fabs(received) <= kLargestStock)) {
            refusal = "the stock would be out of range";
            return UpdateAction::keep;
        }
        *before = record.quantity;
        *after = stockText(received);
        // The old quantity must be copied to `before` ahead of this line, which overwrites it in
        // the record.
        std::snprintf(record.quantity, kFieldSize, "%s", after->c_str());
        return UpdateAction::write;
    };
    // A dry run inspects the book's file and applies the change to a local record that is then
    // dropped; updateBookRecord is not called, and no journal note is made.
    if (dryRun) {
        BookRecord record;
        int fields = 0;
        bool whole = true;
        switch (inspectBookFile(isbn.c_str(), &record, &fields, &whole)) {
            case FileState::ok: break;
            case FileState::missing: return "not in the shop";
            case FileState::notRegular: return "not a regular file";
            case FileState::linked: return "a file with a second hard link";
            case FileState::unreadable: return "cannot be read";
        }
        // A file without a single field counts as no book, and one with a field count other than
        // kTypedBookFields counts as not whole.
        change(record, fields > 0, whole && fields == kTypedBookFields);
        return refusal;
    }
    // The note goes along with the update and keeps the sign of the copies, so books sent back are
    // a delivery with a negative quantity.
    ChangeNote note;
    note.kind = JournalKind::delivery;
    note.quantity = copies;
    const UpdateStatus status = updateBookRecord(
        isbn.c_str(),
        [&](BookRecord& record, const StoredBook& stored) {
            return change(record, stored.exists, stored.whole);
        },
        &note);
    switch (status) {
        case UpdateStatus::written: return "";
        // The update reports no change when the function above answered keep, and each of those
        // answers has set `refusal` first.
        case UpdateStatus::unchanged: return refusal;
        case UpdateStatus::invalidName: return "not a valid book name";
        case UpdateStatus::recordNotValid: return kNotWhole;
        case UpdateStatus::writeFailed: break;
    }
    return "not recorded: the book or the journal could not be written";
}

// A header cell as a column's name: without spaces, in lower case.
std::string columnName(const std::string& cell) {
    std::string name;
    // The cast to unsigned char is needed because std::tolower is undefined for a negative char,
    // which a letter outside ASCII can be. " ISBN " becomes "isbn".
    for (char c : cell)
        if (c != ' ' && c != '\t')
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

bool isDeliveryColumn(const std::string& cell) {
    const std::string name = columnName(cell);
    return name == "isbn" || name == "copies";
}

}  // namespace

// Books are taken one by one as the source hands them over: a refused one is said and counted, and
// those after it still go on. A problem status therefore does not mean that nothing was received.
int receiveBooks(const Deliveries& books, bool dryRun, Encoding encoding) {
    size_t received = 0, refused = 0;
    const bool whole = books([&](const Delivery& d) {
        const std::string shown = inEncoding(shortText(d.isbn), encoding);
        long copies = 0;
        std::string before, after;
        // The copies are read first, so a bad number never gets as far as the book's file.
        std::string refusal = readCopies(d.copies, &copies)
                                  ? receiveOne(d.isbn, copies, dryRun, &before, &after)
                                  : "copies \"" + inEncoding(shortText(d.copies), encoding) +
                                        "\" is not a whole number of copies";
        // From a file, the line says where and the ISBN begins what is said.
        std::string what = d.where.empty() ? "" : shown + ": ";
        if (!refusal.empty()) {
            say(d.where.empty() ? shown : d.where, what.append(refusal));
            ++refused;
            return;
        }
        ++received;
        // The sign is told in words, so -3 reads "3 copies sent back". With nine digits at most
        // the negation cannot overflow.
        const long n = copies < 0 ? -copies : copies;
        what += std::to_string(n);
        what += n == 1 ? " copy " : " copies ";
        what += copies < 0 ? "sent back" : "received";
        what += dryRun ? " (dry run)" : "";
        what += ", stock " + inEncoding(before, encoding) + " -> " + after;
        say(d.where.empty() ? shown : d.where, what);
    });
    std::fprintf(stderr, "%s: %s%zu received, %zu refused\n", kProgram,
                 dryRun ? "dry run, nothing written: would be " : "", received, refused);
    // `whole` is false when the source could not be read to its end, which is a problem even if no
    // book was refused.
    return refused == 0 && whole ? kExitOk : kExitProblem;
}

bool readDeliveries(const std::string& file, CsvInput& csv, Encoding encoding, CsvReading* reading,
                    const std::function<void(const Delivery& book)>& visit) {
    // What is detected is written back to `reading`, so the caller can see it. The encoding is
    // settled before the separator is looked for, and a choice the caller has already made is
    // kept.
    if (reading->encoding == CsvEncoding::automatic) reading->encoding = detectCsvEncoding(csv);
    if (reading->separator == 0) reading->separator = findSeparator(csv, isDeliveryColumn);
    int isbnAt = -1, copiesAt = -1;
    bool header = true;
    bool columns = false;
    CsvFault fault;
    const bool read = readCsv(
        csv, reading->separator,
        [&](CsvRow&& row) {
            // The first row gives the positions of the two columns, in whatever order they stand;
            // other columns are ignored. If a name occurs twice, the later column counts.
            if (header) {
                header = false;
                for (size_t c = 0; c < row.cells.size(); ++c) {
                    const std::string name = columnName(row.cells[c]);
                    if (name == "isbn") isbnAt = static_cast<int>(c);
                    if (name == "copies") copiesAt = static_cast<int>(c);
                }
                columns = isbnAt >= 0 && copiesAt >= 0;
                return;
            }
            if (!columns || (row.width == 1 && row.cells[0].empty())) return;  // a blank line
            Delivery d{"", "", file + ":" + std::to_string(row.line)};
            const size_t needed = static_cast<size_t>(std::max(isbnAt, copiesAt)) + 1;
            // A row too short for both columns is still passed on, with its copies empty, so that
            // receiveBooks refuses it by its line instead of it vanishing. With isbn in column 0
            // and copies in column 3, a row needs 4 cells.
            if (row.width < needed) {
                d.isbn = row.cells.empty() ? "" : row.cells[0];
                d.copies = "";
            } else {
                d.copies = row.cells[static_cast<size_t>(copiesAt)];
                const std::string& isbn = row.cells[static_cast<size_t>(isbnAt)];
                // The ISBN is converted to Latin-1 unless the encoding is UTF-8; if the conversion
                // fails, the cell's bytes are kept as they came.
                if (encoding == Encoding::utf8 ||
                    csvToLatin1(isbn, reading->encoding, &d.isbn) != Conversion::ok)
                    d.isbn = isbn;
            }
            visit(d);
        },
        &fault);
    // Rows before the fault have already been visited by now, so their books may be in the stock
    // although this returns false.
    if (!read) {
        sayCsvFault(file, fault, reading->encoding);
        return false;
    }
    // An empty file ends here as well, since no header row ever set `columns`.
    if (!columns) {
        say(file + ":1", "the header needs the columns isbn and copies");
        return false;
    }
    return true;
}

}  // namespace shop

// import: books created or changed from a spreadsheet's CSV, each row saved as
// the update screen saves typed texts, in locked groups so that tills can sell
// between them.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstddef>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>

#include "isbn.h"
#include "shop.h"

namespace shop {

namespace {

// The CSV columns and the typed text each one fills (-1: the ISBN).
struct Column {
    const char* name;
    int typed;
};
const Column kColumnsKnown[] = {{"isbn", -1},    {"name", 0},   {"price", 1},
                                {"quantity", 2}, {"author", 3}, {"publisher", 4}};

// A group is at most this many books, or this much time under the lock.
constexpr size_t kGroupBooks = 256;
constexpr int kGroupMillis = 50;
constexpr size_t kProgressAbove = 1000;
// Rows and books are held until their group is saved: at most this many of
// them, and this many bytes of the books' texts.
constexpr size_t kHeldBooks = 4096;
constexpr size_t kHeldBytes = 8 * 1024 * 1024;

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

size_t bytesOf(const TypedBook& book) {
    size_t bytes = book.isbn.size();
    for (const std::string& text : book.typed) bytes += text.size();
    return bytes;
}

bool isKnownName(const std::string& cell) {
    const std::string name = lowered(trimmed(cell));
    return std::any_of(std::begin(kColumnsKnown), std::end(kColumnsKnown),
                       [&](const Column& c) { return name == c.name; });
}

// Which typed text each header cell fills; an error names the column.
bool readHeader(const std::string& file, const CsvRow& header, CsvEncoding encoding,
                std::vector<int>* slots, bool tell = true) {
    auto say = [tell](const std::string& where, const std::string& what) {
        if (tell) shop::say(where, what);
    };
    slots->clear();
    std::vector<bool> seen(std::size(kColumnsKnown), false);
    for (const std::string& cell : header.cells) {
        const std::string name = lowered(trimmed(cell));
        auto known = std::find_if(std::begin(kColumnsKnown), std::end(kColumnsKnown),
                                  [&](const Column& c) { return name == c.name; });
        const std::string where = file + ":" + std::to_string(header.line);
        if (known == std::end(kColumnsKnown)) {
            say(where, "unknown column " + quotedCell(cell, encoding));
            return false;
        }
        size_t k = static_cast<size_t>(known - std::begin(kColumnsKnown));
        if (seen[k]) {
            say(where, "column " + quotedCell(cell, encoding) + " given twice");
            return false;
        }
        seen[k] = true;
        slots->push_back(known->typed);
    }
    if (!seen[0]) {
        say(file + ":" + std::to_string(header.line), "no isbn column");
        return false;
    }
    return true;
}

const char* columnName(int typed) {
    for (const Column& c : kColumnsKnown)
        if (c.typed == typed) return c.name;
    return "";
}

// How the cells of a file are taken: its characters and its separator.
struct CellForm {
    Encoding shop;
    CsvEncoding csv;
    char separator;
};

// The row as typed texts, or the reason it can't be one.
std::string bookOfRow(const CsvRow& row, const std::vector<int>& slots, const CellForm& form,
                      TypedBook* book) {
    if (row.width > slots.size())
        return std::to_string(row.width) + " cells, the header has " + std::to_string(slots.size());
    for (size_t c = 0; c < row.cells.size(); ++c) {
        std::string& text = slots[c] < 0 ? book->isbn : book->typed[slots[c]];
        const std::string column = std::string("column ") + columnName(slots[c]);
        // The store takes texts up to their first zero byte: the rest would be lost.
        if (row.cells[c].find('\0') != std::string::npos) return column + ": holds a zero byte";
        // A text an export wrote behind a quote, so that no spreadsheet runs it.
        const std::string cell = cellText(row.cells[c]);
        Conversion conversion = Conversion::ok;
        if (form.shop == Encoding::utf8)
            text = cell;
        else
            conversion = csvToLatin1(cell, form.csv, &text);
        switch (conversion) {
            case Conversion::ok: break;
            case Conversion::notUtf8: return column + ": not UTF-8";
            case Conversion::notWindows1252: return column + ": not Windows-1252";
            case Conversion::notLatin1:
                return column + ": " + quotedCell(cell, form.csv) +
                       " holds a character Latin-1 lacks";
        }
        // Where cells are not parted by commas, a spreadsheet of a decimal-comma
        // country writes "12,50".
        const bool number = slots[c] == static_cast<int>(BookField::price) ||
                            slots[c] == static_cast<int>(BookField::quantity);
        if (number && form.separator != ',') text = withDecimalPoint(text);
    }
    return "";
}

class Progress {
public:
    Progress(const std::string& file, size_t total)
        : file_(file), total_(total), terminal_(::isatty(STDERR_FILENO) == 1) {}

    void show(size_t done) {
        if (total_ <= kProgressAbove) return;
        // On a terminal the line is rewritten in place; elsewhere (a log) it is
        // written at every tenth.
        size_t tenth = done * 10 / total_;
        if (!terminal_ && tenth == lastTenth_) return;
        lastTenth_ = tenth;
        std::fprintf(stderr, "%s%s: %s: %zu of %zu rows%s", terminal_ ? "\r" : "", kProgram,
                     file_.c_str(), done, total_, terminal_ ? "" : "\n");
        if (terminal_ && done == total_) std::fputc('\n', stderr);
        std::fflush(stderr);
    }

private:
    std::string file_;
    size_t total_;
    bool terminal_;
    size_t lastTenth_ = 0;
};

// How the summary names the way the file was read.
std::string readAs(const CellForm& form) {
    std::string as = form.shop == Encoding::utf8
                         ? "read byte for byte"
                         : std::string("read as ") + csvEncodingName(form.csv);
    if (form.separator == ';') as += ", \";\" between cells";
    if (form.separator == '\t') as += ", tabs between cells";
    return as + "; ";
}

}  // namespace

int importBooks(const std::string& file, CsvInput& csv, bool dryRun, Encoding encoding,
                const CsvReading& reading, bool isbnDigits) {
    const CellForm form{
        encoding,
        reading.encoding == CsvEncoding::automatic ? detectCsvEncoding(csv) : reading.encoding,
        reading.separator != 0 ? reading.separator : findSeparator(csv, isKnownName)};
    // A first look over the whole file, holding no row: it is well formed, its
    // header is known, and how many rows it has (and, for a dry run, which ISBNs
    // come more than once) is known before anything is written.
    std::unique_ptr<DryRunMemory> memory;
    if (dryRun) memory = std::make_unique<DryRunMemory>();
    std::vector<int> slots;
    // A row's book, or why it is none, and what to warn of: the same in both reads.
    auto bookOf = [&](const CsvRow& row, TypedBook* book, std::vector<std::string>* warnings) {
        std::string refusal = bookOfRow(row, slots, form, book);
        if (!refusal.empty()) return refusal;
        // A scanner sends an ISBN's digits alone: one stored with hyphens is never
        // found at a till.
        if (std::string warning = isbnWarning(book->isbn); !warning.empty()) {
            const IsbnReading isbn = readIsbn(book->isbn);
            warning.insert(0, book->isbn + ": ");
            if (isbnDigits && isbn.separated) {
                book->isbn = isbn.digits;
                warning += "; stored as " + isbn.digits;
            }
            warnings->push_back(warning);
        }
        // Taken, as a till leaves it and export writes it, but worth a recount.
        const std::string& stock = book->typed[static_cast<int>(BookField::quantity)];
        double value;
        if (readWholeNumber(stock.c_str(), &value) && value < 0)
            warnings->push_back("stock " + stock + ", below zero");
        return refusal;
    };
    std::optional<CsvRow> header;
    bool headerRead = false;
    CsvFault fault;
    size_t rowCount = 0;
    size_t refusedRows = 0;  // rows that are no book
    const bool parsed = readCsv(
        csv, form.separator,
        [&](CsvRow&& row) {
            if (!header) {
                headerRead = readHeader(file, row, form.csv, &slots, false);
                header = std::move(row);
                return;
            }
            if (!headerRead || row.blank) return;
            ++rowCount;
            TypedBook book;
            std::vector<std::string> warnings;
            if (!bookOf(row, &book, &warnings).empty())
                ++refusedRows;
            else if (memory)
                memory->mark(book.isbn);
        },
        &fault);
    if (!parsed) {
        sayCsvFault(file, fault, form.csv);
        return kExitProblem;
    }
    if (!header) {
        say(file, "no header line");
        return kExitProblem;
    }
    if (!headerRead) {
        readHeader(file, *header, form.csv, &slots);
        return kExitProblem;
    }

    // Then row by row, a few thousand books held at a time, in the groups of the
    // whole file. The rows' messages follow the progress, as when every row was
    // saved before any was told: kept aside in a temporary file meanwhile.
    Progress progress(file, rowCount);
    FILE* aside = rowCount > kProgressAbove ? std::tmpfile() : nullptr;
    FILE* told = aside != nullptr ? aside : stderr;
    auto tell = [told](const std::string& where, const std::string& what) {
        std::fprintf(told, "%s: %s: %s\n", kProgram, where.c_str(), what.c_str());
    };
    struct Pending {
        int line;
        std::string refusal;                // empty when the row goes to the store
        std::vector<std::string> warnings;  // told before what became of the row
    };
    std::deque<Pending> pending;   // rows not told yet
    std::vector<TypedBook> books;  // their books
    std::vector<SaveResult> results;
    size_t heldBytes = 0;  // of the books' texts
    size_t booksDone = 0;
    // Once a lock could not be had, the shop is busy beyond the lock's wait: the
    // import stops there rather than wait that long again for every group.
    bool stopped = false;
    // A dry run whose memory of what earlier rows leave was lost stops where it
    // found that out: the figures from there on would not be what the import does.
    bool lost = false;
    size_t counts[4] = {};  // by SaveOutcome
    size_t notImported = 0;
    int stoppedAt = 0;
    // Saves the books held in the groups they would make in the whole file (a
    // dry run takes no lock, so it goes in one group), all of them when last,
    // and tells the rows whose books are done.
    auto save = [&](bool last) {
        results.resize(books.size());
        size_t done = 0;
        while (!stopped && books.size() - done >= (last || dryRun ? 1 : kGroupBooks)) {
            const size_t left = books.size() - done;
            const size_t taken =
                saveTypedBooks(&books[done], dryRun ? left : std::min(kGroupBooks, left), !dryRun,
                               dryRun ? INT_MAX : kGroupMillis, &results[done], memory.get());
            done += taken;
            booksDone += taken;
            if (memory && memory->lost()) {
                stopped = lost = true;
                break;
            }
            if (taken == 0) {
                stopped = true;
                break;
            }
            if (!dryRun) progress.show(booksDone + refusedRows);
        }
        size_t next = 0;
        while (!pending.empty() &&
               (!pending.front().refusal.empty() || next < done || (stopped && !lost))) {
            const Pending& row = pending.front();
            const std::string where = file + ":" + std::to_string(row.line);
            for (const std::string& warning : row.warnings) tell(where, warning);
            if (!row.refusal.empty()) {
                tell(where, row.refusal);
                ++counts[static_cast<int>(SaveOutcome::refused)];
            } else if (next >= done) {
                // Refused together, in one message below.
                if (notImported++ == 0) stoppedAt = row.line;
                ++counts[static_cast<int>(SaveOutcome::refused)];
                ++next;
            } else {
                const TypedBook& book = books[next];
                const SaveResult& result = results[next++];
                ++counts[static_cast<int>(result.outcome)];
                if (result.outcome == SaveOutcome::refused) {
                    const std::string isbn = shortText(book.isbn);
                    tell(where, (encoding == Encoding::latin1 ? latin1ToUtf8(isbn) : isbn) + ": " +
                                    saveStatusText(result.status));
                }
            }
            pending.pop_front();
        }
        books.erase(books.begin(), books.begin() + static_cast<std::ptrdiff_t>(next));
        if (lost && !pending.empty()) {
            if (stoppedAt == 0) stoppedAt = pending.front().line;
            pending.clear();
            books.clear();
        }
        heldBytes = 0;
        for (const TypedBook& book : books) heldBytes += bytesOf(book);
    };
    bool atHeader = true;
    const bool again = readCsv(
        csv, form.separator,
        [&](CsvRow&& row) {
            if (lost) return;
            if (atHeader || row.blank) {
                atHeader = false;
                return;
            }
            TypedBook book;
            std::vector<std::string> warnings;
            std::string refusal = bookOf(row, &book, &warnings);
            pending.push_back({row.line, refusal, std::move(warnings)});
            if (refusal.empty()) {
                heldBytes += bytesOf(book);
                books.push_back(std::move(book));
            }
            // Many refused rows, or long cells, save the books held as a smaller
            // group: a book is saved alike in any group.
            const bool full = pending.size() >= kHeldBooks || heldBytes >= kHeldBytes;
            if (full || books.size() >= kHeldBooks || stopped) save(full);
        },
        &fault);
    save(true);
    if (!again) {
        // The file changed or failed since the first read: the rows before the
        // fault are imported, and said so below.
        sayCsvFault(file, fault, form.csv,
                    " on its second read: the rows from here on not imported");
    }
    if (dryRun && booksDone > 0) progress.show(booksDone + refusedRows);
    if (aside != nullptr) {
        std::rewind(aside);
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, aside)) > 0)
            std::fwrite(buffer, 1, n, stderr);
        std::fclose(aside);
    }

    if (lost) {
        const int error = memory->lostError();
        say(file + ":" + std::to_string(stoppedAt),
            std::string("dry run stopped: its temporary file could not be read back (") +
                (error == 0 ? "cut short" : std::strerror(error)) + "); nothing was changed");
        return kExitProblem;
    }
    if (stopped) {
        const size_t saved = counts[static_cast<int>(SaveOutcome::created)] +
                             counts[static_cast<int>(SaveOutcome::changed)] +
                             counts[static_cast<int>(SaveOutcome::unchanged)];
        say(file + ":" + std::to_string(stoppedAt),
            "the shop is locked by another program: import stopped after " + std::to_string(saved) +
                " rows saved; " + std::to_string(notImported) + " rows from here on not imported");
    }
    std::fprintf(stderr, "%s: %s: %s%s%zu created, %zu changed, %zu unchanged, %zu refused\n",
                 kProgram, file.c_str(), readAs(form).c_str(),
                 dryRun ? "dry run, nothing written: would be " : "",
                 counts[static_cast<int>(SaveOutcome::created)],
                 counts[static_cast<int>(SaveOutcome::changed)],
                 counts[static_cast<int>(SaveOutcome::unchanged)],
                 counts[static_cast<int>(SaveOutcome::refused)]);
    return counts[static_cast<int>(SaveOutcome::refused)] == 0 && again ? kExitOk : kExitProblem;
}

}  // namespace shop

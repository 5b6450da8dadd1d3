// The shop tool's commands and the text, table and CSV helpers they share. Every
// file of the shop is read and written through the bookstore library.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bookstore.h"
#include "looklock.h"

namespace shop {

constexpr const char* kProgram = "tavora-shop";
constexpr const char* kIndexFile = "index.txt";  // named in messages
// What a book file that did not read back whole holds; the programs refuse to
// rewrite it, as its cut end would be lost.
constexpr const char* kNotWhole = "a field longer than 49 bytes, a zero byte or a sixth field";

// Exit statuses: all went well, a problem was found or met, a usage error.
constexpr int kExitOk = 0;
constexpr int kExitProblem = 1;
constexpr int kExitUsage = 2;

// How the texts of the shop's files are written out: the windows store Latin-1
// (one byte a character), written as UTF-8; utf8 passes bytes through unchanged.
enum class Encoding { latin1, utf8 };

// "tavora-shop: WHERE: WHAT" on standard error.
void say(const std::string& where, const std::string& what);

// ---------------------------------------------------------------- texts

enum class Conversion { ok, notUtf8, notWindows1252, notLatin1 };
Conversion utf8ToLatin1(const std::string& in, std::string* out);
std::string latin1ToUtf8(const std::string& in);
// Lower case without accents, for ASCII and every Latin-1 letter: "Crème",
// "CREME" and "creme" fold alike, "Æ" to "ae" and "ß" to "ss".
std::string foldLatin1(const std::string& text);

// ---------------------------------------------------------------- CSV characters

// How the characters of a CSV file are written. Spreadsheets write UTF-8 (with or
// without a byte-order mark) or Windows-1252, which is Latin-1 but for 0x80 to
// 0x9F: there it has "€", typographic quotes and dashes, and five bytes undefined.
enum class CsvEncoding { automatic, utf8, utf8Bom, windows1252, latin1 };
const char* csvEncodingName(CsvEncoding encoding);  // "UTF-8", "Windows-1252", ...
// A CSV's bytes as they come, a block at a time, from its start each time it is
// read again: a file of the user's (never a shop file) or a text held already.
// Every reader of a CSV holds a block of it and, of a row, at most kCsvHeldCells
// cells of at most kCsvCellBound bytes each.
constexpr size_t kCsvBlock = 64 * 1024;
constexpr size_t kCsvCellBound = 64 * 1024;  // bytes; far beyond any field of a book
constexpr size_t kCsvHeldCells = 64;         // of a row; the rest only counted
class CsvInput {
public:
    explicit CsvInput(std::string_view bytes) : bytes_(bytes) {}
    // A file that can be read again (openCsvFile makes one of a pipe).
    explicit CsvInput(FILE* file) : file_(file) {}
    size_t blockSize = kCsvBlock;  // smaller in tests, to put a block's end anywhere

    bool restart();
    size_t read(char* into, size_t size);  // 0 at the end or when a read failed
    bool failed() const;

private:
    std::string_view bytes_;
    size_t at_ = 0;
    FILE* file_ = nullptr;
};
// Opens the CSV at path for reading (nullptr and errno when it can't be): a
// regular file as it is; anything else (a pipe, a terminal) copied as it is read
// into a temporary file, as the CSV is read more than once.
FILE* openCsvFile(const std::string& path);

// What automatic reads a file as: UTF-8 when it begins with a byte-order mark or
// holds UTF-8's characters of two bytes or more (a stray other byte in such a
// file is refused where it is, never read as two wrong letters); Windows-1252
// when it holds other bytes from 0x80 up and no UTF-8 character; UTF-8 (which
// is ASCII there) when it holds neither. Read until that is known: up to the
// first UTF-8 character, or to the end when there is none.
CsvEncoding detectCsvEncoding(CsvInput& in);
CsvEncoding detectCsvEncoding(const std::string& bytes);
// One cell of a file in the encoding (not automatic) as the shop's Latin-1.
Conversion csvToLatin1(const std::string& in, CsvEncoding encoding, std::string* out);
// A cell as UTF-8 for a message; a byte with no character shows as U+FFFD.
std::string csvToUtf8(const std::string& in, CsvEncoding encoding);
// A cell as a message quotes it, in double quotes: UTF-8 as csvToUtf8 makes it, a
// zero byte as "\0", and no more than its first 40 characters, then "...".
std::string quotedCell(const std::string& cell, CsvEncoding encoding);
// A cell's text as a message shows it: whole when a field could hold it (49
// bytes), else its first 40 bytes and "...".
std::string shortText(const std::string& text);
// The shop's Latin-1 in the encoding; false when a character has no byte there
// (Windows-1252 has none for Latin-1's control characters 0x80 to 0x9F).
bool latin1ToCsv(const std::string& in, CsvEncoding encoding, std::string* out);

// ---------------------------------------------------------------- CSV

struct CsvRow {
    int line;                        // where the row begins, from 1
    std::vector<std::string> cells;  // the first kCsvHeldCells of them
    size_t width = 0;                // how many cells the row has
    bool blank = true;               // every cell empty, those not held too
};
// Why a CSV could not be read to its end, and where.
struct CsvFault {
    enum Kind { none, malformed, longCell, unreadable } kind = none;
    int line = 0;       // of the fault; of the row for a cell too long
    std::string start;  // the start of a cell too long, enough to quote
};
// What a message says of the fault (after FILE:LINE, or FILE when unreadable).
std::string csvFaultText(const CsvFault& fault, CsvEncoding encoding);
// Says it so, with more after it.
void sayCsvFault(const std::string& file, const CsvFault& fault, CsvEncoding encoding,
                 const std::string& more = "");
// Reads RFC 4180 CSV (LF or CRLF, a leading byte-order mark dropped) from its
// start with the separator between cells, each row visited as it ends. False on
// a fault (a quote out of place, a cell longer than kCsvCellBound, a failed
// read), the rows before it visited.
bool readCsv(CsvInput& in, char separator, const std::function<void(CsvRow&& row)>& visit,
             CsvFault* fault);
// The same of bytes held: all rows, or a row at a time; *errorLine on a fault.
bool parseCsv(const std::string& bytes, std::vector<CsvRow>* rows, int* errorLine,
              char separator = ',');
bool parseCsv(const std::string& bytes, const std::function<void(CsvRow&& row)>& visit,
              int* errorLine, char separator);
// The separator of a file whose header names are known: the first of ",", ";"
// and tab that splits the header line into names isName takes; "," when none
// does, or when the header line is longer than kCsvCellBound.
char findSeparator(CsvInput& in, const std::function<bool(const std::string&)>& isName);
char findSeparator(const std::string& bytes, const std::function<bool(const std::string&)>& isName);
// A number written with a decimal comma ("12,50", "3,") with a point instead;
// any other text as it is.
std::string withDecimalPoint(const std::string& cell);
// One cell, quoted where it must be, and behind a single quote where a
// spreadsheet would take it as a formula ("=", "+", "@", tab or CR first, or a
// "-" that is not of a number), so that it shows as the text it is.
std::string csvCell(std::string text, char separator = ',');
// What csvCell wrote a text as, read back: the text without that quote.
std::string cellText(std::string cell);

// ---------------------------------------------------------------- output

// What a terminal takes when no --encoding is given: latin1 (the shop's texts
// as UTF-8) where the locale's character set is UTF-8 or plain ASCII; utf8 (the
// bytes unchanged) where it is another, such as ISO-8859-1.
Encoding localeEncoding();
// A text of the shop's in the output encoding.
std::string inEncoding(const std::string& text, Encoding encoding);
// A stored text as people read it: "|" as space, in the output encoding.
std::string shownText(std::string_view stored, Encoding encoding);

using Row = std::vector<std::string>;
// Rows on standard output, columns two spaces apart and as wide as their widest
// cell; those marked right-aligned (the figures) are, the others left-aligned.
void printTable(const std::vector<Row>& rows, const std::vector<bool>& right);
// The same a row at a time, for a table too long to hold: each row measured into
// the column widths first, then each printed with them.
void measureRow(const Row& row, std::vector<size_t>* widths);
void printRow(const Row& row, const std::vector<size_t>& widths, const std::vector<bool>& right);

// CSV rows with CRLF line ends, written out in pieces as they are made.
class CsvWriter {
public:
    explicit CsvWriter(FILE* out, char separator = ',', bool byteOrderMark = false);
    void cell(std::string text);  // the next cell of the row being made
    void endRow();
    void dropRow();  // forgets the row being made
    void row(const Row& cells);
    // Writes what is left; false when any write failed.
    bool finish();

private:
    FILE* out_;
    char separator_;
    std::string buffer_;
    size_t rowStart_ = 0;
    size_t cells_ = 0;
    bool written_ = true;
};

// How a CSV is read: the encoding (automatic: found from the bytes) and the
// separator (0: found from the header). With ";" or tab between cells a price or
// quantity may have a decimal comma.
struct CsvReading {
    CsvEncoding encoding = CsvEncoding::automatic;
    char separator = 0;
};
// How a CSV is written: the encoding (utf8, utf8Bom or windows1252), the
// separator, and prices and quantities with a decimal comma.
struct CsvWriting {
    CsvEncoding encoding = CsvEncoding::utf8;
    char separator = ',';
    bool decimalComma = false;
};

// ---------------------------------------------------------------- the books of the shop

struct ShopBook {
    std::string isbn;
    BookRecord record;
};
// Visits the listed books in index order (each ISBN once), and with all the
// unlisted book files after them. Books that can't be read are reported and
// make the result false; so do books that did not read back whole, which are
// visited as far as they were read.
// tell false: the same walk, saying nothing (a second walk of one command).
// index: the walk to read the index with, for a command that walks twice (its
// memory then serves both); none: one of its own.
bool forEachBook(bool all, const std::function<void(const ShopBook& book)>& visit, bool tell = true,
                 ListedWalk* index = nullptr);
// A file whose first line begins with a CSV header, as export writes it and
// import reads it: a CSV left in the shop, not a book.
bool looksLikeCsv(const std::string& name);
// Whether the file reads whole as a book: five fields, a price and a stock that
// are numbers, and no CSV.
bool readsAsBook(const std::string& isbn);

// ---------------------------------------------------------------- the journal read for reports

// Why the journal can't be read, "" when it can (or is missing: no changes yet).
std::string journalProblem(JournalRead state);
// Reads the journal, warning of each line that is not a journal line; false
// (said) when the journal can't be read.
bool readForReport(const std::function<void(const JournalLine& line)>& visit);
// An amount of cents as the till shows it: "-12.50".
std::string cents(std::int64_t amount);

// Local time of a journal time, "2026-12-25 14:03:09", through the C library's
// time zone. The journal is in time order, so the last minute is kept.
class LocalTimes {
public:
    std::string of(std::string_view utc);

private:
    std::string minute_;
    std::string local_;
};

// ---------------------------------------------------------------- check

// Where, what: one problem found.
using Report = std::function<void(const std::string& where, const std::string& what)>;
// The journal's problems (its numbering, money and voids) and the books whose
// stock is not what their last line left.
void checkJournal(const Report& report);

// ---------------------------------------------------------------- commands

int checkShop(Encoding encoding);
int listBooks(bool all, Encoding encoding);
int findBooks(const std::string& text, Encoding encoding);
int exportBooks(bool all, Encoding encoding, const CsvWriting& writing, FILE* out);
// Warns of an ISBN written with hyphens or spaces, or with a wrong check digit;
// with isbnDigits one written with separators is stored in its digits.
int importBooks(const std::string& file, CsvInput& csv, bool dryRun, Encoding encoding,
                const CsvReading& reading = {}, bool isbnDigits = false);
// Removes listed books, and files the index does not list that read as books
// (any file with --force).
int removeBooks(const std::vector<std::string>& isbns, bool force);
// Makes the search catalog anew from every listed book.
int makeCatalog();
// Puts a till's float (the cash put in at the start) or its counted cash (at the
// end) on record, an amount in exact cents ("150", "150.5", "150.50").
int countDrawer(const std::string& till, JournalKind kind, const std::string& amount);

// One book of a delivery: its ISBN and copies as given, and where they were
// given (FILE:LINE, or "" on the command line).
struct Delivery {
    std::string isbn;
    std::string copies;
    std::string where;
};
// Visits the rows of a delivery's CSV (columns isbn and copies), read as import
// reads a CSV, from its start; false (said) when the file is no such CSV. The
// reading's automatic encoding and separator are found on the first read and
// kept in it for the next.
bool readDeliveries(const std::string& file, CsvInput& csv, Encoding encoding, CsvReading* reading,
                    const std::function<void(const Delivery& book)>& visit);
// Each delivery, visited in turn; false when they could not all be had (said).
using Deliveries = std::function<bool(const std::function<void(const Delivery& book)>& visit)>;
// Counts each delivery into its book's stock (copies below zero: sent back), one
// locked update a book, on record as a delivery. A book not in the shop, copies
// that are no whole number or a stock that is no number is refused with its line;
// nothing else stops. With dryRun nothing is written.
int receiveBooks(const Deliveries& books, bool dryRun, Encoding encoding);
// The reorder list: the listed books whose stock is below `below`, each
// publisher's together (publishers in byte order), the fewest copies first.
// False when a book or a stock could not be read (said).
struct ReorderBook {
    ShopBook book;
    double stock;
};
bool reorderList(double below, std::vector<ReorderBook>* books);
// The copies that bring a stock up to `to`, whole copies, none when it is there.
long long copiesToOrder(double stock, double to);
// The reorder list as a table or CSV; with to, how many copies to order of each.
int listBooksBelow(double below, const double* to, bool csv, Encoding encoding);

struct SalesOptions {
    std::string day;   // YYYY-MM-DD, local time; empty: today (unless from or to)
    std::string from;  // a span of local days, both included
    std::string to;
    std::string till;  // only this till's lines
    std::string by;    // "", "book", "till", "day", "hour" or "drawer"
    bool csv = false;
    int taxRate = 0;  // the shop's tax rate in hundredths of a percent; 0: no tax shown
};
// The drawer's figures of a till, a day or an hour, summed from the journal's lines.
struct Takings {
    long long sales = 0;
    long long copies = 0;     // sold
    long long netCopies = 0;  // sold, less those returned and voided
    // Summed wide: amounts near the 64-bit limit add up without wrapping.
    CentsSum takings;
    CentsSum returns;
    CentsSum voids;
    long long customers = 0;  // customer sales ended here
    CentsSum cash;            // of the lines of customer sales paid in cash
    CentsSum card;            // ... and by card
    CentsSum tax;             // the tax the net holds, summed from each receipt's

    void add(const JournalLine& line);
    CentsSum net() const { return takings + returns + voids; }
    // Its row of sales' till, day and hour tables: key, sales, copies, takings,
    // returns, voids, net, customers, cash, card; with a tax rate also the tax
    // and the net less it.
    Row row(const std::string& key, bool withTax = false) const;
};
// The heading of a table of Takings rows, its first column named key.
Row takingsHeading(const std::string& key, bool withTax);
struct BookTotal {
    std::string name;  // as stored, from the book's last line in the span
    long long copies = 0;
    CentsSum amount;
};
// A till's drawer on one day: its float and count, as the last of each line
// says, and the cash its sales took.
struct Drawer {
    bool floated = false;
    std::int64_t floatCents = 0;
    bool counted = false;
    std::int64_t countedCents = 0;
    CentsSum cash;  // every line but those of customer sales paid by card

    CentsSum expected() const {
        CentsSum all = cash;
        return all += floatCents;
    }
    // Its row of the drawers' table: till, day, float, cash, expected, counted,
    // over or short (the last two empty until it is counted).
    Row row(const std::string& till, const std::string& day) const;
};
// Everything sales and the day's page show of a span, summed once.
struct SalesSums {
    std::string from, to;  // the local days, both included
    Takings total;
    std::map<std::string, Takings> tills;
    std::map<std::string, Takings> days;     // "2026-12-24"
    std::map<std::string, Takings> hours;    // "2026-12-24 14:00", local time
    std::map<std::string, BookTotal> books;  // by ISBN
    std::map<std::pair<std::string, std::string>, Drawer> drawers;  // by till and day
    bool drawerLines = false;  // a float or a count is on record in the span
};
// Sums the lines of the options' span (and till) that count. kExitOk; kExitUsage
// for a day that is no date; kExitProblem when the journal can't be read (said).
int sumSales(const SalesOptions& options, SalesSums* sums);
int salesReport(const SalesOptions& options, Encoding encoding);
// The day's page: the span's figures as sales --csv has them, charts of the
// takings by hour, per till, by cash and card and of the ten best-selling
// books, and the reorder list of the books below `below`, written to FILE.
int dayPage(const SalesOptions& options, double below, const std::string& file, Encoding encoding);
// The journal's lines (the last `tail` when above zero), as a table or CSV.
int showJournal(long tail, bool csv, Encoding encoding);
int voidLine(long long seq);
// settle: makes a change that did not reach its book (cut off between its journal
// line and the book) at last, with a settle line; no money moves.
int settleLine(long long seq);
// Receipt N (0: the last one) again from the journal: as text on standard output,
// to TAVORA_RECEIPT_PRINTER with print, or as a PDF into the file pdf names.
int showReceipt(long long number, bool print, const std::string& pdf, Encoding encoding);
// The settings in force and where each came from; the bad lines on standard error.
int showSettings(Encoding encoding);
// Says what is wrong with the settings file, a line each; returns how many.
int saySettingsProblems(const SettingsRead& read);
// Run at the same time on every machine that mounts the shop directory: turns
// under the shop lock that read and write as a sale does. kExitOk when no turn
// met a stale read, a lost update, a failed lock exclusion, ESTALE or a torn file.
int selfTestShared(int rounds, int waitSeconds);
// The whole shop, as one moment while the tills sell, into the archive FILE (tar,
// compressed where its name ends in .gz, .tgz, .xz, .zst or .bz2).
int backupShop(const std::string& file);
// A backup into an empty or new directory, byte for byte, then checked. An entry
// that is no flat file of a shop refuses the whole archive, and nothing is left.
int restoreShop(const std::string& file, const std::string& directory, Encoding encoding);

}  // namespace shop

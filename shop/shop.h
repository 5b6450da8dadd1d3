// The shop tool's commands and the text and CSV helpers they share. Every file
// of the shop is read and written through the bookstore library.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bookstore.h"

namespace shop {

constexpr const char* kProgram = "tavora-shop";
constexpr const char* kIndexFile = "index.txt";  // named in messages

// Exit statuses: all went well, a problem was found or met, a usage error.
constexpr int kExitOk = 0;
constexpr int kExitProblem = 1;
constexpr int kExitUsage = 2;

// How the texts of the shop's files are taken: the windows store Latin-1 (one
// byte a character); utf8 passes bytes through unchanged.
enum class Encoding { latin1, utf8 };

// "tavora-shop: WHERE: WHAT" on standard error.
void say(const std::string& where, const std::string& what);

// ---------------------------------------------------------------- texts

enum class Conversion { ok, notUtf8, notLatin1 };
Conversion utf8ToLatin1(const std::string& in, std::string* out);
std::string latin1ToUtf8(const std::string& in);
// A stored field as people read it: "|" as space, in the output encoding.
std::string shownField(const char* stored, Encoding encoding);
// Lower case, for ASCII and the Latin-1 letters.
std::string foldLatin1(const std::string& text);

// ---------------------------------------------------------------- CSV

struct CsvRow {
    int line;  // where the row begins, from 1
    std::vector<std::string> cells;
};
// Parses RFC 4180 CSV (LF or CRLF, a leading byte-order mark dropped). On a
// malformed file, false with the line in *errorLine.
bool parseCsv(const std::string& bytes, std::vector<CsvRow>* rows, int* errorLine);
// One cell, quoted where it must be.
std::string csvCell(std::string text);

// ---------------------------------------------------------------- the books of the shop

struct ShopBook {
    std::string isbn;
    BookRecord record;
};
// Visits the listed books in index order (each ISBN once), and with all the
// unlisted book files after them. Books that can't be read are reported and
// make the result false.
bool forEachBook(bool all, const std::function<void(const ShopBook& book)>& visit);

// ---------------------------------------------------------------- commands

int checkShop();
int listBooks(bool all, Encoding encoding);
int findBooks(const std::string& text, Encoding encoding);
int exportBooks(bool all, Encoding encoding, FILE* out);
int importBooks(const std::string& file, const std::string& bytes, bool dryRun, Encoding encoding);
int removeBooks(const std::vector<std::string>& isbns);
// The books whose stock is below `below`, as list shows them.
int listBooksBelow(double below, Encoding encoding);

struct SalesOptions {
    std::string day;   // YYYY-MM-DD, local time; empty: today (unless from or to)
    std::string from;  // a span of local days, both included
    std::string to;
    std::string till;  // only this till's lines
    std::string by;    // "", "book", "till", "day" or "hour"
    bool csv = false;
};
int salesReport(const SalesOptions& options);
// The journal's lines (the last `tail` when above zero), as a table or CSV.
int showJournal(long tail, bool csv);
int voidLine(long long seq);
// The journal's problems and the books whose stock is not what their last line
// left, for check: where, what.
void checkJournal(const std::function<void(const std::string&, const std::string&)>& report);

}  // namespace shop

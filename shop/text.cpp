// Texts between the shop's Latin-1 bytes and the UTF-8 of terminals and
// spreadsheets, and CSV read with libcsv and written in RFC 4180 form.
#include <csv.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "shop.h"

namespace shop {

void say(const std::string& where, const std::string& what) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, where.c_str(), what.c_str());
}

namespace {

// The UTF-8 character at in[i]: its length and code point, or 0 when the bytes
// there are no UTF-8 (a stray byte, a cut character, an overlong form, a
// surrogate or a point past Unicode).
size_t utf8Character(const std::string& in, size_t i, unsigned long* point) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    if (c < 0x80) {
        *point = c;
        return 1;
    }
    size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (length == 0 || c > 0xF4 || i + length > in.size()) return 0;
    unsigned long p = c & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        unsigned char next = static_cast<unsigned char>(in[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        p = (p << 6) | (next & 0x3F);
    }
    static const unsigned long kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (p < kSmallest[length] || (p >= 0xD800 && p <= 0xDFFF) || p > 0x10FFFF) return 0;
    *point = p;
    return length;
}

// Windows-1252's characters for the bytes 0x80 to 0x9F, 0 where it has none;
// from 0xA0 up, and below 0x80, a byte is the Latin-1 character of its value.
// clang-format off
const unsigned short kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};
// clang-format on

// The Unicode character of a Windows-1252 byte, 0 for the five it leaves undefined.
unsigned long windows1252Character(unsigned char c) {
    return c >= 0x80 && c < 0xA0 ? kWindows1252High[c - 0x80] : c;
}

void appendUtf8(unsigned long point, std::string* out) {
    if (point < 0x80) {
        *out += static_cast<char>(point);
    } else if (point < 0x800) {
        *out += static_cast<char>(0xC0 | (point >> 6));
        *out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        *out += static_cast<char>(0xE0 | (point >> 12));
        *out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

const char kByteOrderMark[] = "\xEF\xBB\xBF";

}  // namespace

Conversion utf8ToLatin1(const std::string& in, std::string* out) {
    out->clear();
    bool lacking = false;
    for (size_t i = 0; i < in.size();) {
        unsigned long point = 0;
        size_t length = utf8Character(in, i, &point);
        if (length == 0) return Conversion::notUtf8;
        if (point > 0xFF)
            lacking = true;
        else
            *out += static_cast<char>(point);
        i += length;
    }
    return lacking ? Conversion::notLatin1 : Conversion::ok;
}

std::string latin1ToUtf8(const std::string& in) {
    // Most texts are ASCII, and come back as they are.
    if (std::all_of(in.begin(), in.end(), [](char c) { return (c & 0x80) == 0; })) return in;
    std::string out;
    out.reserve(in.size() * 2);
    for (char ch : in) appendUtf8(static_cast<unsigned char>(ch), &out);
    return out;
}

std::string foldLatin1(const std::string& text) {
    // Latin-1's letters from 0xC0 up, capitals and small ones, as ASCII; the
    // signs 0xD7 and 0xF7 stay as they are.
    // clang-format off
    static const char* const kFolded[64] = {
        "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
        "d", "n", "o", "o", "o", "o", "o", "\xD7", "o", "u", "u", "u", "u", "y", "th", "ss",
        "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
        "d", "n", "o", "o", "o", "o", "o", "\xF7", "o", "u", "u", "u", "u", "y", "th", "y",
    };
    // clang-format on
    std::string folded;
    folded.reserve(text.size());
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 'A' && c <= 'Z')
            folded += static_cast<char>(c + 0x20);
        else if (c >= 0xC0)
            folded += kFolded[c - 0xC0];
        else if (c == 0xAA || c == 0xBA)  // the ordinal letters of "1ª" and "Nº"
            folded += c == 0xAA ? 'a' : 'o';
        else
            folded += ch;
    }
    return folded;
}

const char* csvEncodingName(CsvEncoding encoding) {
    switch (encoding) {
        case CsvEncoding::automatic: return "found from the bytes";
        case CsvEncoding::utf8: return "UTF-8";
        case CsvEncoding::utf8Bom: return "UTF-8 with a byte-order mark";
        case CsvEncoding::windows1252: return "Windows-1252";
        case CsvEncoding::latin1: return "Latin-1";
    }
    return "";
}

bool CsvInput::restart() {
    at_ = 0;
    if (file_ == nullptr) return true;
    std::clearerr(file_);
    return std::fseek(file_, 0, SEEK_SET) == 0;
}

size_t CsvInput::read(char* into, size_t size) {
    if (file_ != nullptr) return std::fread(into, 1, size, file_);
    const size_t n = std::min(size, bytes_.size() - at_);
    std::memcpy(into, bytes_.data() + at_, n);
    at_ += n;
    return n;
}

bool CsvInput::failed() const { return file_ != nullptr && std::ferror(file_) != 0; }

FILE* openCsvFile(const std::string& path) {
    FILE* in = std::fopen(path.c_str(), "rb");
    struct stat st;
    if (in == nullptr || (::fstat(::fileno(in), &st) == 0 && S_ISREG(st.st_mode))) return in;
    FILE* copy = std::tmpfile();
    char block[kCsvBlock];
    size_t n = 0;
    while (copy != nullptr && (n = std::fread(block, 1, sizeof block, in)) > 0)
        if (std::fwrite(block, 1, n, copy) != n) break;
    const int error = std::ferror(in) != 0 ? errno : copy == nullptr || n > 0 ? ENOSPC : 0;
    std::fclose(in);
    if (error != 0 || std::fflush(copy) != 0) {
        if (copy != nullptr) std::fclose(copy);
        errno = error != 0 ? error : EIO;
        return nullptr;
    }
    std::rewind(copy);
    return copy;
}

namespace {

// Reads the first bytes of the input into *head, up to size of them (fewer only
// at its end): what a byte-order mark or a header line is looked for in.
void readHead(CsvInput& in, size_t size, std::string* head) {
    head->assign(size, '\0');
    size_t got = 0, n = 0;
    while (got < size && (n = in.read(&(*head)[got], std::min(in.blockSize, size - got))) > 0)
        got += n;
    head->resize(got);
}

}  // namespace

CsvEncoding detectCsvEncoding(CsvInput& in) {
    std::string bytes;
    if (!in.restart()) return CsvEncoding::utf8;
    readHead(in, 3, &bytes);
    if (bytes == kByteOrderMark) return CsvEncoding::utf8;
    // Block by block, with the start of a character cut by a block's end carried
    // over to the next.
    std::vector<char> block(std::max<size_t>(in.blockSize, 1));
    bool otherHigh = false;
    for (bool end = false; !end;) {
        const size_t n = in.read(block.data(), block.size());
        end = n == 0;
        bytes.append(block.data(), n);
        size_t i = 0;
        for (; i < bytes.size(); ++i) {
            if ((bytes[i] & 0x80) == 0) continue;
            // The longest character, four bytes, may be cut by the block's end.
            if (!end && i + 4 > bytes.size()) break;
            unsigned long point = 0;
            const size_t length = utf8Character(bytes, i, &point);
            // One UTF-8 character decides it, whatever follows.
            if (length > 0) return CsvEncoding::utf8;
            otherHigh = true;
        }
        bytes.erase(0, i);
    }
    return otherHigh ? CsvEncoding::windows1252 : CsvEncoding::utf8;
}

CsvEncoding detectCsvEncoding(const std::string& bytes) {
    CsvInput in(bytes);
    return detectCsvEncoding(in);
}

Conversion csvToLatin1(const std::string& in, CsvEncoding encoding, std::string* out) {
    switch (encoding) {
        case CsvEncoding::latin1: *out = in; return Conversion::ok;
        case CsvEncoding::windows1252: {
            out->clear();
            bool lacking = false;
            for (char ch : in) {
                unsigned long point = windows1252Character(static_cast<unsigned char>(ch));
                if (point == 0 && ch != '\0') return Conversion::notWindows1252;
                if (point > 0xFF)
                    lacking = true;
                else
                    *out += ch;
            }
            return lacking ? Conversion::notLatin1 : Conversion::ok;
        }
        case CsvEncoding::automatic:
        case CsvEncoding::utf8:
        case CsvEncoding::utf8Bom: break;
    }
    return utf8ToLatin1(in, out);
}

std::string csvToUtf8(const std::string& in, CsvEncoding encoding) {
    if (encoding == CsvEncoding::latin1) return latin1ToUtf8(in);
    std::string out;
    for (size_t i = 0; i < in.size();) {
        unsigned long point = 0;
        size_t length = 1;
        if (encoding == CsvEncoding::windows1252) {
            point = windows1252Character(static_cast<unsigned char>(in[i]));
            if (point == 0 && in[i] != '\0') point = 0xFFFD;
        } else if ((length = utf8Character(in, i, &point)) == 0) {
            length = 1;
            point = 0xFFFD;
        }
        if (point > 0xFFFF) {
            out.append(in, i, length);  // a UTF-8 character of four bytes, as it is
        } else {
            appendUtf8(point, &out);
        }
        i += length;
    }
    return out;
}

std::string quotedCell(const std::string& cell, CsvEncoding encoding) {
    constexpr size_t kShown = 40;  // characters
    // Four bytes at most a character: the start is all that is converted.
    std::string shown = csvToUtf8(cell.substr(0, kShown * 4), encoding);
    size_t characters = 0;
    size_t end = 0;
    for (; end < shown.size(); ++end)
        if ((static_cast<unsigned char>(shown[end]) & 0xC0) != 0x80 && characters++ == kShown)
            break;
    const bool cut = end < shown.size() || cell.size() > kShown * 4;
    shown.resize(end);
    std::string quoted = "\"";
    for (char c : shown) quoted += c == '\0' ? std::string("\\0") : std::string(1, c);
    return quoted + (cut ? "...\"" : "\"");
}

std::string shortText(const std::string& text) {
    constexpr size_t kShown = 40;
    return text.size() < kFieldSize ? text : text.substr(0, kShown) + "...";
}

bool latin1ToCsv(const std::string& in, CsvEncoding encoding, std::string* out) {
    if (encoding != CsvEncoding::windows1252) {
        *out = latin1ToUtf8(in);
        return true;
    }
    *out = in;
    return std::none_of(in.begin(), in.end(), [](char ch) {
        unsigned char c = static_cast<unsigned char>(ch);
        return c >= 0x80 && c < 0xA0;
    });
}

std::string csvFaultText(const CsvFault& fault, CsvEncoding encoding) {
    switch (fault.kind) {
        case CsvFault::none: break;
        case CsvFault::malformed: return "malformed CSV (a quote out of place)";
        case CsvFault::longCell:
            return "a cell longer than " + std::to_string(kCsvCellBound / 1024) + " KiB, " +
                   quotedCell(fault.start, encoding) + ": no book field is that long";
        case CsvFault::unreadable: return "could not be read to its end";
    }
    return "";
}

void sayCsvFault(const std::string& file, const CsvFault& fault, CsvEncoding encoding,
                 const std::string& more) {
    say(fault.kind == CsvFault::unreadable ? file : file + ":" + std::to_string(fault.line),
        csvFaultText(fault, encoding) + more);
}

namespace {

// What quotedCell shows of a cell, and one byte more to show that it goes on.
constexpr size_t kQuotedBytes = 40 * 4 + 1;

struct CsvBuilder {
    const std::function<void(CsvRow&& row)>* visit;
    CsvRow row;
    CsvFault* fault;
};

void onCell(void* data, size_t size, void* builder) {
    auto* b = static_cast<CsvBuilder*>(builder);
    if (b->fault->kind != CsvFault::none) return;
    const char* cell = static_cast<const char*>(data);
    if (size > kCsvCellBound) {
        *b->fault = {CsvFault::longCell, b->row.line, std::string(cell, kQuotedBytes)};
        return;
    }
    if (b->row.cells.size() < kCsvHeldCells) b->row.cells.emplace_back(cell, size);
    ++b->row.width;
    b->row.blank = b->row.blank && size == 0;
}

void onRowEnd(int, void* builder) {
    auto* b = static_cast<CsvBuilder*>(builder);
    if (b->fault->kind != CsvFault::none) return;
    const int line = b->row.line;
    (*b->visit)(std::move(b->row));
    b->row = CsvRow{line, {}};
}

// A cell's spaces are its own: a name typed with a trailing space keeps it.
int noSpace(unsigned char) { return 0; }

// libcsv's state of no row begun (a row's quoted line breaks keep it begun).
constexpr int kRowNotBegun = 0;

// libcsv fed a piece at a time, each ending at a line's end or a block's, so
// that a row is known by the line it begins on.
class CsvFeed {
public:
    CsvFeed(char separator, const std::function<void(CsvRow&& row)>& visit, CsvFault* fault)
        : builder_{&visit, CsvRow{1, {}}, fault} {
        ok_ = csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI) == 0;
        csv_set_space_func(&parser_, noSpace);
        csv_set_delim(&parser_, static_cast<unsigned char>(separator));
        // Grown by this much at a time, a cell of the bound takes a few steps.
        csv_set_blk_size(&parser_, 4096);
    }
    ~CsvFeed() { csv_free(&parser_); }
    CsvFeed(const CsvFeed&) = delete;
    CsvFeed& operator=(const CsvFeed&) = delete;

    bool feed(const char* data, size_t size) {
        for (size_t start = 0; ok_ && start < size;) {
            const void* newline = std::memchr(data + start, '\n', size - start);
            const size_t end =
                newline != nullptr ? static_cast<const char*>(newline) - data + 1 : size;
            if (parser_.pstate == kRowNotBegun) builder_.row.line = line_;
            if (csv_parse(&parser_, data + start, end - start, onCell, onRowEnd, &builder_) !=
                end - start) {
                *builder_.fault = {CsvFault::malformed, line_, ""};
                ok_ = false;
            } else if (builder_.fault->kind != CsvFault::none) {
                ok_ = false;
            } else if (parser_.entry_pos > kCsvCellBound) {
                // The cell begun is already too long: its start is all that is kept.
                *builder_.fault = {
                    CsvFault::longCell, builder_.row.line,
                    std::string(reinterpret_cast<const char*>(parser_.entry_buf), kQuotedBytes)};
                ok_ = false;
            }
            if (newline != nullptr) ++line_;
            start = end;
        }
        return ok_;
    }

    bool finish() {
        if (!ok_) return false;
        if (csv_fini(&parser_, onCell, onRowEnd, &builder_) != 0) {
            // A quoted cell never closed: the row it began in.
            *builder_.fault = {CsvFault::malformed, builder_.row.line, ""};
            return false;
        }
        return builder_.fault->kind == CsvFault::none;
    }

private:
    csv_parser parser_{};
    CsvBuilder builder_;
    int line_ = 1;
    bool ok_ = false;
};

}  // namespace

bool readCsv(CsvInput& in, char separator, const std::function<void(CsvRow&& row)>& visit,
             CsvFault* fault) {
    *fault = {};
    CsvFeed feed(separator, visit, fault);
    std::string head;
    if (!in.restart()) {
        *fault = {CsvFault::unreadable, 0, ""};
        return false;
    }
    readHead(in, 3, &head);
    bool ok = feed.feed(head.data(), head == kByteOrderMark ? 0 : head.size());
    std::vector<char> block(std::max<size_t>(in.blockSize, 1));
    size_t n = 0;
    while (ok && (n = in.read(block.data(), block.size())) > 0) ok = feed.feed(block.data(), n);
    if (ok && in.failed()) {
        *fault = {CsvFault::unreadable, 0, ""};
        ok = false;
    }
    return feed.finish() && ok;
}

bool parseCsv(const std::string& bytes, std::vector<CsvRow>* rows, int* errorLine, char separator) {
    rows->clear();
    return parseCsv(
        bytes, [rows](CsvRow&& row) { rows->push_back(std::move(row)); }, errorLine, separator);
}

bool parseCsv(const std::string& bytes, const std::function<void(CsvRow&& row)>& visit,
              int* errorLine, char separator) {
    CsvInput in(bytes);
    CsvFault fault;
    if (readCsv(in, separator, visit, &fault)) return true;
    *errorLine = fault.line;
    return false;
}

char findSeparator(CsvInput& in, const std::function<bool(const std::string&)>& isName) {
    std::string head;
    if (!in.restart()) return ',';
    readHead(in, 3 + kCsvCellBound, &head);
    const size_t start = head.compare(0, 3, kByteOrderMark) == 0 ? 3 : 0;
    const size_t end = head.find('\n', start);
    // A header line of known names is short: one longer than this is none.
    if (end == std::string::npos && head.size() == 3 + kCsvCellBound) return ',';
    const std::string header =
        head.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
    for (char separator : {',', ';', '\t'}) {
        std::vector<CsvRow> rows;
        int ignored;
        if (parseCsv(header, &rows, &ignored, separator) && rows.size() == 1 &&
            rows[0].width == rows[0].cells.size() &&
            std::all_of(rows[0].cells.begin(), rows[0].cells.end(), isName))
            return separator;
    }
    return ',';
}

char findSeparator(const std::string& bytes,
                   const std::function<bool(const std::string&)>& isName) {
    CsvInput in(bytes);
    return findSeparator(in, isName);
}

std::string withDecimalPoint(const std::string& cell) {
    size_t comma = cell.find(',');
    if (comma == std::string::npos || cell.find_first_of(",.", comma + 1) != std::string::npos ||
        cell.find('.') < comma)
        return cell;
    std::string pointed = cell;
    pointed[comma] = '.';
    double ignored;
    return readWholeNumber(pointed.c_str(), &ignored) ? pointed : cell;
}

namespace {

// Whether a spreadsheet would take the text as a formula, or as the start of one:
// it begins with "=", "+", "@", a tab, a CR, or a "-" that is not of a number.
bool startsFormula(const std::string& text) {
    if (text.empty()) return false;
    if (text[0] != '-') return std::strchr("=+@\t\r", text[0]) != nullptr && text[0] != '\0';
    double ignored;
    return text.find('\0') != std::string::npos ||
           !readWholeNumber(withDecimalPoint(text).c_str(), &ignored);
}

// A text that, behind any single quotes it begins with, starts a formula: such a
// text is written behind one more quote, which spreadsheets take as "text", and
// read back without it. Quotes of a text that starts none are its own.
bool formulaBehindQuotes(const std::string& text) {
    const size_t start = text.find_first_not_of('\'');
    return start != std::string::npos && startsFormula(text.substr(start));
}

}  // namespace

std::string cellText(std::string cell) {
    if (!cell.empty() && cell[0] == '\'' && formulaBehindQuotes(cell)) cell.erase(0, 1);
    return cell;
}

std::string csvCell(std::string text, char separator) {
    if (formulaBehindQuotes(text)) text.insert(0, 1, '\'');
    const char special[] = {separator, '"', '\r', '\n', '\0'};
    bool quote = text.find_first_of(special) != std::string::npos ||
                 (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) return text;  // moved out, not copied
    std::string quoted(text.size() * 2 + 2, '\0');
    quoted.resize(csv_write(&quoted[0], quoted.size(), text.data(), text.size()));
    return quoted;
}

}  // namespace shop

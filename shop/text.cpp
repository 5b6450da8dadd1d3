// Texts between the shop's Latin-1 bytes and the UTF-8 of terminals and
// spreadsheets, and CSV read with libcsv and written in RFC 4180 form.
#include <csv.h>

#include <algorithm>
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

CsvEncoding detectCsvEncoding(const std::string& bytes) {
    if (bytes.compare(0, 3, kByteOrderMark) == 0) return CsvEncoding::utf8;
    bool sawUtf8 = false, otherHigh = false;
    for (size_t i = 0; i < bytes.size();) {
        if ((bytes[i] & 0x80) == 0) {
            ++i;
            continue;
        }
        unsigned long point = 0;
        size_t length = utf8Character(bytes, i, &point);
        if (length == 0) {
            otherHigh = true;
            ++i;
        } else {
            sawUtf8 = true;
            i += length;
        }
    }
    return otherHigh && !sawUtf8 ? CsvEncoding::windows1252 : CsvEncoding::utf8;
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

namespace {

struct CsvBuilder {
    const std::function<void(CsvRow&& row)>* visit;
    std::vector<std::string> cells;
    int rowLine = 1;
};

void onCell(void* data, size_t size, void* builder) {
    auto* b = static_cast<CsvBuilder*>(builder);
    b->cells.emplace_back(static_cast<const char*>(data), size);
}

void onRowEnd(int, void* builder) {
    auto* b = static_cast<CsvBuilder*>(builder);
    (*b->visit)({b->rowLine, std::move(b->cells)});
    b->cells.clear();
}

// A cell's spaces are its own: a name typed with a trailing space keeps it.
int noSpace(unsigned char) { return 0; }

}  // namespace

bool parseCsv(const std::string& bytes, std::vector<CsvRow>* rows, int* errorLine, char separator) {
    rows->clear();
    return parseCsv(
        bytes, [rows](CsvRow&& row) { rows->push_back(std::move(row)); }, errorLine, separator);
}

bool parseCsv(const std::string& bytes, const std::function<void(CsvRow&& row)>& visit,
              int* errorLine, char separator) {
    size_t start = bytes.compare(0, 3, kByteOrderMark) == 0 ? 3 : 0;
    csv_parser parser;
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0) return false;
    csv_set_space_func(&parser, noSpace);
    csv_set_delim(&parser, static_cast<unsigned char>(separator));
    CsvBuilder builder{&visit, {}, 1};
    // Fed a line at a time, so that a row is known by the line it begins on.
    int line = 1;
    bool ok = true;
    while (ok && start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        end = end == std::string::npos ? bytes.size() : end + 1;
        // libcsv's state 0: no row begun (a row's quoted line breaks keep it begun).
        if (parser.pstate == 0) builder.rowLine = line;
        ok = csv_parse(&parser, bytes.data() + start, end - start, onCell, onRowEnd, &builder) ==
             end - start;
        if (ok) ++line;
        start = end;
    }
    if (!ok) {
        *errorLine = line;
    } else if (csv_fini(&parser, onCell, onRowEnd, &builder) != 0) {
        // A quoted cell never closed: the row it began in.
        *errorLine = builder.rowLine;
        ok = false;
    }
    csv_free(&parser);
    return ok;
}

char findSeparator(const std::string& bytes,
                   const std::function<bool(const std::string&)>& isName) {
    size_t start = bytes.compare(0, 3, kByteOrderMark) == 0 ? 3 : 0;
    size_t end = bytes.find('\n', start);
    const std::string header =
        bytes.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
    for (char separator : {',', ';', '\t'}) {
        std::vector<CsvRow> rows;
        int ignored;
        if (parseCsv(header, &rows, &ignored, separator) && rows.size() == 1 &&
            std::all_of(rows[0].cells.begin(), rows[0].cells.end(), isName))
            return separator;
    }
    return ',';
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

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

Conversion utf8ToLatin1(const std::string& in, std::string* out) {
    out->clear();
    bool lacking = false;
    for (size_t i = 0; i < in.size();) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        if (c < 0x80) {
            *out += static_cast<char>(c);
            ++i;
            continue;
        }
        size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (length == 0 || c > 0xF4 || i + length > in.size()) return Conversion::notUtf8;
        unsigned long point = c & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(in[i + k]);
            if ((next & 0xC0) != 0x80) return Conversion::notUtf8;
            point = (point << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and points past Unicode are not UTF-8.
        static const unsigned long kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < kSmallest[length] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF)
            return Conversion::notUtf8;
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
    for (char ch : in) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string shownField(const char* stored, Encoding encoding) {
    char shown[kFieldSize];
    fieldToDisplay(stored, shown);
    return encoding == Encoding::latin1 ? latin1ToUtf8(shown) : std::string(shown);
}

std::string foldLatin1(const std::string& text) {
    std::string folded = text;
    for (char& ch : folded) {
        unsigned char c = static_cast<unsigned char>(ch);
        // Latin-1's capitals run from 0xC0 to 0xDE, all but the sign 0xD7.
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            ch = static_cast<char>(c + 0x20);
    }
    return folded;
}

namespace {

struct CsvBuilder {
    std::vector<CsvRow>* rows;
    std::vector<std::string> cells;
    int rowLine = 1;
};

void onCell(void* data, size_t size, void* builder) {
    auto* b = static_cast<CsvBuilder*>(builder);
    b->cells.emplace_back(static_cast<const char*>(data), size);
}

void onRowEnd(int, void* builder) {
    auto* b = static_cast<CsvBuilder*>(builder);
    b->rows->push_back({b->rowLine, std::move(b->cells)});
    b->cells.clear();
}

// A cell's spaces are its own: a name typed with a trailing space keeps it.
int noSpace(unsigned char) { return 0; }

}  // namespace

bool parseCsv(const std::string& bytes, std::vector<CsvRow>* rows, int* errorLine) {
    rows->clear();
    size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    csv_parser parser;
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0) return false;
    csv_set_space_func(&parser, noSpace);
    CsvBuilder builder{rows, {}, 1};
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

std::string csvCell(std::string text) {
    bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                 (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) return text;  // moved out, not copied
    std::string quoted(text.size() * 2 + 2, '\0');
    quoted.resize(csv_write(&quoted[0], quoted.size(), text.data(), text.size()));
    return quoted;
}

}  // namespace shop

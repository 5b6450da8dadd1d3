// What every command writes for people and spreadsheets: the shop's texts in
// the chosen encoding, tables of aligned columns, and CSV rows.
#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cstring>

#include "shop.h"

namespace shop {

Encoding localeEncoding() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    // The C library names plain ASCII (the C locale) so; a terminal set up that
    // way shows UTF-8 as well as it shows anything past ASCII.
    const bool takesUtf8 = codeset == nullptr || std::strcmp(codeset, "UTF-8") == 0 ||
                           std::strcmp(codeset, "ANSI_X3.4-1968") == 0;
    return takesUtf8 ? Encoding::latin1 : Encoding::utf8;
}

std::string inEncoding(const std::string& text, Encoding encoding) {
    return encoding == Encoding::latin1 ? latin1ToUtf8(text) : text;
}

std::string shownText(std::string_view stored, Encoding encoding) {
    std::string text(stored);
    std::replace(text.begin(), text.end(), '|', ' ');
    return inEncoding(text, encoding);
}

namespace {

// Characters of UTF-8 text: every byte that does not continue a character.
size_t widthOf(const std::string& text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

}  // namespace

void measureRow(const Row& row, std::vector<size_t>* widths) {
    if (widths->size() < row.size()) widths->resize(row.size(), 0);
    for (size_t c = 0; c < row.size(); ++c) (*widths)[c] = std::max((*widths)[c], widthOf(row[c]));
}

void printRow(const Row& row, const std::vector<size_t>& widths, const std::vector<bool>& right) {
    std::string line;
    for (size_t c = 0; c < row.size(); ++c) {
        const std::string pad(widths[c] - std::min(widths[c], widthOf(row[c])), ' ');
        line += right[c] ? pad + row[c] : row[c] + pad;
        if (c + 1 < row.size()) line += "  ";
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::printf("%s\n", line.c_str());
}

void printTable(const std::vector<Row>& rows, const std::vector<bool>& right) {
    std::vector<size_t> widths;
    for (const Row& row : rows) measureRow(row, &widths);
    for (const Row& row : rows) printRow(row, widths, right);
}

CsvWriter::CsvWriter(FILE* out, char separator, bool byteOrderMark)
    : out_(out), separator_(separator) {
    if (byteOrderMark) buffer_ = "\xEF\xBB\xBF";
    rowStart_ = buffer_.size();
}

void CsvWriter::cell(std::string text) {
    if (cells_++ > 0) buffer_ += separator_;
    buffer_ += csvCell(std::move(text), separator_);
}

void CsvWriter::endRow() {
    buffer_ += "\r\n";
    // Written out in pieces, so that a long export is never held whole.
    if (buffer_.size() >= 64 * 1024) {
        written_ =
            written_ && std::fwrite(buffer_.data(), 1, buffer_.size(), out_) == buffer_.size();
        buffer_.clear();
    }
    rowStart_ = buffer_.size();
    cells_ = 0;
}

void CsvWriter::dropRow() {
    buffer_.resize(rowStart_);
    cells_ = 0;
}

void CsvWriter::row(const Row& cells) {
    for (const std::string& text : cells) cell(text);
    endRow();
}

bool CsvWriter::finish() {
    written_ = written_ && std::fwrite(buffer_.data(), 1, buffer_.size(), out_) == buffer_.size();
    buffer_.clear();
    rowStart_ = 0;
    return std::fflush(out_) == 0 && written_;
}

}  // namespace shop

// report --html: the day's page, one self-contained HTML file (no script, no
// network, charts drawn as inline SVG) built from the sums that sales shows.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "shop.h"

namespace shop {

namespace {

// Each character is looked at once, so the "&" of an entity just written is not escaped again.
// With the double quote covered, the result also fits inside a double-quoted attribute.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// One table; its id names it for the reader of the page's source (and its test).
std::string table(const char* id, const std::vector<Row>& rows) {
    std::string html = std::string("<table id=\"") + id + "\">\n";
    for (size_t r = 0; r < rows.size(); ++r) {
        // The total row is known by being last and by its first cell, so callers must put "Total"
        // there for the bold style. Every row needs at least one cell.
        const bool head = r == 0, total = r + 1 == rows.size() && rows[r][0] == "Total";
        html += total ? "<tr class=\"total\">" : "<tr>";
        for (size_t c = 0; c < rows[r].size(); ++c) {
            // Figures line up on the right, words on the left, as in sales' tables.
            double value;
            const bool figure = !head && readWholeNumber(rows[r][c].c_str(), &value);
            // A heading has no figure of its own, so it takes its side from the cell below it in
            // the first data row. That needs rows of equal width; a table with only a heading
            // stays on the left.
            const bool figureColumn = figure || (head && r + 1 < rows.size() &&
                                                 readWholeNumber(rows[r + 1][c].c_str(), &value));
            const char* cls = figureColumn ? " class=\"n\"" : "";
            html += (head ? "<th" : "<td") + std::string(cls) + ">" + escaped(rows[r][c]) +
                    (head ? "</th>" : "</td>");
        }
        html += "</tr>\n";
    }
    return html + "</table>\n";
}

// A label cut to what the chart's label column holds, by UTF-8 characters.
std::string shortLabel(const std::string& label) {
    constexpr size_t kMost = 28;
    // In UTF-8 every byte after a character's first has the form 10xxxxxx, so the bytes that do
    // not are counted as characters.
    auto starts = [&](size_t i) { return (static_cast<unsigned char>(label[i]) & 0xC0) != 0x80; };
    size_t characters = 0, cut = label.size();
    // The cut falls where the 28th character begins. A label of 30 characters keeps 27 and gains
    // the ellipsis, 28 in all, while one of exactly 28 is returned whole.
    for (size_t i = 0; i < label.size(); ++i)
        if (starts(i) && ++characters == kMost) cut = i;  // where the last one kept ends
    return characters <= kMost ? label : label.substr(0, cut) + "\u2026";
}

// One row of a chart. Length and text are kept apart because the length needs a plain integer,
// while the text can show the exact sum.
struct Bar {
    std::string label;
    std::int64_t value;  // what the bar's length shows (cents or copies)
    std::string shown;   // the value as written beside it
};

// A horizontal bar chart: one row a bar, scaled to the largest value; a value
// below zero (a till that gave back more than it took) is drawn in another colour.
std::string barChart(const char* id, const std::string& title, const std::vector<Bar>& bars) {
    constexpr int kLabel = 250, kBars = 380, kValue = 100, kRow = 24, kTop = 8;
    // An empty chart still gets the height of one row, for its "Nothing in this span" text. Three
    // bars make 2 * 8 + 3 * 24 = 88.
    const int height = kTop * 2 + kRow * static_cast<int>(std::max<size_t>(bars.size(), 1));
    // Starting at 1 keeps the division below from being by zero when every value is 0.
    std::int64_t largest = 1;
    for (const Bar& b : bars) largest = std::max(largest, b.value < 0 ? -b.value : b.value);
    std::string svg = "<figure id=\"" + std::string(id) + "\"><figcaption>" + escaped(title) +
                      "</figcaption>\n<svg width=\"" + std::to_string(kLabel + kBars + kValue) +
                      "\" height=\"" + std::to_string(height) + "\" role=\"img\">\n";
    if (bars.empty())
        svg +=
            "<text x=\"0\" y=\"" + std::to_string(kTop + 16) + "\">Nothing in this span</text>\n";
    for (size_t i = 0; i < bars.size(); ++i) {
        const Bar& b = bars[i];
        const int y = kTop + kRow * static_cast<int>(i);
        const std::int64_t length = b.value < 0 ? -b.value : b.value;
        // With a largest value of 40000, a bar of 10000 is 10000 * 380 / 40000 = 95 wide. One of
        // 50 would round down to 0 and is drawn 1 wide, so that only a true zero shows no bar.
        const int width =
            std::max<int>(length > 0 ? 1 : 0, static_cast<int>(length * kBars / largest));
        svg += "<text x=\"" + std::to_string(kLabel - 8) + "\" y=\"" + std::to_string(y + 16) +
               "\" text-anchor=\"end\">" + escaped(shortLabel(b.label)) + "</text>";
        // A negative value also runs to the right, by its size; only the class "below" and the
        // text beside it tell it apart.
        svg += "<rect class=\"" + std::string(b.value < 0 ? "bar below" : "bar") + "\" x=\"" +
               std::to_string(kLabel) + "\" y=\"" + std::to_string(y + 3) + "\" width=\"" +
               std::to_string(width) + "\" height=\"" + std::to_string(kRow - 6) + "\"/>";
        svg += "<text x=\"" + std::to_string(kLabel + width + 6) + "\" y=\"" +
               std::to_string(y + 16) + "\">" + escaped(b.shown) + "</text>\n";
    }
    return svg + "</svg></figure>\n";
}

// The class names here must match those that table() and barChart() write: "n", "total", "bar" and
// "below".
const char* const kStyle =
    "body{font:15px/1.4 sans-serif;margin:24px;color:#1a202c;background:#fff}"
    "h1{font-size:22px}h2{font-size:18px;margin-top:28px}"
    "table{border-collapse:collapse;margin:8px 0}"
    "td,th{padding:3px 10px;border-bottom:1px solid #e2e8f0;text-align:left}"
    ".n{text-align:right}tr.total td{font-weight:bold}"
    "figure{margin:16px 0}figcaption{font-weight:bold;margin-bottom:4px}"
    "svg text{font:13px sans-serif;fill:#1a202c}"
    "rect.bar{fill:#2b6cb0}rect.bar.below{fill:#c05621}";

}  // namespace

// Everything is gathered and built in memory before the file is opened, so a failure of the sums
// leaves an existing page as it was. A failed reorder list does not stop the page; it only makes
// the final status a problem.
int dayPage(const SalesOptions& options, double below, const std::string& file, Encoding encoding) {
    SalesSums sums;
    if (int status = sumSales(options, &sums); status != kExitOk) return status;
    std::vector<ReorderBook> reorder;
    bool ok = reorderList(below, &reorder);

    const std::string span = sums.from == sums.to ? sums.from : sums.from + " to " + sums.to;
    const bool oneDay = sums.from == sums.to;
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>Tavora: " +
        escaped(span) + "</title>\n<style>" + kStyle + "</style></head><body>\n";
    html += "<h1>The day's page: " + escaped(span) + "</h1>\n";
    html += "<p>Local time" +
            (options.till.empty() ? std::string() : ", till " + escaped(options.till)) +
            ". Every figure is the sum of the shop journal's lines, as <code>tavora-shop "
            "sales</code> shows it.</p>\n";

    // The figures, as sales --csv writes them.
    const bool tax = options.taxRate > 0;
    std::vector<Row> tills{takingsHeading("Till", tax)};
    for (const auto& [till, takings] : sums.tills) tills.push_back(takings.row(till, tax));
    tills.push_back(sums.total.row("Total", tax));
    html += "<h2>Takings</h2>\n" + table("tills", tills);

    std::vector<Bar> bars;
    std::vector<Row> hours{takingsHeading("Hour", tax)};
    for (const auto& [hour, takings] : sums.hours) {
        // The hours' keys come from sumSales as "2030-01-02 09:00". On a one-day page the date is
        // cut off, leaving "09:00"; over several days it stays, to tell equal hours apart.
        bars.push_back(
            {oneDay ? hour.substr(11) : hour, takings.takings.clamped(), takings.takings.text()});
        hours.push_back(takings.row(hour, tax));
    }
    hours.push_back(sums.total.row("Total", tax));
    html += barChart("by-hour", "Takings by hour", bars);

    bars.clear();
    for (const auto& [till, takings] : sums.tills)
        bars.push_back({till, takings.net().clamped(), takings.net().text()});
    html += barChart("by-till", "Net takings per till", bars);

    // Cash as the drawers hold it: every line but those of customer sales paid by card.
    const CentsSum card = sums.total.card, cash = sums.total.net() - card;
    // Cash is whatever the net holds beyond card: 500.00 net with 180.00 by card leaves 320.00.
    // Lines of a customer sale without a payment therefore count as cash here, though the cash
    // column of the tables leaves them out.
    bars = {{"Cash", cash.clamped(), cash.text()}, {"Card", card.clamped(), card.text()}};
    html += barChart("cash-card", "Cash and card", bars);

    // These are pointers into sums.books, so the sums must stay unchanged until the rows below are
    // written.
    std::vector<std::pair<std::string, const BookTotal*>> best;
    // Copies are net of returns and voids, so a book that came back as often as it was sold is
    // left out.
    for (const auto& [isbn, book] : sums.books)
        if (book.copies > 0) best.emplace_back(isbn, &book);
    // The stable sort keeps books with equal copies in the order the sums list them, so the same
    // journal gives the same ten.
    std::stable_sort(best.begin(), best.end(), [](const auto& a, const auto& b) {
        return a.second->copies > b.second->copies;
    });
    if (best.size() > 10) best.resize(10);
    bars.clear();
    std::vector<Row> books{{"ISBN", "Name", "Copies", "Amount"}};
    for (const auto& [isbn, book] : best) {
        const std::string name = shownText(book->name, encoding);
        bars.push_back({name, book->copies, std::to_string(book->copies)});
        books.push_back({isbn, name, std::to_string(book->copies), book->amount.text()});
    }
    html += barChart("best-books", "The ten best-selling books (copies)", bars);
    html += table("books", books);
    html += "<h2>Sales by hour</h2>\n" + table("hours", hours);

    std::vector<Row> order{{"Publisher", "ISBN", "Name", "Author", "Stock"}};
    for (const ReorderBook& b : reorder)
        order.push_back({shownText(b.book.record.publisher, encoding), b.book.isbn,
                         shownText(b.book.record.name, encoding),
                         shownText(b.book.record.author, encoding), b.book.record.quantity});
    char limit[32];
    // "%g" drops needless zeros: a limit of 5 shows as "5" and one of 2.5 as "2.5".
    std::snprintf(limit, sizeof limit, "%g", below);
    html += "<h2>To reorder: stock below " + std::string(limit) + "</h2>\n" +
            table("reorder", order) + "</body></html>\n";

    FILE* out = std::fopen(file.c_str(), "wb");
    bool written = out != nullptr && std::fwrite(html.data(), 1, html.size(), out) == html.size();
    // Buffered bytes may reach the disk only at the close, so a full disk can show up here first.
    // The file is closed even after a short write.
    if (out != nullptr && std::fclose(out) != 0) written = false;
    if (!written) {
        say(file, std::strerror(errno));
        return kExitProblem;
    }
    return ok ? kExitOk : kExitProblem;
}

}  // namespace shop

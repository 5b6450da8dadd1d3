// sales: the takings of the journal's lines, summed exactly in cents per till,
// book, day or hour, as the drawers should hold them.
#include <algorithm>
#include <ctime>
#include <map>

#include "shop.h"

namespace shop {

namespace {

// The UTC journal time at which a local day (YYYY-MM-DD) begins; false for a
// text that is no date.
bool dayStart(const std::string& date, int addDays, std::string* utc) {
    int y, m, d;
    char extra;
    // The trailing %c catches anything after the day: "2030-01-02x" makes sscanf return 4 and is
    // refused, as only exactly 3 will do.
    if (std::sscanf(date.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &extra) != 3 || m < 1 || m > 12 ||
        d < 1 || d > 31)
        return false;
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    // mktime carries a day past the month's end into the next month, so January 31 plus one day
    // becomes February 1 with no calendar arithmetic here.
    t.tm_mday = d + addDays;
    // With -1 the library works out whether summer time holds on that date, so a day on which the
    // clocks change is 23 or 25 hours long, as it should be.
    t.tm_isdst = -1;
    const std::time_t when = std::mktime(&t);
    if (when == static_cast<std::time_t>(-1)) return false;
    *utc = journalTime(when);
    return true;
}

std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}
}  // namespace

// Adds what one line alone can tell. Customers, cash, card and tax depend on other lines of the
// sale, and sumSales fills them in.
void Takings::add(const JournalLine& line) {
    // Counted for each kind of line, while `copies` below counts sales only; the book table's
    // total relies on the difference.
    netCopies += line.quantity;
    switch (line.kind) {
        case JournalKind::sale:
            ++sales;
            copies += line.quantity;
            takings += line.cents;
            break;
        case JournalKind::returned: returns += line.cents; break;
        case JournalKind::voided: voids += line.cents; break;
        default: break;
    }
}

// The cells must stay in the order of takingsHeading: ten of them, and two more with tax, on the
// same condition in both.
Row Takings::row(const std::string& key, bool withTax) const {
    Row cells{key,
              std::to_string(sales),
              std::to_string(copies),
              takings.text(),
              returns.text(),
              voids.text(),
              net().text(),
              std::to_string(customers),
              cash.text(),
              card.text()};
    if (withTax) {
        cells.push_back(tax.text());
        cells.push_back((net() - tax).text());
    }
    return cells;
}

Row takingsHeading(const std::string& key, bool withTax) {
    Row heading{key,     "Sales", "Copies",    "Takings", "Returns",
                "Voids", "Net",   "Customers", "cash",    "card"};
    if (withTax) {
        heading.push_back("Tax");
        heading.push_back("Net of tax");
    }
    return heading;
}

// A float or count that was never entered shows as an empty cell, not as zero. Over/short is
// counted less expected: 24000 cents counted against 25000 expected gives -1000, a drawer that is
// short.
Row Drawer::row(const std::string& till, const std::string& day) const {
    return {till,
            day,
            floated ? cents(floatCents) : "",
            cash.text(),
            expected().text(),
            counted ? cents(countedCents) : "",
            counted ? ((CentsSum() += countedCents) - expected()).text() : ""};
}

int sumSales(const SalesOptions& o, SalesSums* sums) {
    *sums = {};
    std::string from = o.day.empty() ? today() : o.day;
    std::string to = from;
    // Either end of a span overrides the single day. A missing start means 1970-01-01, a missing
    // end means today.
    if (!o.from.empty() || !o.to.empty()) {
        from = o.from.empty() ? "1970-01-01" : o.from;
        to = o.to.empty() ? today() : o.to;
    }
    std::string start, end;
    // The end is the start of the day after `to` and is itself excluded, so a span with equal ends
    // covers that one local day in full.
    if (!dayStart(from, 0, &start) || !dayStart(to, 1, &end)) {
        say(!dayStart(from, 0, &start) ? from : to, "not a date (YYYY-MM-DD)");
        return kExitUsage;
    }
    sums->from = from;
    sums->to = to;
    LocalTimes local;
    std::string key;
    // Where a line's amount goes: its till, day and hour.
    struct Place {
        std::string till, day, hour;
        std::int64_t cents;
    };
    // A customer sale's lines count as cash or card once its payment line is read
    // (it comes after them); a sale never ended counts in neither.
    std::map<long long, std::vector<Place>> customerSales;
    std::map<long long, JournalPayment> payments;
    // Tax is rounded once a receipt, on its total: a customer sale is one receipt,
    // and a line sold on its own (a return, a void) is a receipt of its own.
    std::map<long long, Place> receipts;
    const bool ok = readForReport([&](const JournalLine& line) {
        // This comes before the filters on time and till on purpose: a sale begun just before
        // midnight and paid just after it would otherwise lose its payment, and its lines would
        // count as neither cash nor card.
        if (line.kind == JournalKind::paid && line.sale > 0) payments[line.sale] = line.payment;
        // Times are compared as text, which works because dayStart gives its limits in the
        // journal's own form.
        if (line.time < start || line.time >= end) return;
        if (!o.till.empty() && line.till != o.till) return;
        const std::string when = local.of(line.time);
        const Place place{std::string(line.till), when.substr(0, 10), when.substr(0, 13) + ":00",
                          line.cents};
        // Floats and counts return before the sums below, since they say what is in a drawer and
        // are no takings.
        if (line.kind == JournalKind::drawerFloat || line.kind == JournalKind::drawerCounted) {
            // A recount takes the place of the count before it; so does a float.
            Drawer& drawer = sums->drawers[{place.till, place.day}];
            const bool isFloat = line.kind == JournalKind::drawerFloat;
            (isFloat ? drawer.floated : drawer.counted) = true;
            (isFloat ? drawer.floatCents : drawer.countedCents) = line.cents;
            sums->drawerLines = true;
            return;
        }
        // A customer is counted once for each payment line, at the till and hour of the payment,
        // which may differ from those of the sale's lines.
        if (line.kind == JournalKind::paid) {
            for (Takings* t : {&sums->total, &sums->tills[place.till], &sums->days[place.day],
                               &sums->hours[place.hour]})
                ++t->customers;
            return;
        }
        if (!journalKindCounts(line.kind)) return;
        sums->total.add(line);
        key.assign(line.isbn);
        BookTotal& book = sums->books[key];
        book.name.assign(line.name);
        book.copies += line.quantity;
        book.amount += line.cents;
        sums->tills[place.till].add(line);
        sums->days[place.day].add(line);
        sums->hours[place.hour].add(line);
        // Every amount is first taken as cash in the drawer; the pass after the reading takes off
        // again what was paid by card.
        sums->drawers[{place.till, place.day}].cash += line.cents;
        if (line.sale > 0) customerSales[line.sale].push_back(place);
        if (o.taxRate > 0) {
            auto [receipt, added] =
                receipts.try_emplace(line.sale > 0 ? line.sale : -line.seq, place);
            if (!added) receipt->second.cents += line.cents;
        }
    });
    // This can only run after the whole journal is read, when every payment is known. Each line is
    // booked at its own place, so a sale that crosses the hour is split between both.
    for (const auto& [sale, places] : customerSales) {
        auto paid = payments.find(sale);
        if (paid == payments.end()) continue;
        const bool card = paid->second == JournalPayment::card;
        for (const Place& p : places) {
            for (Takings* t :
                 {&sums->total, &sums->tills[p.till], &sums->days[p.day], &sums->hours[p.hour]})
                (card ? t->card : t->cash) += p.cents;
            // What a card paid is not in the drawer.
            if (card) sums->drawers[{p.till, p.day}].cash += -p.cents;
        }
    }
    // Without a tax rate no receipts were collected, and this loop does nothing.
    for (const auto& [number, receipt] : receipts) {
        const std::int64_t tax = taxContained(receipt.cents, o.taxRate);
        for (Takings* t : {&sums->total, &sums->tills[receipt.till], &sums->days[receipt.day],
                           &sums->hours[receipt.hour]})
            t->tax += tax;
    }
    // After a failed read the sums still hold the lines read until then, so callers must look at
    // the status before showing them.
    return ok ? kExitOk : kExitProblem;
}

int salesReport(const SalesOptions& o, Encoding encoding) {
    SalesSums sums;
    if (int status = sumSales(o, &sums); status != kExitOk) return status;
    const std::string& from = sums.from;
    const std::string& to = sums.to;
    const Takings& total = sums.total;
    const bool byBook = o.by == "book";
    const bool byTill = o.by.empty() || o.by == "till";
    // Any grouping other than till or day falls to the hours. For "book" and "drawer" this
    // reference is bound too, but not used.
    const std::map<std::string, Takings>& groups = byTill          ? sums.tills
                                                   : o.by == "day" ? sums.days
                                                                   : sums.hours;

    const bool byDrawer = o.by == "drawer";
    // Fixed places: 0 for till, day or hour, 1 for books, 2 for drawers. Those not wanted stay
    // empty, which is how the printing below knows to skip them.
    std::vector<Row> tables[3];
    // Without a grouping, the drawers appear only if a float or a count was entered in the span;
    // asked for by name, they always do.
    if (byDrawer || (o.by.empty() && sums.drawerLines)) {
        tables[2].push_back({"Till", "Day", "Float", "Cash", "Expected", "Counted", "Over/short"});
        for (const auto& [key, drawer] : sums.drawers)
            tables[2].push_back(drawer.row(key.first, key.second));
    }
    if (!byBook && !byDrawer) {
        const char* heading = byTill ? "Till" : o.by == "day" ? "Day" : "Hour";
        const bool tax = o.taxRate > 0;
        tables[0].push_back(takingsHeading(heading, tax));
        for (const auto& [name, takings] : groups) tables[0].push_back(takings.row(name, tax));
        tables[0].push_back(total.row("Total", tax));
    }
    if (o.by.empty() || byBook) {
        tables[1].push_back({"ISBN", "Name", "Copies", "Amount"});
        for (const auto& [isbn, b] : sums.books) {
            tables[1].push_back(
                {isbn, shownText(b.name, encoding), std::to_string(b.copies), b.amount.text()});
        }
        // The books' copies include returns and voids, so their total is netCopies and not the
        // copies sold.
        tables[1].push_back({"Total", "", std::to_string(total.netCopies), total.net().text()});
    }
    if (o.csv) {
        // One table: the one asked for, or the tills'.
        CsvWriter writer(stdout);
        for (const Row& row : tables[byBook ? 1 : byDrawer ? 2 : 0]) writer.row(row);
        return writer.finish() ? kExitOk : kExitProblem;
    }
    std::printf("Sales %s%s%s (local time)%s%s\n\n", from.c_str(), from == to ? "" : " to ",
                from == to ? "" : to.c_str(), o.till.empty() ? "" : ", till ", o.till.c_str());
    bool first = true;
    for (const std::vector<Row>& table : tables) {
        if (table.empty()) continue;
        if (!first) std::printf("\n");
        first = false;
        // Columns are set to the right as figures, except the first; books and drawers also have
        // words or a date in their second.
        std::vector<bool> right(table[0].size(), true);
        right[0] = false;
        if (&table == &tables[1]) right[1] = false;
        if (&table == &tables[2]) right[1] = false;
        printTable(table, right);
    }
    return kExitOk;
}

}  // namespace shop

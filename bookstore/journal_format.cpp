// The journal's line: its kinds, the till's name, and one line written and read.
#include "journal_format.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "decimal.h"
#include "money.h"
#include "record.h"

namespace {

// Writes one journal change as a tab-separated line and reads such a line back. The kind
// predicates decide which columns a line fills, and formatJournalLine and parseJournalLine both
// ask them, so changing one predicate moves what is written and what is accepted together. A
// till's name passes through shownTill before it goes into a line, and journalTime gives the stamp
// in the very shape the parser checks. The parser splits the text into views, checks them column
// by column into a local line, and hands that over only when every check has passed.
struct KindName {
    JournalKind kind;
    const char* name;
};
// Both directions of the name lookup use this table. A kind left out of it would be written as
// "save", the fallback of journalKindName, and so read back as a different change.
const KindName kKindNames[] = {
    {JournalKind::sale, "sale"},
    {JournalKind::returned, "return"},
    {JournalKind::save, "save"},
    {JournalKind::import, "import"},
    {JournalKind::remove, "remove"},
    {JournalKind::voided, "void"},
    {JournalKind::delivery, "delivery"},
    {JournalKind::drawerFloat, "float"},
    {JournalKind::drawerCounted, "counted"},
    {JournalKind::paid, "paid"},
    {JournalKind::settle, "settle"},
};

// Tabs and line ends would split the line; every other byte, Latin-1 included,
// is kept.
void putField(std::string& line, std::string_view text) {
    // One byte replaces one byte, so the field keeps its length. The bytes of a multi-byte UTF-8
    // character are all above 0x7F and never match here.
    for (char c : text) line += c == '\t' || c == '\n' || c == '\r' ? '_' : c;
}

bool readSigned(std::string_view text, long* value) {
    // The minus is taken off before the digits are read: "-3" gives the magnitude 3 and then the
    // value -3. On false *value is left as it was.
    bool negative = !text.empty() && text[0] == '-';
    long long magnitude;
    if (!readCount(negative ? text.substr(1) : text, &magnitude) || magnitude > 1000000000000LL)
        return false;
    *value = static_cast<long>(negative ? -magnitude : magnitude);
    return true;
}

// "2026-12-25T14:03:09Z".
bool isJournalTime(std::string_view t) {
    // A 'd' stands for any digit and every other character for itself. The array's size includes
    // its closing NUL, hence the - 1 below: a time has exactly 20 characters. Only the shape is
    // compared, not the range of a month or an hour.
    static const char kShape[] = "dddd-dd-ddTdd:dd:ddZ";
    if (t.size() != sizeof kShape - 1) return false;
    for (size_t i = 0; i < t.size(); ++i) {
        const bool digit = t[i] >= '0' && t[i] <= '9';
        if (kShape[i] == 'd' ? !digit : t[i] != kShape[i]) return false;
    }
    return true;
}

// A stock text: a book token (no whitespace) or empty.
bool isStockText(std::string_view text) {
    // The cast matters where char is signed: Latin-1 bytes would be negative there and pass for
    // something below a space.
    for (char c : text)
        if (static_cast<unsigned char>(c) <= ' ') return false;
    return true;
}

}  // namespace

const char* journalKindName(JournalKind kind) {
    for (const KindName& k : kKindNames)
        if (k.kind == kind) return k.name;
    return "save";
}

bool journalKindFromName(std::string_view name, JournalKind* kind) {
    for (const KindName& k : kKindNames)
        if (name == k.name) {
            *kind = k.kind;
            return true;
        }
    return false;
}

const char* journalPaymentName(JournalPayment payment) {
    switch (payment) {
        case JournalPayment::cash: return "cash";
        case JournalPayment::card: return "card";
        case JournalPayment::none: break;
    }
    return "";
}

bool journalKindCounts(JournalKind kind) {
    // A payment line is left out though it carries copies and an amount, so the writer and the
    // parser both name JournalKind::paid beside this test.
    return kind == JournalKind::sale || kind == JournalKind::returned ||
           kind == JournalKind::voided;
}

bool journalKindHasQuantity(JournalKind kind) {
    return journalKindCounts(kind) || kind == JournalKind::delivery;
}

bool journalKindTouchesBook(JournalKind kind) {
    // Told by exclusion: a kind added to the enum counts as a change of a book, and must then have
    // a valid ISBN to be read, unless it is named here.
    return kind != JournalKind::drawerFloat && kind != JournalKind::drawerCounted &&
           kind != JournalKind::paid;
}

bool journalKindPrices(JournalKind kind) {
    return kind == JournalKind::save || kind == JournalKind::import || kind == JournalKind::settle;
}

std::string journalTill() {
    std::string till;
    const char* named = std::getenv("TAVORA_TILL");
    if (named != nullptr && named[0] != '\0') {
        till = named;
    } else {
        // The zeroed buffer and the size one short keep the name terminated even when the host's
        // name is cut.
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) == 0) till = host;
    }
    // The parser refuses a line with an empty till, so there must be some name.
    if (till.empty()) till = "till";
    return shownTill(till);
}

namespace {

// The length of the UTF-8 character that begins at text[at], or 0 when none
// does (a stray, overlong or cut sequence, or a surrogate).
size_t utf8Length(const std::string& text, size_t at, unsigned* codePoint) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned first = byte(at);
    if (first < 0x80) {
        *codePoint = first;
        return 1;
    }
    // The lead byte tells the length. 0x80 to 0xC1 give 0: they are continuation bytes, or leads
    // that could only begin an overlong form.
    const size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC2 ? 2 : 0;
    if (length == 0 || first > 0xF4 || at + length > text.size()) return 0;
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for two, three or four bytes. For
    // C3 A9 that is 3, then 3 << 6 | 0x29 = 0xE9.
    unsigned cp = first & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (byte(at + i) & 0x3F);
    }
    // The smallest code point that needs each length, indexed by the length. E0 80 80 decodes to
    // 0, below 0x800, and is refused as overlong.
    const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    *codePoint = cp;
    return length;
}

bool isUtf8(const std::string& text) {
    unsigned ignored;
    for (size_t at = 0; at < text.size();) {
        const size_t length = utf8Length(text, at, &ignored);
        // Without this return a length of 0 would leave the loop standing at the same byte.
        if (length == 0) return false;
        at += length;
    }
    return true;
}

// C0 and C1 controls and Delete: the terminal and the CSV readers take them for
// commands, not letters.
bool isControl(unsigned codePoint) {
    return codePoint < 0x20 || codePoint == 0x7F || (codePoint >= 0x80 && codePoint <= 0x9F);
}

}  // namespace

std::string shownTill(const std::string& name) {
    // Read as UTF-8 when it is that, else as Latin-1, a character a byte.
    const bool utf8 = isUtf8(name);
    std::string till;
    for (size_t at = 0; at < name.size();) {
        unsigned codePoint = static_cast<unsigned char>(name[at]);
        // The length can't be 0 here: isUtf8 has stepped through the same positions. In Latin-1
        // the code point stays the byte itself.
        const size_t length = utf8 ? utf8Length(name, at, &codePoint) : 1;
        // A C1 control takes two bytes in UTF-8 but is shown as a single "_", so the room it needs
        // is 1, while the reading moves on by its full length.
        const size_t shown = isControl(codePoint) ? 1 : length;
        // Stops at the first character that does not fit, instead of trying shorter ones after it,
        // so the result is always a prefix of the name.
        if (till.size() + shown > static_cast<size_t>(kMaxToken)) break;
        if (isControl(codePoint))
            till += '_';
        else
            till.append(name, at, length);
        at += length;
    }
    return till;
}

std::string journalTime(std::int64_t secondsSinceEpoch) {
    const auto when = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm utc{};
    ::gmtime_r(&when, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string formatJournalLine(const JournalFields& f) {
    std::string line;
    line.reserve(160);
    line += std::to_string(f.seq);
    line += '\t';
    putField(line, f.time);
    line += '\t';
    putField(line, f.till);
    line += '\t';
    line += journalKindName(f.kind);
    line += '\t';
    putField(line, f.isbn);
    line += '\t';
    // Payments have to be caught here: they touch no book, and would otherwise fall to the
    // drawer's branch and lose their copies. Each branch writes exactly two tabs, between
    // quantity, price and amount, so the stocks and the name keep their columns whatever the kind.
    if (journalKindCounts(f.kind) || f.kind == JournalKind::paid) {
        char amount[kCentsTextSize];
        formatCents(f.cents, amount, sizeof amount);
        line += std::to_string(f.quantity);
        line += '\t';
        putField(line, f.price);
        line += '\t';
        line += amount;
    } else if (journalKindHasQuantity(f.kind)) {
        line += std::to_string(f.quantity);
        line += "\t\t";  // no price or amount
    } else if (!journalKindTouchesBook(f.kind)) {
        char amount[kCentsTextSize];
        formatCents(f.cents, amount, sizeof amount);
        line += "\t\t";  // no copies or price: the drawer's cash
        line += amount;
    } else {
        line += '\t';  // no quantity or amount
        if (journalKindPrices(f.kind)) putField(line, f.price);
        line += '\t';
    }
    line += '\t';
    putField(line, f.before);
    line += '\t';
    putField(line, f.after);
    line += '\t';
    putField(line, f.name);
    line += '\t';
    if (f.kind == JournalKind::voided || f.kind == JournalKind::settle)
        line += std::to_string(f.ref);
    // A line of no customer sale keeps the twelve fields every journal has had.
    if (f.sale > 0 || f.kind == JournalKind::paid) {
        // A payment gets this pair even with a sale of 0, which the parser refuses, so its caller
        // must set the sale's number.
        line += '\t';
        line += std::to_string(f.sale);
        line += '\t';
        line += journalPaymentName(f.payment);
    }
    line += '\n';
    return line;
}

namespace {

// The reasons that name the line's limits.
const std::string kMoreFields = "more than " + std::to_string(kJournalFields) + " fields";
// These live as long as the program because the parser hands out their c_str() through *why.
const std::string kFewerFields = "fewer than " + std::to_string(kJournalFields) + " fields";

}  // namespace

const std::string kLineTooLong = "longer than " + std::to_string(kMaxJournalLine) + " bytes";

bool parseJournalLine(std::string_view text, JournalLine* line, const char** why) {
    const char* ignored;
    // An alias for the caller's pointer or for a throwaway, so the checks below need no test for
    // null. It is set only when a line is refused.
    const char*& reason = why ? *why : ignored;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    std::string_view f[kCustomerSaleFields];
    int count = 0;
    size_t start = 0;
    for (;;) {
        size_t tab = text.find('\t', start);
        // Tested before the store, so a fifteenth field never goes past the end of the array.
        if (count == kCustomerSaleFields) {
            reason = "more than 14 fields";
            return false;
        }
        f[count++] = text.substr(start, tab == std::string_view::npos ? tab : tab - start);
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    if (count < kJournalFields) {
        reason = kFewerFields.c_str();
        return false;
    }
    // Leaves thirteen to be refused here: sale and payment come together or not at all.
    if (count != kJournalFields && count != kCustomerSaleFields) {
        reason = kMoreFields.c_str();
        return false;
    }
    JournalLine l;
    if (!readCount(f[0], &l.seq) || l.seq == 0) {
        reason = "no sequence number";
        return false;
    }
    if (!isJournalTime(f[1])) {
        reason = "no time";
        return false;
    }
    if (f[2].empty()) {
        reason = "no till";
        return false;
    }
    if (!journalKindFromName(f[3], &l.kind)) {
        reason = "no kind of change";
        return false;
    }
    const std::string isbn(f[4]);
    const bool paid = l.kind == JournalKind::paid;
    const bool drawer = l.kind == JournalKind::drawerFloat || l.kind == JournalKind::drawerCounted;
    if (drawer) {
        std::int64_t cents;
        // The amount is copied to a string because a view into the line has no NUL at its end. The
        // reference column is checked further down, with the other kinds.
        if (!isbn.empty() || !f[5].empty() || !f[6].empty() ||
            !parseCents(std::string(f[7]).c_str(), &cents) || !f[8].empty() || !f[9].empty()) {
            reason = "a drawer's line with a book or without its amount";
            return false;
        }
        l.cents = cents;
    } else if (paid ? !f[4].empty() : !isValidBookName(isbn.c_str())) {
        reason = "no valid ISBN";
        return false;
    }
    if (count == kCustomerSaleFields) {
        // The sale's number is a line before it, or the line itself.
        if (!readCount(f[12], &l.sale) || l.sale == 0 || l.sale > l.seq) {
            reason = "no valid customer sale";
            return false;
        }
        // The payment's name and the kind must agree: a payment line needs "cash" or "card", and
        // any other line of a sale must leave the field empty.
        const bool named = f[13] == "cash" || f[13] == "card";
        if (paid != named || (!named && !f[13].empty())) {
            reason = "no valid payment";
            return false;
        }
        if (f[13] == "cash") l.payment = JournalPayment::cash;
        if (f[13] == "card") l.payment = JournalPayment::card;
        if (!paid && !journalKindCounts(l.kind)) {
            reason = "a customer sale on a line that does not count";
            return false;
        }
    } else if (paid) {
        reason = "a payment with no customer sale";
        return false;
    }
    if (paid && (!f[6].empty() || !f[8].empty() || !f[9].empty() || !f[10].empty())) {
        reason = "a book's fields on a payment line";
        return false;
    }
    if (journalKindCounts(l.kind) || paid) {
        std::int64_t cents;
        if (!readSigned(f[5], &l.quantity)) {
            reason = "no quantity";
            return false;
        }
        if (!parseCents(std::string(f[7]).c_str(), &cents)) {
            reason = "no amount";
            return false;
        }
        l.cents = cents;
    } else if (journalKindHasQuantity(l.kind)) {
        if (!readSigned(f[5], &l.quantity) || !f[6].empty() || !f[7].empty()) {
            reason = "no quantity, or a price or amount on a line that does not count";
            return false;
        }
    } else if (journalKindTouchesBook(l.kind) &&
               (!f[5].empty() || (!f[6].empty() && !journalKindPrices(l.kind)) || !f[7].empty())) {
        // Drawer lines are not tested here, since their columns were checked above. A price is let
        // through for the kinds that journalKindPrices names.
        reason = "a quantity or amount on a line that does not count";
        return false;
    }
    if (!isStockText(f[8]) || !isStockText(f[9])) {
        reason = "no valid stock";
        return false;
    }
    const bool refers = l.kind == JournalKind::voided || l.kind == JournalKind::settle;
    // The conditional takes in the whole of the || before the colon: a void or settle needs a
    // number other than 0, and any other kind an empty field.
    if (refers ? !readCount(f[11], &l.ref) || l.ref == 0 : !f[11].empty()) {
        reason = "no valid reference";
        return false;
    }
    // These are views into the caller's text, not copies, so the line is good only while that
    // buffer is. The isbn string above is local and served the check alone.
    l.time = f[1];
    l.till = f[2];
    l.isbn = f[4];
    l.price = f[6];
    l.before = f[8];
    l.after = f[9];
    l.name = f[10];
    *line = l;
    return true;
}

// The shop journal: its line format, the append under the shop lock (the next
// number read from the journal's tail), the reader, and the void.
#include "journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <unordered_set>

#include "bookstore.h"
#include "shopfile.h"

using namespace shopfile;

namespace {

struct KindName {
    JournalKind kind;
    const char* name;
};
const KindName kKindNames[] = {
    {JournalKind::sale, "sale"},     {JournalKind::returned, "return"},
    {JournalKind::save, "save"},     {JournalKind::import, "import"},
    {JournalKind::remove, "remove"}, {JournalKind::voided, "void"},
    {JournalKind::paid, "paid"},
};

// How much of the journal's end the append reads for the last line's number.
// A journal whose last line does not begin within it is refused, not read whole.
constexpr size_t kTailRead = 64 * 1024;

// Tabs and line ends would split the line; every other byte, Latin-1 included,
// is kept.
void putField(std::string& line, std::string_view text) {
    for (char c : text) line += c == '\t' || c == '\n' || c == '\r' ? '_' : c;
}

bool readCount(std::string_view text, long long* value) {
    if (text.empty() || text.size() > 18) return false;
    long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    *value = v;
    return true;
}

bool readSigned(std::string_view text, long* value) {
    bool negative = !text.empty() && text[0] == '-';
    long long magnitude;
    if (!readCount(negative ? text.substr(1) : text, &magnitude) || magnitude > 1000000000000LL)
        return false;
    *value = static_cast<long>(negative ? -magnitude : magnitude);
    return true;
}

// "2026-12-25T14:03:09Z".
bool isJournalTime(std::string_view t) {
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
    return kind == JournalKind::sale || kind == JournalKind::returned ||
           kind == JournalKind::voided;
}

std::string journalTill() {
    std::string till;
    const char* named = std::getenv("TAVORA_TILL");
    if (named != nullptr && named[0] != '\0') {
        till = named;
    } else {
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) == 0) till = host;
    }
    if (till.empty()) till = "till";
    if (till.size() > kFieldSize - 1) till.resize(kFieldSize - 1);
    for (char& c : till)
        if (static_cast<unsigned char>(c) < ' ' || c == 127) c = '_';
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
    if (journalKindCounts(f.kind) || f.kind == JournalKind::paid) {
        char amount[kCentsTextSize];
        formatCents(f.cents, amount, sizeof amount);
        line += std::to_string(f.quantity);
        line += '\t';
        putField(line, f.price);
        line += '\t';
        line += amount;
    } else {
        line += "\t\t";  // no quantity, price or amount
    }
    line += '\t';
    putField(line, f.before);
    line += '\t';
    putField(line, f.after);
    line += '\t';
    putField(line, f.name);
    line += '\t';
    if (f.kind == JournalKind::voided) line += std::to_string(f.ref);
    // A line of no customer sale keeps the twelve fields every journal has had.
    if (f.sale > 0 || f.kind == JournalKind::paid) {
        line += '\t';
        line += std::to_string(f.sale);
        line += '\t';
        line += journalPaymentName(f.payment);
    }
    line += '\n';
    return line;
}

bool parseJournalLine(std::string_view text, JournalLine* line, const char** why) {
    const char* ignored;
    const char*& reason = why ? *why : ignored;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    std::string_view f[kCustomerSaleFields];
    int count = 0;
    size_t start = 0;
    for (;;) {
        size_t tab = text.find('\t', start);
        if (count == kCustomerSaleFields) {
            reason = "more than 14 fields";
            return false;
        }
        f[count++] = text.substr(start, tab == std::string_view::npos ? tab : tab - start);
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    if (count < kJournalFields) {
        reason = "fewer than 12 fields";
        return false;
    }
    if (count != kJournalFields && count != kCustomerSaleFields) {
        reason = "more than 12 fields";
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
    if (paid ? !f[4].empty() : !isValidBookName(isbn.c_str())) {
        reason = "no valid ISBN";
        return false;
    }
    if (count == kCustomerSaleFields) {
        // The sale's number is a line before it, or the line itself.
        if (!readCount(f[12], &l.sale) || l.sale == 0 || l.sale > l.seq) {
            reason = "no valid customer sale";
            return false;
        }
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
    } else if (!f[5].empty() || !f[6].empty() || !f[7].empty()) {
        reason = "a quantity or amount on a line that does not count";
        return false;
    }
    if (!isStockText(f[8]) || !isStockText(f[9])) {
        reason = "no valid stock";
        return false;
    }
    if (l.kind == JournalKind::voided ? !readCount(f[11], &l.ref) || l.ref == 0 : !f[11].empty()) {
        reason = "no valid reference";
        return false;
    }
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

// ---------------------------------------------------------------- reading

namespace {

JournalRead openJournal(Descriptor* file, bool forWriting, bool* created = nullptr) {
    *file = Descriptor(
        openShopFile(kJournalName, forWriting ? O_RDWR | O_APPEND : O_RDONLY, forWriting, created));
    if (!file->valid()) {
        if (errno == ENOENT) return JournalRead::missing;
        if (errno == EMLINK) return JournalRead::linked;
        return errno == ELOOP || errno == EINVAL || errno == EISDIR ? JournalRead::notRegular
                                                                    : JournalRead::unreadable;
    }
    // A second name would let the appends reach a file outside the shop (the
    // open refuses one too; this holds whatever the open checks).
    struct stat st;
    if (::fstat(file->get(), &st) != 0) return JournalRead::unreadable;
    if (st.st_nlink != 1) {
        file->close();
        return JournalRead::linked;
    }
    return JournalRead::read;
}

}  // namespace

JournalRead readJournal(const std::function<void(const JournalLine& line)>& visit,
                        const std::function<void(long long lineNumber, const char* why)>& bad) {
    Descriptor file;
    JournalRead state = openJournal(&file, false);
    if (state != JournalRead::read) return state;

    std::string buf(1 << 20, '\0');
    size_t held = 0;        // bytes of an unfinished line at the start of buf
    bool skipping = false;  // inside a line already found too long
    long long lineNumber = 0;
    JournalLine line;
    for (;;) {
        ssize_t n;
        do n = ::read(file.get(), &buf[held], buf.size() - held);
        while (n < 0 && errno == EINTR);
        if (n < 0) return JournalRead::unreadable;
        if (n == 0) break;
        const char* data = buf.data();
        const size_t end = held + static_cast<size_t>(n);
        size_t start = 0;
        for (;;) {
            const void* found = std::memchr(data + start, '\n', end - start);
            if (found == nullptr) break;
            const size_t stop = static_cast<size_t>(static_cast<const char*>(found) - data);
            ++lineNumber;
            const char* why = nullptr;
            if (skipping || stop - start > kMaxJournalLine)
                bad(lineNumber, "longer than 4096 bytes");
            else if (parseJournalLine(std::string_view(data + start, stop - start), &line, &why))
                visit(line);
            else
                bad(lineNumber, why);
            skipping = false;
            start = stop + 1;
        }
        held = end - start;
        if (held > kMaxJournalLine) {
            // Far too long for a line: only its end is looked for.
            skipping = true;
            held = 0;
        } else {
            std::memmove(&buf[0], data + start, held);
        }
    }
    if (held > 0 || skipping) bad(lineNumber + 1, "no line end at the end of the journal");
    return JournalRead::read;
}

// ---------------------------------------------------------------- the append

namespace shopfile {

namespace {

// The number of the journal's last line, from at most `limit` bytes of its
// end. A cut last line (a power cut during its write) still gives its number
// when it holds one; else the line before it does. False when no line of the
// tail begins with a number, so a journal not of this suite is never taken for
// an empty one.
bool lastNumberWithin(int fd, off_t size, size_t limit, long long* last, bool* endsWithLine) {
    *last = 0;
    *endsWithLine = true;
    if (size == 0) return true;
    const size_t want = size < static_cast<off_t>(limit) ? static_cast<size_t>(size) : limit;
    std::string tail(want, '\0');
    size_t got = 0;
    while (got < want) {
        ssize_t n = ::pread(fd, &tail[got], want - got, size - static_cast<off_t>(want - got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    *endsWithLine = tail.back() == '\n';
    size_t end = tail.size() - (*endsWithLine ? 1 : 0);
    for (;;) {
        const size_t newline = end == 0 ? std::string::npos : tail.rfind('\n', end - 1);
        const size_t begin = newline == std::string::npos ? 0 : newline + 1;
        // A line that begins before the tail read is not known whole.
        if (newline == std::string::npos && want < static_cast<size_t>(size)) return false;
        const std::string_view text(tail.data() + begin, end - begin);
        const size_t tab = text.find('\t');
        long long seq;
        if (tab != std::string_view::npos && readCount(text.substr(0, tab), &seq) && seq > 0) {
            *last = seq;
            return true;
        }
        if (begin == 0) return false;
        end = begin - 1;
    }
}

// A line is about a hundred bytes: the last 4 KiB nearly always hold the last
// line whole, and only a journal whose end is odd costs the longer read.
bool lastNumber(int fd, off_t size, long long* last, bool* endsWithLine) {
    return lastNumberWithin(fd, size, 4096, last, endsWithLine) ||
           lastNumberWithin(fd, size, kTailRead, last, endsWithLine);
}

// A new journal belongs to the shop, not to whichever program made the first
// change: it takes the index's owner and group (root's remove must not leave a
// journal that the shop's own user can't append to), else the shop directory's.
// Every change appends to it, so whoever may change a book may write it: the
// owner, and the group and others where they may write the shop directory. The
// index's bits say only who may read (a sale never writes the index, so a
// read-only index must not stop the second sale).
void shareWithTheShop(int fd) {
    struct stat directory;
    const bool known = ::stat(".", &directory) == 0;
    struct stat shop;
    if (::lstat(kIndexName, &shop) != 0 || !S_ISREG(shop.st_mode)) {
        if (!known) return;
        shop = directory;
        shop.st_mode = 0644;
    }
    mode_t mode = (shop.st_mode & 0444) | S_IRUSR | S_IWUSR;
    if (known && (directory.st_mode & S_IWGRP)) mode |= S_IRGRP | S_IWGRP;
    if (known && (directory.st_mode & S_IWOTH)) mode |= S_IROTH | S_IWOTH;
    shop.st_mode = mode;
    takeOwnerAndMode(fd, shop);
}

}  // namespace

bool appendJournal(std::vector<JournalFields>* lines, off_t* sizeBefore) {
    if (lines->empty()) return true;
    ShopLock lock;
    if (!lock.held()) return false;
    Descriptor file;
    bool created = false;
    if (openJournal(&file, true, &created) != JournalRead::read) return false;
    if (created) shareWithTheShop(file.get());
    struct stat st;
    if (::fstat(file.get(), &st) != 0) return false;
    long long last;
    bool endsWithLine;
    if (!lastNumber(file.get(), st.st_size, &last, &endsWithLine)) return false;

    // A cut last line is ended, so the new lines stay lines of their own.
    std::string text = endsWithLine ? "" : "\n";
    const std::string now = journalTime(static_cast<std::int64_t>(std::time(nullptr)));
    if (sizeBefore) *sizeBefore = st.st_size;
    for (JournalFields& line : *lines) {
        line.seq = ++last;
        line.time = now;
        if (line.sale == kStartsCustomerSale) line.sale = line.seq;
        text += formatJournalLine(line);
    }
    // One write on an O_APPEND descriptor; a short one is cut back off, so no
    // half line is left for the next append to join.
    ssize_t written;
    do written = ::write(file.get(), text.data(), text.size());
    while (written < 0 && errno == EINTR);
    // A line is on record only once it is on the disk: whatever this append wrote
    // is cut back off when the write was short or the sync or the close failed, so
    // a change refused as not recorded leaves no line that counts it.
    bool ok = written == static_cast<ssize_t>(text.size()) && ::fsync(file.get()) == 0;
    if (!ok && written > 0 && ::ftruncate(file.get(), st.st_size) != 0)
        std::fprintf(stderr, "%s: a line of a change that failed could not be removed\n",
                     kJournalName);
    if (!file.close() && ok) {
        ok = false;
        if (!created) withdrawJournal(st.st_size);
    }
    // A journal made for a change that failed goes again: the shop is as it was.
    if (!ok && created) ::unlink(kJournalName);
    // As for a book, a directory that refuses its sync is only told.
    if (ok && created && !syncDirectory())
        std::fprintf(stderr, "%s: written, but the shop directory could not be synced: %s\n",
                     kJournalName, std::strerror(errno));
    return ok;
}

void withdrawJournal(off_t sizeBefore) {
    // An empty journal is no journal: it goes, as a shop without one is as before.
    if (sizeBefore == 0) {
        if (::unlink(kJournalName) != 0)
            std::fprintf(stderr, "%s: the line of a change that failed could not be removed\n",
                         kJournalName);
        return;
    }
    Descriptor file;
    if (openJournal(&file, true) != JournalRead::read || ::ftruncate(file.get(), sizeBefore) != 0 ||
        ::fsync(file.get()) != 0)
        std::fprintf(stderr, "%s: the line of a change that failed could not be removed\n",
                     kJournalName);
}

JournalFields changeLine(const char* isbn, const ChangeNote* note, const BookRecord* before,
                         const BookRecord* after) {
    const ChangeNote plain;
    const ChangeNote& n = note ? *note : plain;
    JournalFields f{};
    f.kind = n.kind;
    if (n.kind == JournalKind::sale && n.quantity < 0) f.kind = JournalKind::returned;
    f.sale = n.sale;
    f.till = n.till.empty() ? journalTill() : n.till;
    f.isbn = isbn;
    f.quantity = n.quantity;
    f.cents = n.cents;
    f.ref = n.ref;
    const BookRecord* shown = after ? after : before;
    if (shown) {
        f.price = shown->price;
        f.name = shown->name;
    }
    if (!n.price.empty()) f.price = n.price;
    if (before) f.before = before->quantity;
    if (after) f.after = after->quantity;
    return f;
}

}  // namespace shopfile

// ---------------------------------------------------------------- the void

bool sameStockText(std::string_view a, std::string_view b) {
    double x, y;
    const std::string first(a), second(b);
    if (readWholeNumber(first.c_str(), &x) && readWholeNumber(second.c_str(), &y)) return x == y;
    return a == b;
}

bool changeDidNotReach(std::string_view before, std::string_view after, std::string_view now) {
    return !before.empty() && !sameStockText(before, after) && sameStockText(now, before);
}

std::string voidJournalLine(long long seq, long long* voidSeq, bool* stockBack) {
    const std::string line = "journal line " + std::to_string(seq);
    ShopLock lock;
    if (!lock.held()) return "the shop is locked by another program";

    // Under the lock: no other void of the line can come between the look and
    // the change.
    bool found = false;
    bool alreadyVoid = false;
    JournalKind kind = JournalKind::save;
    std::string isbn;
    std::string till;
    std::string price;
    std::string before, after;
    long quantity = 0;
    std::int64_t cents = 0;
    long long sale = 0;
    bool followed = false;  // a later line of the same book tells whether it reached
    bool reached = true;
    const JournalRead state = readJournal(
        [&](const JournalLine& l) {
            if (found && !followed && l.isbn == isbn) {
                followed = true;
                reached = !changeDidNotReach(before, after, l.before);
            }
            if (l.seq == seq && !found) {
                found = true;
                kind = l.kind;
                isbn = l.isbn;
                till = l.till;
                price = l.price;
                before = l.before;
                after = l.after;
                quantity = l.quantity;
                cents = l.cents;
                sale = l.sale;
            }
            if (l.kind == JournalKind::voided && l.ref == seq) alreadyVoid = true;
        },
        [](long long, const char*) {});
    switch (state) {
        case JournalRead::read: break;
        case JournalRead::missing: return "the shop has no journal";
        case JournalRead::notRegular: return std::string(kJournalName) + " is not a regular file";
        case JournalRead::linked: return std::string(kJournalName) + " has a second hard link";
        case JournalRead::unreadable: return std::string(kJournalName) + " cannot be read";
    }
    if (!found) return line + " does not exist";
    if (kind != JournalKind::sale && kind != JournalKind::returned)
        return line + (kind == JournalKind::import ? " is an " : " is a ") + journalKindName(kind) +
               ", not a sale or return";
    if (alreadyVoid) return line + " is already void";
    // Only a line edited by hand can hold these; their negation has no 64-bit form.
    if (cents == std::numeric_limits<std::int64_t>::min() ||
        quantity == std::numeric_limits<long>::min())
        return line + " holds an amount that can't be taken back";

    ChangeNote note;
    note.kind = JournalKind::voided;
    note.quantity = -quantity;
    note.cents = -cents;
    note.ref = seq;
    // It belongs to the sale's customer sale, whose payment it takes back from.
    note.sale = sale;
    // The void belongs to the drawer that took the sale's money.
    note.till = till;
    note.price = price;
    std::string refusal;
    const auto status = updateBookRecord(
        isbn.c_str(),
        [&](BookRecord& record, const StoredBook& stored) {
            if (!stored.exists) {
                refusal = isbn + " is no longer in the shop";
                return UpdateAction::keep;
            }
            double stock;
            if (!readWholeNumber(record.quantity, &stock) ||
                stock != static_cast<long long>(stock)) {
                refusal = isbn + ": stock \"" + record.quantity + "\" is not a whole number";
                return UpdateAction::keep;
            }
            // The last line of the book: the book itself tells.
            if (!followed) reached = !changeDidNotReach(before, after, record.quantity);
            if (!reached) return UpdateAction::write;  // the stock never moved
            const long long back = static_cast<long long>(stock) + quantity;
            std::snprintf(record.quantity, kFieldSize, "%lld", back);
            return UpdateAction::write;
        },
        &note);
    switch (status) {
        case UpdateStatus::written:
            if (voidSeq) *voidSeq = note.seq;
            if (stockBack) *stockBack = reached;
            return "";
        case UpdateStatus::unchanged: return refusal;
        case UpdateStatus::recordNotValid: return isbn + ": book record not valid";
        case UpdateStatus::invalidName: return isbn + " is not a valid book name";
        case UpdateStatus::writeFailed: break;
    }
    return "not voided: write failed";
}

bool recordPayment(long long sale, JournalPayment payment, long copies, std::int64_t cents,
                   long long* seq, std::string* time) {
    JournalFields f{};
    f.kind = JournalKind::paid;
    f.till = journalTill();
    f.quantity = copies;
    f.cents = cents;
    f.sale = sale;
    f.payment = payment;
    std::vector<JournalFields> lines{f};
    if (!shopfile::appendJournal(&lines)) return false;
    if (seq) *seq = lines[0].seq;
    if (time) *time = lines[0].time;
    return true;
}

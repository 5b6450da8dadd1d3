// The journal's append under the shop lock (the next number read from the
// journal's tail), its cut-back, and the reader.
#include "journal.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "decimal.h"
#include "lockfile.h"
#include "shopfile.h"

using namespace shopfile;

// ---------------------------------------------------------------- reading

namespace {

// How much of the journal's end the append reads for the last line's number.
// A journal whose last line does not begin within it is refused, not read whole.
constexpr size_t kTailRead = 64 * 1024;
// What it reads first: a line is about a hundred bytes, so this nearly always holds
// the last line whole.
constexpr size_t kShortTailRead = 4096;

// The open refuses a file with a second name, which would let the appends reach
// a file outside the shop. *opened gets its stat.
JournalRead openJournal(Descriptor* file, bool forWriting, bool* created = nullptr,
                        struct stat* opened = nullptr) {
    *file = Descriptor(openShopFile(kJournalName, forWriting ? O_RDWR | O_APPEND : O_RDONLY,
                                    forWriting, created, opened));
    if (file->valid()) return JournalRead::ok;
    switch (openFailureOf(errno)) {
        case OpenFailure::missing: return JournalRead::missing;
        case OpenFailure::linked: return JournalRead::linked;
        case OpenFailure::notRegular: return JournalRead::notRegular;
        case OpenFailure::unreadable: break;
    }
    return JournalRead::unreadable;
}

}  // namespace

JournalRead readJournal(const std::function<void(const JournalLine& line)>& visit,
                        const std::function<void(long long lineNumber, const char* why)>& bad) {
    off_t end = 0;
    return readJournalFrom(0, &end, visit, bad);
}

JournalRead readJournalFrom(off_t from, off_t* end,
                            const std::function<void(const JournalLine& line)>& visit,
                            const std::function<void(long long lineNumber, const char* why)>& bad) {
    *end = from;
    Descriptor file;
    struct stat opened;
    JournalRead state = openJournal(&file, false, nullptr, &opened);
    if (state != JournalRead::ok) return state;

    std::string buf(1 << 20, '\0');
    size_t held = 0;        // bytes of an unfinished line at the start of buf
    bool skipping = false;  // inside a line already found too long
    long long lineNumber = 0;
    JournalLine line;
    for (off_t at = from; at < opened.st_size;) {
        const size_t n = static_cast<size_t>(
            std::min<off_t>(static_cast<off_t>(buf.size() - held), opened.st_size - at));
        if (!readAt(file.get(), &buf[held], n, at)) return JournalRead::unreadable;
        at += static_cast<off_t>(n);
        const char* data = buf.data();
        const size_t filled = held + n;
        size_t start = 0;
        for (;;) {
            const void* found = std::memchr(data + start, '\n', filled - start);
            if (found == nullptr) break;
            const size_t stop = static_cast<size_t>(static_cast<const char*>(found) - data);
            ++lineNumber;
            const char* why = nullptr;
            if (skipping || stop - start > kMaxJournalLine)
                bad(lineNumber, kLineTooLong.c_str());
            else if (parseJournalLine(std::string_view(data + start, stop - start), &line, &why))
                visit(line);
            else
                bad(lineNumber, why);
            skipping = false;
            start = stop + 1;
        }
        held = filled - start;
        *end = at - static_cast<off_t>(held);
        if (held > kMaxJournalLine) {
            // Far too long for a line: only its end is looked for.
            skipping = true;
            held = 0;
        } else {
            std::memmove(&buf[0], data + start, held);
        }
    }
    if (held > 0 || skipping) bad(lineNumber + 1, "no line end at the end of the journal");
    return JournalRead::ok;
}

namespace {

// The same file, grown or as it was: the lines after the place. Anything else
// (cut back, or another file at the name) is read from its first line.
bool goesOn(const JournalPlace& place, const struct stat& st) {
    const FileId now = idOf(st);
    return place.file.exists && now.device == place.file.device && now.inode == place.file.inode &&
           st.st_size >= place.end;
}

}  // namespace

JournalRead readJournalSince(
    JournalPlace* place, const std::function<void(const JournalLine& line)>& visit,
    const std::function<void(long long lineNumber, const char* why)>& bad) {
    Descriptor file;
    struct stat st;
    const JournalRead state = openJournal(&file, false, nullptr, &st);
    if (state != JournalRead::ok) return state;
    const bool same = goesOn(*place, st);
    place->fromStart = place->file.exists && !same;
    place->file = idOf(st);
    return readJournalFrom(same ? place->end : 0, &place->end, visit, bad);
}

bool journalGoesOn(const JournalPlace& place) {
    struct stat st;
    return statName(kJournalName, &st) && goesOn(place, st);
}

// ---------------------------------------------------------------- the append

namespace shopfile {

namespace {

// The highest line number this suite can go on from, from the lines that begin
// within at most `limit` bytes of the journal's end. A cut last line (a power cut
// during its write) still gives its number when it holds one. A number edited by
// hand lower than the lines before it is passed over by taking the highest; one
// edited past kLargestLineNumber, which the next number would carry beyond what
// the reader takes, is no number to go on from. False when no line of the tail
// begins with one, so a journal not of this suite is never taken for an empty one.
bool lastNumberWithin(int fd, off_t size, size_t limit, long long* last, bool* endsWithLine) {
    *last = 0;
    *endsWithLine = true;
    if (size == 0) return true;
    const size_t want = size < static_cast<off_t>(limit) ? static_cast<size_t>(size) : limit;
    std::string tail(want, '\0');
    if (!readAt(fd, &tail[0], want, size - static_cast<off_t>(want))) return false;
    *endsWithLine = tail.back() == '\n';
    // A line that begins before the tail read is not known whole.
    size_t begin = 0;
    if (want < static_cast<size_t>(size)) {
        const size_t first = tail.find('\n');
        if (first == std::string::npos) return false;
        begin = first + 1;
    }
    bool found = false;
    while (begin < tail.size()) {
        size_t end = tail.find('\n', begin);
        if (end == std::string::npos) end = tail.size();
        const std::string_view text(tail.data() + begin, end - begin);
        const size_t tab = text.find('\t');
        long long seq;
        if (tab != std::string_view::npos && readCount(text.substr(0, tab), &seq) && seq > 0 &&
            seq <= kLargestLineNumber && seq > *last) {
            *last = seq;
            found = true;
        }
        begin = end + 1;
    }
    return found;
}

// Only a journal whose end is odd costs the longer read.
bool lastNumber(int fd, off_t size, long long* last, bool* endsWithLine) {
    return lastNumberWithin(fd, size, kShortTailRead, last, endsWithLine) ||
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
    if (!statName(kIndexName, &shop) || !S_ISREG(shop.st_mode)) {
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

bool appendJournal(std::vector<JournalFields>* lines, JournalMark* mark) {
    if (lines->empty()) return true;
    ShopLock lock;
    if (!lock.held() || !ShopLock::stillHeld()) return false;
    Descriptor file;
    bool created = false;
    struct stat st;
    if (openJournal(&file, true, &created, &st) != JournalRead::ok) return false;
    if (created) shareWithTheShop(file.get());
    long long last;
    bool endsWithLine;
    if (!lastNumber(file.get(), st.st_size, &last, &endsWithLine)) {
        std::fprintf(stderr,
                     "%s: no line at its end carries a line number to go on from (numbered "
                     "1 to %lld); the change is refused\n",
                     kJournalName, kLargestLineNumber);
        return false;
    }

    // A cut last line is ended, so the new lines stay lines of their own.
    std::string text = endsWithLine ? "" : "\n";
    const std::string now = journalTime(static_cast<std::int64_t>(std::time(nullptr)));
    for (JournalFields& line : *lines) {
        line.seq = ++last;
        line.time = now;
        if (line.sale == kStartsCustomerSale) line.sale = line.seq;
        text += formatJournalLine(line);
    }
    // A line is on record only once it is on the disk: whatever this append wrote
    // is cut back off when the write was short or the sync or the close failed, so
    // a change refused as not recorded leaves no line that counts it.
    const JournalMark made{st.st_size, st.st_size + static_cast<off_t>(text.size())};
    if (mark) *mark = made;
    bool ok =
        appendOnce(file.get(), text, st.st_size, kJournalName, "a line of a change that failed");
    if (!file.close() && ok) {
        ok = false;
        if (!created) withdrawJournal(made);
    }
    // A journal made for a change that failed goes again: the shop is as it was.
    if (!ok && created) removeName(kJournalName);
    // As for a book, a directory that refuses its sync is only told.
    if (ok && created) syncDirectoryOrSay(kJournalName);
    return ok;
}

void withdrawJournal(const JournalMark& mark) {
    Descriptor file;
    struct stat st;
    bool cut = openJournal(&file, true, nullptr, &st) == JournalRead::ok;
    if (cut && st.st_size != mark.after) {
        std::fprintf(stderr,
                     "%s: the line of a change that failed is kept: another program appended "
                     "after it\n",
                     kJournalName);
        return;
    }
    // An empty journal is no journal: it goes, as a shop without one is as before.
    if (cut && mark.before == 0)
        cut = removeName(kJournalName);
    else
        cut = cut && cutBack(file.get(), mark.before);
    if (!cut)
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

bool recordDrawer(JournalKind kind, const std::string& till, std::int64_t cents, long long* seq) {
    if (kind != JournalKind::drawerFloat && kind != JournalKind::drawerCounted) return false;
    std::vector<JournalFields> lines(1);
    JournalFields& line = lines[0];
    line.kind = kind;
    line.till = till.empty() ? journalTill() : till;
    line.cents = cents;
    line.quantity = 0;
    line.ref = 0;
    if (!shopfile::appendJournal(&lines)) return false;
    if (seq) *seq = line.seq;
    return true;
}

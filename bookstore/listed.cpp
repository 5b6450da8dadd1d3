// The index's names in bounded memory: the name table, the token scan, the walks
// in passes and the import's lookup.
#include "listed.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "tokens.h"

namespace {

constexpr std::size_t kDefaultPassNames = std::size_t{1} << 20;

// A name of at most 17 ISBN characters (digits, and X for a check digit of ten)
// is its digits in base 11 behind a leading 1, which keeps leading zeros and
// stays below 2^63; any other name has this bit set and lives in the arena.
constexpr std::uint64_t kUnpacked = std::uint64_t{1} << 63;
constexpr std::size_t kMaxPacked = 17;

int digitOf(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    return c == 'X' ? 10 : -1;
}

bool pack(const char* name, std::size_t length, std::uint64_t* key) {
    if (length == 0 || length > kMaxPacked) return false;
    std::uint64_t value = 1;
    for (std::size_t i = 0; i < length; ++i) {
        const int digit = digitOf(name[i]);
        if (digit < 0) return false;
        value = value * 11 + static_cast<std::uint64_t>(digit);
    }
    *key = value;
    return true;
}

std::size_t unpack(std::uint64_t key, char out[kFieldSize]) {
    char reversed[kMaxPacked];
    std::size_t n = 0;
    for (; key > 1; key /= 11) {
        const int digit = static_cast<int>(key % 11);
        reversed[n++] = digit == 10 ? 'X' : static_cast<char>('0' + digit);
    }
    for (std::size_t i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
    out[n] = '\0';
    return n;
}

std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// Eight bytes a step: a name is short, and a walk hashes every listing of it.
std::uint64_t hashText(const char* text, std::size_t length) {
    std::uint64_t h = 0xcbf29ce484222325ULL ^ length;
    for (std::size_t at = 0; at < length; at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text + at, std::min<std::size_t>(8, length - at));
        h = (h ^ word) * 0x9e3779b97f4a7c15ULL;
        h ^= h >> 29;
    }
    return mix(h);
}

// A slot holds the top half of its name's hash beside the name's place + 1, so
// that a probe passes other names without looking at them and a bigger table is
// filled without hashing any name again: the slot's place is the hash's top bits.
constexpr unsigned kPlaceBits = 32;
constexpr std::uint64_t kPlaceMask = (std::uint64_t{1} << kPlaceBits) - 1;
constexpr std::size_t kFewestSlots = 1024;

}  // namespace

bool packIsbnName(const char* name, std::size_t length, std::uint64_t* key) {
    return pack(name, length, key);
}

std::size_t countFromEnvironment(const char* variable, std::size_t most) {
    const char* set = std::getenv(variable);
    if (set != nullptr && *set != '\0') {
        char* end = nullptr;
        const unsigned long long n = std::strtoull(set, &end, 10);
        if (*end == '\0' && n >= 1 && n <= most) return static_cast<std::size_t>(n);
    }
    return most;
}

std::size_t listedNamesPerPass() {
    return countFromEnvironment("TAVORA_INDEX_PASS_NAMES", kDefaultPassNames);
}

namespace shopfile {

// ---------------------------------------------------------------- the name table

struct NameTable::Probe {
    std::uint64_t key;  // packed; kUnpacked for a name of the arena
    std::uint64_t hash;
    const char* name;
    std::size_t length;
};

NameTable::NameTable(std::size_t maxNames)
    : maxNames_(std::max<std::size_t>(maxNames, 1)),
      // Room for a name of each pass's names at eight bytes, an ISBN's worth.
      maxArena_(std::max<std::size_t>(maxNames_ * 8, kFieldSize)) {
    clear();
}

void NameTable::clear() {
    names_.clear();
    arena_.clear();
    // The slots keep the size they were given, so that every pass of a walk
    // fills a table sized once.
    if (slots_.empty())
        size(kFewestSlots);
    else
        std::fill(slots_.begin(), slots_.end(), 0);
}

void NameTable::reserve(std::size_t names) { names_.reserve(std::min(names, maxNames_)); }

void NameTable::expect(std::size_t names) {
    std::size_t wanted = kFewestSlots;
    // Half full at most, as a table that grows keeps them.
    while (wanted / 2 < std::min(names, maxNames_)) wanted *= 2;
    if (wanted <= slots_.size()) return;
    const std::vector<std::uint64_t> held = std::move(slots_);
    size(wanted);
    const std::size_t mask = slots_.size() - 1;
    for (const std::uint64_t slot : held) {
        if (slot == 0) continue;
        std::size_t s = static_cast<std::size_t>((slot >> kPlaceBits) >> shift_);
        while (slots_[s] != 0) s = (s + 1) & mask;
        slots_[s] = slot;
    }
}

void NameTable::size(std::size_t slots) {
    slots_.assign(slots, 0);
    shift_ = kPlaceBits;
    while ((std::size_t{1} << (kPlaceBits - shift_)) < slots) --shift_;
}

NameTable::Probe NameTable::probe(const char* name, std::size_t length) const {
    std::uint64_t key;
    if (pack(name, length, &key)) return {key, mix(key), name, length};
    return {kUnpacked, hashText(name, length), name, length};
}

std::size_t NameTable::lookup(const Probe& p, std::size_t* slot) const {
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t tag = p.hash >> kPlaceBits;
    for (std::size_t s = static_cast<std::size_t>(tag >> shift_);; s = (s + 1) & mask) {
        const std::uint64_t held = slots_[s];
        if (held == 0) {
            *slot = s;
            return npos;
        }
        if ((held >> kPlaceBits) != tag) continue;
        const std::size_t at = static_cast<std::size_t>(held & kPlaceMask) - 1;
        const std::uint64_t key = names_[at].key;
        if (p.key != kUnpacked
                ? key == p.key
                : (key & kUnpacked) != 0 && std::strcmp(&arena_[key & ~kUnpacked], p.name) == 0)
            return at;
    }
}

std::size_t NameTable::find(const char* name, std::size_t length) const {
    std::size_t slot;
    return lookup(probe(name, length), &slot);
}

std::uint64_t NameTable::hash(const char* name, std::size_t length) const {
    return probe(name, length).hash;
}

std::size_t NameTable::findOrAdd(const char* name, std::size_t length) {
    const Probe p = probe(name, length);
    std::size_t slot;
    const std::size_t at = lookup(p, &slot);
    if (at != npos) return at;
    const bool packed = p.key != kUnpacked;
    if (!names_.empty() &&
        (names_.size() >= maxNames_ || (!packed && arena_.size() + length + 1 > maxArena_)))
        return npos;
    std::uint64_t key = p.key;
    if (!packed) {
        key = kUnpacked | arena_.size();
        arena_.append(name, length).push_back('\0');
    }
    names_.push_back({key, 0});
    slots_[slot] = ((p.hash >> kPlaceBits) << kPlaceBits) | names_.size();
    // Half full at most, so that a probe ends soon.
    if (names_.size() * 2 > slots_.size()) expect(names_.size() + 1);
    return names_.size() - 1;
}

std::size_t NameTable::name(std::size_t at, char out[kFieldSize]) const {
    const std::uint64_t key = names_[at].key;
    if ((key & kUnpacked) == 0) return unpack(key, out);
    const char* name = &arena_[key & ~kUnpacked];
    const std::size_t length = std::strlen(name);
    std::memcpy(out, name, length + 1);
    return length;
}

// ---------------------------------------------------------------- the scan

IndexScan::IndexScan() = default;
IndexScan::~IndexScan() = default;

FileState IndexScan::open() {
    reader_.reset();
    failed_ = false;
    endsWithSeparator_ = true;
    Descriptor file;
    const FileState state = openExisting(kIndexName, &file, &file_);
    if (state != FileState::ok) return state;
    if (file_.st_size > 0) {
        char last;
        if (!readAt(file.get(), &last, 1, file_.st_size - 1)) return FileState::unreadable;
        endsWithSeparator_ = isSpace(static_cast<unsigned char>(last));
    }
    reader_ = std::make_unique<IndexReader>(file.release());
    reader_->source.limit = static_cast<std::size_t>(file_.st_size);
    return FileState::ok;
}

int IndexScan::descriptor() const { return reader_->file.get(); }

void IndexScan::seek(std::uint64_t offset, std::uint64_t number) {
    ByteSource& src = reader_->source;
    src.pos = src.len = 0;
    src.total = static_cast<std::size_t>(offset);
    src.ended = src.failed = src.overLimit = false;
    number_ = number;
    if (!seekTo(reader_->file.get(), static_cast<off_t>(offset))) {
        src.ended = true;
        failed_ = true;
    }
}

bool IndexScan::next(Token* token) {
    ByteSource& src = reader_->source;
    if (!skipSpace(src)) {
        failed_ = failed_ || src.failed;
        return false;
    }
    token->offset = src.total - (src.len - src.pos);
    token->length = readToken(src, token->text);
    failed_ = failed_ || src.failed;
    token->number = ++number_;
    token->nameLength =
        token->length <= static_cast<std::size_t>(kMaxToken) && isValidBookName(token->text)
            ? std::strlen(token->text)
            : 0;
    return true;
}

}  // namespace shopfile

using namespace shopfile;

// ---------------------------------------------------------------- the walks

void ListedPass::forEach(
    const std::function<void(const char* isbn, std::uint64_t times)>& visit) const {
    char name[kFieldSize];
    for (std::size_t at = 0; at < names_.size(); ++at) {
        if (names_.times(at) == 0) continue;
        names_.name(at, name);
        visit(name, names_.times(at));
    }
}

ListedWalk::ListedWalk(std::size_t namesPerPass)
    : scan_(std::make_unique<IndexScan>()), names_(std::make_unique<NameTable>(namesPerPass)) {}
ListedWalk::~ListedWalk() = default;

FileState ListedWalk::open() {
    counted_ = false;
    return scan_->open();
}

bool ListedWalk::endsWithSeparator() const { return scan_->endsWithSeparator(); }

// How many names the index lists, counted a share of them at a time (by their
// hash), each share in the pass's table and with a read of its own; a share that
// does not fit is counted as two halves instead. False when a read failed; the
// names stay not counted where two of them can't be parted by their hashes.
bool ListedWalk::countNames(std::uint64_t atLeast) {
    NameTable& names = *names_;
    // Shares of about three quarters of the table, as far as the names given so
    // far tell.
    const std::uint64_t shares = atLeast / std::max<std::size_t>(names.capacity() * 3 / 4, 1) + 1;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> left;  // of how many, which
    for (std::uint64_t share = 0; share < shares; ++share) left.push_back({shares, share});
    std::uint64_t listed = 0;
    IndexScan::Token t;
    while (!left.empty()) {
        const auto [of, share] = left.back();
        left.pop_back();
        names.clear();
        scan_->seek(0, 0);
        bool fits = true;
        while (fits && scan_->next(&t))
            // Mixed again: the table places names by their hash's top bits.
            if (t.nameLength != 0 && mix(names.hash(t.text, t.nameLength)) % of == share)
                fits = names.findOrAdd(t.text, t.nameLength) != NameTable::npos;
        if (scan_->failed()) return false;
        if (fits) {
            listed += names.size();
            continue;
        }
        if (of > (std::uint64_t{1} << 40)) return true;
        left.push_back({of * 2, share});
        left.push_back({of * 2, share + of});
    }
    namesListed_ = listed;
    counted_ = true;
    return true;
}

bool ListedWalk::walk(const std::function<void(const IndexEntry& entry)>& each,
                      const std::function<void(const ListedPass& pass)>& pass) {
    stopped_ = false;
    if (!scan_->opened()) return true;
    NameTable& names = *names_;
    // Room for as many names as the index can hold (a byte and a separator each),
    // up to a pass's bound: reserved, not touched, until names fill it.
    names.reserve(static_cast<std::size_t>(scan_->file().st_size / 2 + 1));
    // Slots for an index of ISBN-13s, one a line: a table of shorter names grows,
    // cheaply, never hashing a name again.
    names.expect(static_cast<std::size_t>(scan_->file().st_size / 14 + 1));
    IndexScan::Token t;
    std::uint64_t startOffset = 0, startNumber = 0;
    std::uint64_t given = 0;  // names given by the passes so far
    bool countTried = counted_;
    for (bool first = true;; first = false) {
        // The pass's names are those first listed from its start on, up to the one
        // that finds the table full, which starts the next pass; it counts every
        // later listing of them to the end.
        names.clear();
        scan_->seek(startOffset, startNumber);
        bool full = false;
        std::uint64_t nextOffset = 0, nextNumber = 0;
        char next[kFieldSize] = "";
        std::size_t nextLength = 0;
        while (scan_->next(&t)) {
            if (first && each) each({t.text, t.length > kMaxToken, t.nameLength > 0, t.number});
            if (t.nameLength == 0) continue;
            std::size_t at =
                full ? names.find(t.text, t.nameLength) : names.findOrAdd(t.text, t.nameLength);
            if (at == NameTable::npos && !full) {
                full = true;
                nextOffset = t.offset;
                nextNumber = t.number - 1;
                std::memcpy(next, t.text, t.nameLength + 1);
                nextLength = t.nameLength;
            }
            if (at != NameTable::npos) ++names.times(at);
        }
        if (scan_->failed()) return false;
        // A name listed before the pass's start belongs to an earlier pass; so may
        // the name the next pass would start at.
        bool nextGiven = false;
        if (startNumber > 0) {
            scan_->seek(0, 0);
            while (scan_->next(&t) && t.number <= startNumber) {
                if (t.nameLength == 0) continue;
                const std::size_t at = names.find(t.text, t.nameLength);
                if (at != NameTable::npos) names.times(at) = 0;
                if (full && !nextGiven && t.nameLength == nextLength &&
                    std::memcmp(t.text, next, nextLength) == 0)
                    nextGiven = true;
            }
            if (scan_->failed()) return false;
        }
        std::uint64_t givenNow = given;
        for (std::size_t at = 0; at < names.size(); ++at)
            if (names.times(at) != 0) ++givenNow;
        // Passes that start at a name given already may hold none but such names,
        // to the index's end: the count tells when every name has been given. It
        // takes the pass's table, so the pass is read again, once, before it is given.
        if (nextGiven && !countTried) {
            countTried = true;
            if (!countNames(givenNow)) return false;
            continue;
        }
        given = givenNow;
        const bool last = !full || (counted_ && given == namesListed_);
        pass(ListedPass(names, first, last));
        if (last || stopped_) return true;
        startOffset = nextOffset;
        startNumber = nextNumber;
    }
}

ListedEntries::ListedEntries(const std::vector<ShopEntry>& entries) : listed_(entries.size()) {
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].kind == EntryKind::regular && isValidBookName(entries[i].name.c_str()))
            byName_.emplace(entries[i].name, i);
}

void ListedEntries::mark(const IndexEntry& entry) {
    if (!entry.isName || byName_.empty()) return;
    const auto found = byName_.find(entry.text);
    if (found != byName_.end()) listed_[found->second] = true;
}

// ---------------------------------------------------------------- the import's lookup

namespace shopfile {

namespace {

// Enough of the end to tell an index that was only appended to from one written anew.
constexpr std::size_t kTailBytes = 64;

bool readTail(int fd, off_t size, std::string* tail) {
    const std::size_t n = static_cast<std::size_t>(std::min<off_t>(size, kTailBytes));
    tail->assign(n, '\0');
    return n == 0 || readAt(fd, &(*tail)[0], n, size - static_cast<off_t>(n));
}

}  // namespace

ListedLookup::ListedLookup(std::size_t maxNames) : names_(maxNames) {}

bool ListedLookup::covers(const std::vector<std::string>& wanted) const {
    return std::all_of(wanted.begin(), wanted.end(),
                       [this](const std::string& isbn) { return asked_.count(isbn) != 0; });
}

bool ListedLookup::lists(const std::string& isbn) const {
    if (!whole_) return found_.count(isbn) != 0;
    return names_.find(isbn.data(), isbn.size()) != NameTable::npos || extra_.count(isbn) != 0;
}

void ListedLookup::add(const std::string& isbn) {
    if (lists(isbn)) return;
    if (!whole_) {
        asked_.insert(isbn);
        found_.insert(isbn);
    } else if (names_.findOrAdd(isbn.data(), isbn.size()) == NameTable::npos) {
        // Past the table's bound the group's own names are kept aside, and the
        // next refresh reads the index again, to look for its names alone.
        extra_.insert(isbn);
        known_ = false;
    }
}

void ListedLookup::note(const struct stat& st) {
    device_ = st.st_dev;
    inode_ = st.st_ino;
    size_ = st.st_size;
    modified_ = st.st_mtim;
}

void ListedLookup::remember() {
    struct stat st;
    Descriptor file;
    known_ = known_ && openExisting(kIndexName, &file, &st) == FileState::ok &&
             readTail(file.get(), st.st_size, &tail_);
    if (known_) note(st);
}

void ListedLookup::refresh(const std::vector<std::string>& wanted) {
    struct stat st;
    if (!statName(kIndexName, &st)) {
        // No index lists nothing; it is looked for again next time.
        names_.clear();
        extra_.clear();
        whole_ = true;
        known_ = false;
        return;
    }
    const bool sameFile = known_ && st.st_dev == device_ && st.st_ino == inode_;
    const bool answers = whole_ || covers(wanted);
    if (sameFile && answers && st.st_size == size_ && st.st_mtim.tv_sec == modified_.tv_sec &&
        st.st_mtim.tv_nsec == modified_.tv_nsec)
        return;
    read(wanted, sameFile && answers && st.st_size > size_);
}

void ListedLookup::read(const std::vector<std::string>& wanted, bool fromEnd) {
    IndexScan scan;
    if (scan.open() != FileState::ok) {
        names_.clear();
        extra_.clear();
        whole_ = true;
        known_ = false;
        return;
    }
    const struct stat& st = scan.file();
    // Read on from the last end only when that end is still there as it was and
    // ended with a separator, else an appended token could be the end of one read.
    if (fromEnd) {
        std::string was;
        fromEnd = st.st_dev == device_ && st.st_ino == inode_ && st.st_size > size_ &&
                  !tail_.empty() && isSpace(static_cast<unsigned char>(tail_.back())) &&
                  readTail(scan.descriptor(), size_, &was) && was == tail_;
    }
    if (fromEnd) {
        scan.seek(static_cast<std::uint64_t>(size_), 0);
    } else {
        // The same file found too long before, and no shorter, is not held whole.
        whole_ = !(overBudget_ && known_ && st.st_dev == device_ && st.st_ino == inode_ &&
                   st.st_size >= size_);
        names_.clear();
        extra_.clear();
        found_.clear();
        asked_.clear();
        if (whole_)
            names_.reserve(static_cast<std::size_t>(st.st_size / 2 + 1));
        else
            asked_.insert(wanted.begin(), wanted.end());
        scan.seek(0, 0);
    }
    IndexScan::Token t;
    while (scan.next(&t)) {
        if (t.nameLength == 0) continue;
        if (whole_) {
            if (names_.findOrAdd(t.text, t.nameLength) != NameTable::npos) continue;
            // More names than a pass holds: from here on only the wanted ones.
            whole_ = false;
            overBudget_ = true;
            asked_.clear();
            found_.clear();
            for (const std::string& isbn : wanted) {
                asked_.insert(isbn);
                if (names_.find(isbn.data(), isbn.size()) != NameTable::npos ||
                    extra_.count(isbn) != 0)
                    found_.insert(isbn);
            }
            names_.clear();
            extra_.clear();
        }
        std::string name(t.text, t.nameLength);
        if (asked_.count(name) != 0) found_.insert(std::move(name));
    }
    if (!fromEnd && whole_) overBudget_ = false;
    known_ = !scan.failed() && readTail(scan.descriptor(), st.st_size, &tail_);
    note(st);
}

}  // namespace shopfile

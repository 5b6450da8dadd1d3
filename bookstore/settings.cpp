// The shop's settings: the table of keys with their rules and defaults, the parse
// of "key = value" lines, and the bounded read of the file through the shop-file layer.
#include "settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shopfile.h"
#include "tax.h"

namespace {

// A name or address line longer than this is no receipt line.
constexpr std::size_t kMaxSettingText = 200;
// Inclusive: 5000 is taken and 5001 refused. The refusal in takeDoubleClick spells the number out,
// so the two change together.
constexpr int kMaxDoubleClickMs = 5000;

// The reason is worded to follow the key, as in "shop-name is empty". The text is handed over only
// after every check has passed, so a refused value leaves *out as it was. The length counts bytes,
// not letters.
bool takeText(const std::string& value, std::string* out, std::string* reason) {
    if (value.empty()) {
        *reason = "is empty";
        return false;
    }
    if (value.size() > kMaxSettingText) {
        *reason = "is longer than 200 bytes";
        return false;
    }
    for (char c : value)
        if (static_cast<unsigned char>(c) < ' ' || c == 127) {
            *reason = "holds a control character";
            return false;
        }
    *out = value;
    return true;
}

// A whole number of at most 9 digits, nothing around it.
bool readSmallNumber(const std::string& value, int* out) {
    // Nine digits reach at most 999999999, which fits a 32-bit int, so the sum below cannot
    // overflow. Leading zeros count as digits: "048" reads as 48.
    if (value.empty() || value.size() > 9) return false;
    int n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    *out = n;
    return true;
}

bool takeShopName(ShopSettings& s, const std::string& value, std::string* reason) {
    return takeText(value, &s.shopName, reason);
}

bool takeShopAddress(ShopSettings& s, const std::string& value, std::string* reason) {
    // Checked in a local first, so that a refused line adds no empty entry to the address.
    // parseShopSettings relies on one entry for each line taken.
    std::string line;
    if (!takeText(value, &line, reason)) return false;
    s.shopAddress.push_back(line);
    return true;
}

// A text that is no number and a number that is no listed width, such as 50, end in the same
// reason. That reason names the widths by hand and has to follow kReceiptWidths.
bool takeReceiptWidth(ShopSettings& s, const std::string& value, std::string* reason) {
    int width = 0;
    if (readSmallNumber(value, &width))
        for (int allowed : kReceiptWidths)
            if (width == allowed) {
                s.receiptWidth = width;
                return true;
            }
    *reason = "must be 42, 48 or 32, not \"" + value + "\"";
    return false;
}

bool takeDoubleClick(ShopSettings& s, const std::string& value, std::string* reason) {
    int ms = 0;
    // Zero passes, since readSmallNumber takes no sign and there is no lower bound to test.
    if (readSmallNumber(value, &ms) && ms <= kMaxDoubleClickMs) {
        s.doubleClickMs = ms;
        return true;
    }
    *reason = "must be a whole number of milliseconds from 0 to 5000, not \"" + value + "\"";
    return false;
}

bool takeTaxRate(ShopSettings& s, const std::string& value, std::string* reason) {
    if (readTaxRate(value, &s.taxRate)) return true;
    *reason = "must be a percentage from 0 to 100 with at most two places, not \"" + value + "\"";
    return false;
}

std::string showShopName(const ShopSettings& s) { return s.shopName; }
std::string showTaxRate(const ShopSettings& s) { return taxRateText(s.taxRate); }
std::string showReceiptWidth(const ShopSettings& s) { return std::to_string(s.receiptWidth); }
std::string showDoubleClick(const ShopSettings& s) { return std::to_string(s.doubleClickMs); }

// One row a key. A key that may be given more than once keeps every line; any
// other key is taken from its first line, and a second is a bad line. A new key
// is a row here, a member of ShopSettings and a paragraph of the manual page.
struct SettingKey {
    const char* key;
    bool repeats;
    // Checks the value and stores it in the settings, or returns false with the reason, which is
    // printed after the key.
    bool (*take)(ShopSettings& settings, const std::string& value, std::string* reason);
    std::string (*show)(const ShopSettings& settings);  // null for a repeated key
};
// The order of the rows is the order in which the origins are listed, and a row's position is its
// index in firstLine.
const SettingKey kKeys[] = {
    {"shop-name", false, takeShopName, showShopName},
    {"shop-address", true, takeShopAddress, nullptr},
    {"receipt-width", false, takeReceiptWidth, showReceiptWidth},
    {"double-click-ms", false, takeDoubleClick, showDoubleClick},
    {"tax-rate", false, takeTaxRate, showTaxRate},
};

// Strips spaces and tabs at both ends and keeps those inside: for "  a b " first is 2 and the last
// kept position 4, so three characters, "a b", remain.
std::string trimmed(const std::string& text) {
    const char* space = " \t";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace

// Starts from the default settings and lets each good line change them. A bad line is put on the
// problem list with its number and skipped, so one mistake does not cost the lines after it.
SettingsRead parseShopSettings(const std::string& text) {
    SettingsRead read;
    read.file = SettingsFile::read;
    constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];
    // Lines count from 1, so 0 stands for a key that no line has set.
    std::vector<long> firstLine(kKeyCount, 0);
    std::vector<long> addressLines;
    long number = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a line end still counts. start then becomes size + 1, which ends the
        // loop.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        // Lets a file with CR LF line ends read the same, and keeps the CR out of the length check
        // below.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string content = trimmed(line);
        // Only a whole line is a comment: a "#" in a value ("Unit #3") is its own.
        if (content.empty() || content[0] == '#') continue;
        // Measured with its outer blanks but after the comment test, so a comment of any length
        // passes.
        if (line.size() > kMaxSettingsLine) {
            read.problems.push_back({number, "longer than 1024 bytes"});
            continue;
        }
        // The first "=" divides the line, so a value may hold more of them: "shop-name = A=B"
        // gives "A=B".
        const size_t equals = content.find('=');
        if (equals == std::string::npos) {
            read.problems.push_back({number, "not a \"key = value\" line"});
            continue;
        }
        const std::string key = trimmed(content.substr(0, equals));
        const std::string value = trimmed(content.substr(equals + 1));
        size_t k = 0;
        while (k < kKeyCount && key != kKeys[k].key) ++k;
        if (k == kKeyCount) {
            read.problems.push_back({number, "unknown key \"" + key + "\""});
            continue;
        }
        if (!kKeys[k].repeats && firstLine[k] != 0) {
            read.problems.push_back(
                {number, key + " is already set on line " + std::to_string(firstLine[k])});
            continue;
        }
        std::string reason;
        if (!kKeys[k].take(read.settings, value, &reason)) {
            std::string named = key;
            named += ' ';
            named += reason;
            read.problems.push_back({number, named});
            continue;
        }
        if (kKeys[k].repeats)
            addressLines.push_back(number);
        else
            firstLine[k] = number;
    }
    // Lists the value in force for every key, with its line, or 0 for a default.
    for (size_t k = 0; k < kKeyCount; ++k) {
        if (kKeys[k].show) {
            read.origins.push_back({kKeys[k].key, kKeys[k].show(read.settings), firstLine[k]});
            continue;
        }
        // A row without a show function is reported from shopAddress, whatever its key.
        // addressLines got one number for each entry taken, so the same index fits both.
        for (size_t i = 0; i < read.settings.shopAddress.size(); ++i)
            read.origins.push_back({kKeys[k].key, read.settings.shopAddress[i], addressLines[i]});
        if (read.settings.shopAddress.empty()) read.origins.push_back({kKeys[k].key, "", 0});
    }
    return read;
}

SettingsRead readShopSettings() {
    using namespace shopfile;
    Descriptor file(openShopFile(kSettingsName, O_RDONLY, false));
    // Parsing an empty text yields the defaults with their origins filled in, so a caller gets a
    // complete result even when the file can't be read.
    SettingsRead none = parseShopSettings("");
    if (!file.valid()) {
        if (errno == ENOENT)
            none.file = SettingsFile::missing;
        else if (errno == EMLINK)
            none.file = SettingsFile::linked;
        else if (errno == ELOOP || errno == EINVAL || errno == EISDIR)
            none.file = SettingsFile::notRegular;
        else
            none.file = SettingsFile::unreadable;
        return none;
    }
    // One byte more than the bound, so that a file of exactly the bound can be told from a larger
    // one.
    std::string text(kMaxSettingsBytes + 1, '\0');
    size_t got = 0;
    while (got < text.size()) {
        // A read may return fewer bytes than asked for, so it is repeated until the buffer is full
        // or the file ends.
        ssize_t n = ::read(file.get(), &text[got], text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // What was read before the error is dropped; the defaults go back whole rather than
            // mixed with half a file.
            none.file = SettingsFile::unreadable;
            return none;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    const bool cut = got > kMaxSettingsBytes;
    text.resize(cut ? kMaxSettingsBytes : got);
    // A line the bound cut is not read: it would be a value no one wrote.
    if (cut) text.resize(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    SettingsRead read = parseShopSettings(text);
    read.cut = cut;
    return read;
}

// An empty text means there is nothing to tell. A missing file is such a case, as a shop may run
// on the defaults.
std::string settingsFileProblem(const SettingsRead& read) {
    switch (read.file) {
        case SettingsFile::read:
        case SettingsFile::missing: break;
        case SettingsFile::notRegular:
            return "not a regular file (a link, a directory...): not read, defaults used";
        case SettingsFile::linked: return "has a second hard link: not read, defaults used";
        case SettingsFile::unreadable: return "cannot be read: defaults used";
    }
    return read.cut ? "larger than 64 KiB: read up to there" : "";
}

namespace {

// Every program reads the settings once, at start: a change takes effect at the
// next start, as a till's screen does not change under the cashier.
bool settingsRead = false;
// Holds the file's settings while settingsRead is true, and the defaults otherwise.
ShopSettings settingsInForce;

}  // namespace

// The first call reads the file and prints its problems to standard error; later calls return the
// kept settings without touching the disk.
const ShopSettings& shopSettings() {
    if (settingsRead) return settingsInForce;
    const SettingsRead read = readShopSettings();
    const std::string fileProblem = settingsFileProblem(read);
    if (!fileProblem.empty())
        std::fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, kSettingsName,
                     fileProblem.c_str());
    for (const SettingsProblem& p : read.problems)
        std::fprintf(stderr, "%s: %s:%ld: %s; its default is used\n", program_invocation_short_name,
                     kSettingsName, p.line, p.reason.c_str());
    settingsInForce = read.settings;
    // Set last, once the settings are in place.
    settingsRead = true;
    return settingsInForce;
}

// The next shopSettings call reads the file again and repeats its messages. The object is
// overwritten in place, so a reference handed out earlier shows the defaults from here until that
// call.
void resetShopSettings() {
    settingsRead = false;
    settingsInForce = ShopSettings{};
}

// The shop's settings ".tavora-settings": "key = value" lines that every program of
// the suite reads at start, each key with its default, and where each value came from.
#pragma once

#include <string>
#include <vector>

constexpr const char* kSettingsName = ".tavora-settings";

// A settings file is a few lines; a file that holds more than this is read as far
// as this, so that a stray large file can't stall a till at start.
constexpr std::size_t kMaxSettingsBytes = 64 * 1024;
constexpr std::size_t kMaxSettingsLine = 1024;

// The receipt printer's columns the receipt may be laid out for.
constexpr int kReceiptWidths[] = {42, 48, 32};

struct ShopSettings {
    std::string shopName = "Tavora";       // the company's name until the shop names itself
    std::vector<std::string> shopAddress;  // one receipt line each, in file order
    int receiptWidth = 42;                 // columns of the receipt printer
    int doubleClickMs = 500;               // presses of Total closer than this are one
    int taxRate = 0;  // the tax prices include, in hundredths of a percent; 0: none shown
};

// Where one key's value came from: line 0 when it is the default.
struct SettingOrigin {
    const char* key;
    std::string value;  // as the settings show it (each address line apart)
    long line;
};

// A line that was not taken, named by its number from 1.
struct SettingsProblem {
    long line;
    std::string reason;  // "receipt-width must be 42, 48 or 32, not 40"
};

enum class SettingsFile {
    read,        // read (its bad lines, if any, in problems)
    missing,     // no settings: every key has its default
    notRegular,  // a link, a directory, a FIFO...: not read, defaults used
    linked,      // a second hard link: not read, defaults used
    unreadable,  // it could not be opened or read
};

struct SettingsRead {
    SettingsFile file = SettingsFile::missing;
    bool cut = false;  // larger than kMaxSettingsBytes: read up to there
    ShopSettings settings;
    std::vector<SettingOrigin> origins;  // every key in the order of the manual page
    std::vector<SettingsProblem> problems;
};

// Reads the shop directory's settings through the shop-file layer (no link
// followed, never blocking, bounded). A bad line keeps its key's default; nothing
// else is refused.
SettingsRead readShopSettings();

// Parses the text of a settings file, as readShopSettings does with what it read.
SettingsRead parseShopSettings(const std::string& text);

// The settings in force for this process: read once, on the first call, with each
// problem told on standard error ("tavora: .tavora-settings:3: ...").
const ShopSettings& shopSettings();
// Forgets what shopSettings read, for tests.
void resetShopSettings();

// One sentence on what was wrong with the file itself ("" when nothing was).
std::string settingsFileProblem(const SettingsRead& read);

// settings: the shop's settings in force, each with where it came from, and the
// bad lines of its settings file.
#include "shop.h"

namespace shop {

int showSettings(Encoding encoding) {
    const SettingsRead read = readShopSettings();
    std::vector<Row> rows{{"Key", "Value", "From"}};
    for (const SettingOrigin& o : read.origins) {
        const std::string from =
            o.line == 0 ? "default" : std::string(kSettingsName) + ":" + std::to_string(o.line);
        rows.push_back({o.key, inEncoding(o.value, encoding), from});
    }
    printTable(rows, {false, false, false});
    return saySettingsProblems(read) == 0 ? kExitOk : kExitProblem;
}

int saySettingsProblems(const SettingsRead& read) {
    const std::string fileProblem = settingsFileProblem(read);
    if (!fileProblem.empty()) say(kSettingsName, fileProblem);
    for (const SettingsProblem& p : read.problems)
        say(std::string(kSettingsName) + ":" + std::to_string(p.line),
            p.reason + "; its default is used");
    return static_cast<int>(read.problems.size()) + (fileProblem.empty() ? 0 : 1);
}

}  // namespace shop

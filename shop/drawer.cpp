// count: a till's drawer on record, its float at the start and the cash counted
// at the end, as journal lines that touch no book.
#include "shop.h"

namespace shop {

namespace {

// Cash as counted: whole units, or units and one or two places after a point or
// a comma ("150", "150.5", "150,50"); never below zero, never rounded.
bool readCash(const std::string& text, std::int64_t* cents) {
    std::int64_t units = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (units > (INT64_MAX / 100 - 9) / 10) return false;
        units = units * 10 + (text[i] - '0');
    }
    if (i == 0) return false;
    std::int64_t hundredths = 0;
    if (i < text.size()) {
        if (text[i] != '.' && text[i] != ',') return false;
        const std::string places = text.substr(i + 1);
        if (places.empty() || places.size() > 2) return false;
        for (char c : places)
            if (c < '0' || c > '9') return false;
        hundredths = std::stoi(places) * (places.size() == 1 ? 10 : 1);
    }
    *cents = units * 100 + hundredths;
    return true;
}

}  // namespace

int countDrawer(const std::string& till, JournalKind kind, const std::string& amount) {
    std::int64_t cash = 0;
    if (!readCash(amount, &cash)) {
        say(amount, "not an amount of cash (\"150\", \"150.50\")");
        return kExitUsage;
    }
    long long seq = 0;
    if (!recordDrawer(kind, till, cash, &seq)) {
        say(kJournalName, "could not be written: the count is not on record");
        return kExitProblem;
    }
    say("journal line " + std::to_string(seq),
        std::string(kind == JournalKind::drawerFloat ? "float" : "counted") + " " + cents(cash) +
            " in the drawer of " + till);
    return kExitOk;
}

}  // namespace shop

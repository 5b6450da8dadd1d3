// What the end-to-end tests of the three programs share: their screens' widget
// places, driving them as a person would, and reading their one-line lists back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {

// ---------------------------------------------------------------- widget places

// Toolkit coordinates, as the screens create their widgets.
struct TextBox {
    int xmin, xmax, ymin;  // 27 pixels high
};

struct PushButton {
    int xmin, xmax, ymin, ymax;
    int cx() const { return (xmin + xmax) / 2; }
    int cy() const { return (ymin + ymax) / 2; }
};

struct TextList {
    int xmin, ymin, xmax, lines;
    int ymax() const { return ymin + 17 * lines + 7; }
    int baseline(int line) const { return ymin + 10 + 17 * (lines - 1 - line); }
};

namespace sale {  // tavora
constexpr TextBox itemId{10, 150, 345}, quantity{10, 150, 300};
constexpr PushButton verify{10, 150, 65, 90}, total{10, 150, 30, 55};
constexpr TextList name{10, 245, 340, 1}, price{10, 200, 150, 1}, stock{170, 200, 310, 1},
    amount{10, 137, 250, 2};
constexpr int kIdleX = 250, kIdleY = 60;  // background, away from every widget
}  // namespace sale

namespace search {  // tavora_search
constexpr TextBox isbn{10, 150, 442}, name{10, 350, 393}, author{10, 200, 345},
    publisher{10, 350, 298};
constexpr PushButton byIsbn{10, 180, 35, 60}, byName{10, 180, 5, 30}, byAuthor{200, 370, 5, 30},
    byPublisher{200, 370, 35, 60};
constexpr TextList nameList{10, 254, 360, 1}, priceList{10, 212, 150, 1},
    quantityList{10, 169, 150, 1}, authorList{10, 125, 360, 1}, publisherList{10, 82, 360, 1},
    isbnList{170, 169, 350, 1};
constexpr TextList results[] = {nameList,   priceList,     quantityList,
                                authorList, publisherList, isbnList};
constexpr int kIdleX = 380, kIdleY = 120;
}  // namespace search

namespace update {  // tavora_update
constexpr TextBox isbn{10, 150, 375}, name{10, 290, 325}, price{10, 150, 280},
    quantity{10, 150, 230}, author{10, 150, 180}, publisher{10, 290, 130};
constexpr PushButton save{10, 200, 80, 105};
constexpr TextList status{10, 10, 250, 3};
constexpr int kIdleX = 290, kIdleY = 60;
}  // namespace update

// ---------------------------------------------------------------- driving

// Clicks into the box, empties it with Ctrl+U and types the text.
inline void fill(App& app, const TextBox& box, const std::string& text) {
    app.click(box.xmax - 5, box.ymin + 13);
    app.key("ctrl+u");
    if (!text.empty()) app.type(text);
}

namespace detail {

// The bevel's dark left edge: the darkest gray appears there only while the
// button is drawn pressed. A pixel either side allows for how GL places lines.
inline bool looksPressed(const App& app, const PushButton& b) {
    for (int x = b.xmin - 1; x <= b.xmin + 1; ++x)
        if (app.pixel(x, b.cy()) == kDarkestGray) return true;
    return false;
}

inline bool looksHighlighted(const App& app, const PushButton& b) {
    return !looksPressed(app, b) && app.pixel(b.xmin + 8, b.ymin + 8) == kLightGray;
}

inline bool looksNormal(const App& app, const PushButton& b) {
    return !looksPressed(app, b) && app.pixel(b.xmin + 8, b.ymin + 8) == kGray;
}

}  // namespace detail

// Presses and releases the button as a person would, and returns once the window
// shows it released: the program draws only after its callback has run, so every
// earlier key and click has been handled and the window shows what they did.
inline bool pressButton(App& app, const PushButton& b) {
    app.move(b.cx(), b.cy());
    if (!waitUntil([&] { return detail::looksHighlighted(app, b); })) return false;
    app.press();
    if (!waitUntil([&] { return detail::looksPressed(app, b); })) return false;
    app.release();
    return waitUntil([&] { return detail::looksHighlighted(app, b); });
}

// Returns once the program has handled every input sent so far, without running an
// action: the pointer visits the button and leaves it for the background at idle.
inline bool sync(App& app, const PushButton& b, int idleX, int idleY) {
    app.move(b.cx(), b.cy());
    if (!waitUntil([&] { return detail::looksHighlighted(app, b); })) return false;
    app.move(idleX, idleY);
    return waitUntil([&] { return detail::looksNormal(app, b); });
}

// ---------------------------------------------------------------- reading lists

// The rows of one line of a list: its band (baseline - 5 to baseline + 9) and a row
// of face on either side; the columns from the face's left edge.
namespace detail {
constexpr int kLineBelow = 6, kLineAbove = 10, kFaceInset = 4;
}

// Whether line la of list a in snapshot sa shows the same pixels as line lb of list
// b in sb, over the width the two share up to the narrower one's clip edge.
inline bool sameLine(const Snapshot& sa, const TextList& a, int la, const Snapshot& sb,
                     const TextList& b, int lb) {
    int width = std::min(a.xmax - a.xmin, b.xmax - b.xmin) - 7;
    for (int dy = -detail::kLineBelow; dy < detail::kLineAbove; ++dy)
        for (int dx = detail::kFaceInset; dx < width; ++dx)
            if (sa.at(a.xmin + dx, a.baseline(la) + dy) != sb.at(b.xmin + dx, b.baseline(lb) + dy))
                return false;
    return true;
}

inline bool sameList(const Snapshot& sa, const Snapshot& sb, const TextList& l) {
    return sa.sameRect(sb, l.xmin, l.ymin, l.xmax, l.ymax());
}

// Whether the line shows an empty text: the selected line's white band, 7 pixels
// wide for no character, on the gray face, and nothing else.
inline bool showsEmptyLine(const Snapshot& s, const TextList& l, int line = 0) {
    for (int dy = -detail::kLineBelow; dy < detail::kLineAbove; ++dy)
        for (int dx = detail::kFaceInset; dx < l.xmax - l.xmin - detail::kFaceInset; ++dx) {
            bool band = dx >= 8 && dx < 15 && dy >= -5 && dy < 9;
            if (s.at(l.xmin + dx, l.baseline(line) + dy) != (band ? kWhite : kGray)) return false;
        }
    return true;
}

// Whether the list shows no line at all: its whole face is gray.
inline bool showsNoLines(const Snapshot& s, const TextList& l) {
    int faceWidth = l.xmax - l.xmin - 2 * detail::kFaceInset;
    int faceHeight = l.ymax() - l.ymin - 2 * detail::kFaceInset;
    return s.count(kGray, l.xmin + 4, l.ymin + 4, l.xmax - 4, l.ymax() - 4) ==
           faceWidth * faceHeight;
}

// ---------------------------------------------------------------- reference texts

// Texts as a list draws them, for comparing with lists that can't be made to show
// a text any other way: each is the book name that tavora's name list shows after
// verifying a book of that name, in a shop of its own.
class ReferenceTexts {
public:
    // Renders every text now; tavora's window closes before this returns, so that it
    // covers no window of the test. Texts are at most 49 characters.
    explicit ReferenceTexts(const std::vector<std::string>& texts) {
        ShopDir shop;
        App app(kTavora, shop.path());
        for (size_t i = 0; i < texts.size(); ++i) {
            std::string stored = texts[i];
            for (char& c : stored)
                if (c == ' ') c = '|';
            std::string isbn = "ref" + std::to_string(i);
            shop.put(isbn, stored + " 1 1 a b\n");
            fill(app, sale::itemId, isbn);
            if (!pressButton(app, sale::verify)) {
                ADD_FAILURE() << "tavora did not verify the reference text " << texts[i];
                continue;
            }
            shots_[texts[i]] = app.snapshot();
        }
        // The X server may show the window for a moment after the program has died,
        // where the next program's App could take it for its own.
        app.kill();
        if (!waitUntil([&] { return !app.info().viewable; }))
            ADD_FAILURE() << "the reference window stays on the screen";
    }

    // Whether line `line` of list l in s shows the text.
    bool shows(const Snapshot& s, const TextList& l, const std::string& text, int line = 0) const {
        auto it = shots_.find(text);
        if (it == shots_.end()) {
            ADD_FAILURE() << "no reference rendering of " << text;
            return false;
        }
        return sameLine(s, l, line, it->second, sale::name, 0);
    }

    // The same for a line that is not the list's selected one, which has no white band
    // behind its text: only the text's black pixels are compared.
    bool showsUnselected(const Snapshot& s, const TextList& l, const std::string& text,
                         int line) const {
        auto it = shots_.find(text);
        if (it == shots_.end()) {
            ADD_FAILURE() << "no reference rendering of " << text;
            return false;
        }
        const TextList& b = sale::name;
        const int width = std::min(l.xmax - l.xmin, b.xmax - b.xmin) - 7;
        for (int dy = -detail::kLineBelow; dy < detail::kLineAbove; ++dy)
            for (int dx = detail::kFaceInset; dx < width; ++dx)
                if ((s.at(l.xmin + dx, l.baseline(line) + dy) == kBlack) !=
                    (it->second.at(b.xmin + dx, b.baseline(0) + dy) == kBlack))
                    return false;
        return true;
    }

private:
    std::map<std::string, Snapshot> shots_;
};

// ---------------------------------------------------------------- the shop on disk

// Every regular file and directory of the shop with its content, to show that an
// action left the shop as it was. The shop's lock file is left out: taking the lock
// may create it, and it holds nothing.
inline std::map<std::string, std::string> shopContents(const ShopDir& shop) {
    std::map<std::string, std::string> contents;
    for (const std::string& name : shop.list())
        if (name != ".tavora.lock") contents[name] = shop.read(name);
    return contents;
}

}  // namespace e2e

// Accented names in real windows: the search result and the till show a Latin-1 name
// with the very glyphs that GLUT draws for its codes, and a push button centres an
// accented label by the width GLUT gives it.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>

#include "programs_support.h"

namespace {

using namespace e2e;

const char* const kWindow = LATIN1_WINDOW_BIN;

// Latin-1 bytes, as a book file holds them.
const std::string kCafe = "Caf\xe9 Cr\xe8me";
const std::string kJose = "Jos\xe9 M\xfcller";

// The black pixels of [x1, x2) x [y1, y2), as offsets from the raster position (ox, oy)
// where the text began: the same text in the same font gives the same set anywhere.
using Ink = std::set<std::pair<int, int>>;
Ink inkOf(const Snapshot& s, int x1, int y1, int x2, int y2, int ox, int oy) {
    Ink ink;
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x)
            if (s.at(x, y) == kBlack) ink.emplace(x - ox, y - oy);
    return ink;
}

// The text of line 0 of list l, inside its face.
Ink listInk(const Snapshot& s, const TextList& l) {
    return inkOf(s, l.xmin + 4, l.ymin + 4, l.xmax - 4, l.ymax() - 4, l.xmin + 12, l.baseline(0));
}

// The part of a text's ink that line 0 of list l can show: the list clips its lines to
// the rows from ymin + 3 to ymax - 6, which cuts the top row of a tall accent.
Ink shownBy(const TextList& l, const Ink& ink) {
    Ink shown;
    for (const auto& [dx, dy] : ink)
        if (l.ymin + 3 <= l.baseline(0) + dy && l.baseline(0) + dy < l.ymax() - 5)
            shown.emplace(dx, dy);
    return shown;
}

// The helper window in one of its modes, with the width it printed.
struct Rendering {
    Snapshot shot;
    int width = -1;
};
Rendering render(const std::string& mode, const std::string& text, int readyX, int readyY) {
    Rendering out;
    App app(kWindow, "", {mode, text});
    EXPECT_TRUE(app.waitForWindow()) << app.errorOutput();
    std::string line;
    if (app.nextLine(&line) && line.rfind("width ", 0) == 0) out.width = std::stoi(line.substr(6));
    EXPECT_TRUE(app.waitForPixel(readyX, readyY, kGray)) << mode;
    EXPECT_TRUE(app.settle());
    out.shot = app.snapshot();
    app.kill();
    EXPECT_TRUE(waitUntil([&] { return !app.info().viewable; }));
    return out;
}

// What GLUT itself draws for the text, from raster position (10, 20).
Ink glutInk(const std::string& text) {
    Rendering r = render("glut", text, 2, 2);
    return inkOf(r.shot, 0, 0, r.shot.width, r.shot.height, 10, 20);
}

TEST(Latin1Text, SearchResultShowsTheNameAndAuthorWithTheirAccents) {
    const Ink cafe = glutInk(kCafe), jose = glutInk(kJose);
    ASSERT_FALSE(cafe.empty());
    ASSERT_NE(cafe, glutInk("Caf Crme"));  // the accented letters have glyphs of their own

    ShopDir shop;
    shop.put("index.txt", "111 ");
    shop.put("111", "Caf\xe9|Cr\xe8me 12.50 10 Jos\xe9|M\xfcller Bay|Press\n");
    App app(kTavoraSearch, shop.path());
    ASSERT_TRUE(app.waitForWindow()) << app.errorOutput();
    fill(app, search::isbn, "111");
    ASSERT_TRUE(pressButton(app, search::byIsbn));
    const Snapshot s = app.snapshot();
    EXPECT_EQ(listInk(s, search::nameList), shownBy(search::nameList, cafe));
    EXPECT_EQ(listInk(s, search::authorList), shownBy(search::authorList, jose));
}

TEST(Latin1Text, TillShowsTheAccentedNameBesideItsSale) {
    const Ink cafe = glutInk(kCafe);
    ShopDir shop;
    shop.put("111", "Caf\xe9|Cr\xe8me 12.50 10 Jos\xe9|M\xfcller Bay|Press\n");
    App app(kTavora, shop.path());
    ASSERT_TRUE(app.waitForWindow()) << app.errorOutput();
    fill(app, sale::itemId, "111");
    ASSERT_TRUE(pressButton(app, sale::verify));
    EXPECT_EQ(listInk(app.snapshot(), sale::name), shownBy(sale::name, cafe));
    fill(app, sale::quantity, "1");
    ASSERT_TRUE(pressButton(app, sale::total));
    EXPECT_EQ(listInk(app.snapshot(), sale::name), shownBy(sale::name, cafe));
}

// Typed on the keyboard, as a cashier types a name into a box: each Latin-1 letter is
// drawn with its own glyph of the fixed-pitch font, not as "*".
TEST(Latin1Text, TextBoxShowsATypedAccentedNameAsGlutsFixedFontDrawsIt) {
    const std::string ines = "In\xeas";
    Rendering r = render("fixed", ines, 2, 2);
    const Ink glut = inkOf(r.shot, 0, 0, r.shot.width, r.shot.height, 10, 20);
    ASSERT_FALSE(glut.empty());
    Rendering star = render("fixed", "In*s", 2, 2);
    ASSERT_NE(glut, inkOf(star.shot, 0, 0, star.shot.width, star.shot.height, 10, 20));

    ShopDir shop;
    App app(kTavoraUpdate, shop.path());
    ASSERT_TRUE(app.waitForWindow()) << app.errorOutput();
    const TextBox& box = update::author;
    ASSERT_TRUE(bindKeysym("ecircumflex"));
    app.click(box.xmax - 5, box.ymin + 13);
    app.type("In\xc3\xaas");  // UTF-8, as xdotool takes it: the keys I, n, e circumflex, s
    // The caret would stand over the last column of the "s": the focus moves on.
    app.click(update::isbn.xmax - 5, update::isbn.ymin + 13);
    // The box's face, its text starting at (xmin + 6, ymin + 9).
    auto boxInk = [&] {
        return inkOf(app.snapshot(), box.xmin + 4, box.ymin + 4, box.xmax - 3, box.ymin + 25,
                     box.xmin + 6, box.ymin + 9);
    };
    EXPECT_TRUE(waitUntil([&] { return boxInk() == glut; })) << "the box shows another text";
}

TEST(Latin1Text, ButtonCentresAnAccentedLabelByGlutsWidth) {
    const Rendering glut = render("glut", kCafe, 2, 2);
    const Rendering button = render("button", kCafe, 30, 20);  // on the face, left of the text
    ASSERT_GT(glut.width, 0);
    // The button from x 20 to 280 starts its label at 21 + (260 - width) / 2, y 15 + 9.
    const int startX = 21 + (260 - glut.width) / 2;
    EXPECT_EQ(inkOf(button.shot, 24, 19, 277, 42, startX, 24),
              inkOf(glut.shot, 0, 0, glut.shot.width, glut.shot.height, 10, 20));
}

}  // namespace

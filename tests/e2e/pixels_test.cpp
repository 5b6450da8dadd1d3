// The batched frame, its text from the glyph atlas, against every primitive drawn at
// once and text drawn with glBitmap, in real windows: each program runs twice, once
// each way (TAVORA_DRAW_PATH=immediate and TAVORA_TEXT_PATH=bitmap), is driven through
// the same steps, and every checkpoint must match byte for byte. Screens of
// every character code and of the string routine's edge cases are compared too, and a
// text that a GLUT timer changes shows at the next pointer move.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "programs_support.h"

namespace {

using namespace e2e;

const char* const kTextScreens = TEXT_SCREENS_BIN;

// Where two pictures differ: how many pixels, and the first of them.
std::string difference(const Snapshot& a, const Snapshot& b) {
    if (a.width != b.width || a.height != b.height) return "the windows differ in size";
    int n = 0, fx = -1, fy = -1;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.at(x, y) != b.at(x, y) && n++ == 0) fx = x, fy = y;
    std::ostringstream out;
    out << n << " pixels differ, the first at (" << fx << ", " << fy << "): atlas "
        << toString(a.at(fx, fy)) << ", glBitmap " << toString(b.at(fx, fy));
    return out.str();
}

// One checkpoint: what is done to the window, and whether it must change the picture.
struct Step {
    const char* what;
    std::function<void(App&)> act;
    bool changes = true;
};

// Variables set in a program's environment.
using Environment = std::vector<std::pair<const char*, const char*>>;
const Environment kNoEnvironment = {};
// The test-only switches: each primitive at once, text with glBitmap.
const Environment kBitmapText = {{"TAVORA_TEXT_PATH", "bitmap"}, {"TAVORA_DRAW_PATH", "immediate"}};

// Starts the program in a shop of its own (a copy of a few demo books) with env set;
// the child keeps its copy of the environment, so this process's is put back at once.
std::unique_ptr<App> start(const char* binary, const ShopDir& shop, const Environment& env,
                           const std::vector<std::string>& args) {
    for (const char* book : {"index.txt", "9780000000019", "9780000000026", "9780000000033"})
        shop.copyIn(std::string(kSourceDir) + "/examples/shop/" + book);
    for (const auto& [name, value] : env) setenv(name, value, 1);
    auto app = std::make_unique<App>(binary, shop.path(), args);
    for (const auto& [name, value] : env) unsetenv(name);
    return app;
}

// Ends the program and waits until its window has gone, so that the next program's
// window cannot be taken for it.
void finish(App& app) {
    app.kill();
    EXPECT_TRUE(waitUntil([&] { return !app.info().viewable; })) << "the window stays";
}

// Drives the program through the steps twice, first drawing with the atlas (in
// atlasEnv) and then with glBitmap, one run after the other so that no input reaches
// the wrong window, and compares the two at every checkpoint. Returns the checkpoints
// that match.
int checkpoints(const char* binary, const std::vector<Step>& steps,
                const std::vector<std::string>& args = {}, const Environment& atlasEnv = {}) {
    std::vector<Snapshot> atlas;
    {
        ShopDir shop;
        auto app = start(binary, shop, atlasEnv, args);
        if (!app->waitForWindow()) {
            ADD_FAILURE() << "no window";
            return 0;
        }
        Snapshot last = app->snapshot();
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            s.act(*app);
            if (s.changes) {
                EXPECT_TRUE(app->waitForChange(last)) << "the step changed nothing";
            }
            app->settle();
            atlas.push_back(last = app->snapshot());
        }
        finish(*app);
    }
    int passed = 0;
    ShopDir shop;
    auto app = start(binary, shop, kBitmapText, args);
    if (!app->waitForWindow()) {
        ADD_FAILURE() << "no window";
        return 0;
    }
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].what);
        steps[i].act(*app);
        Snapshot now;
        if (waitUntil([&] { return (now = app->snapshot()) == atlas[i]; })) {
            ++passed;
            continue;
        }
        app->settle();
        ADD_FAILURE() << difference(atlas[i], app->snapshot());
    }
    finish(*app);
    return passed;
}

void nothing(App&) {}

// A point in a text box's cell `cell` (the 9 by 15 font is 9 pixels a character).
int cellX(const TextBox& box, int cell) { return box.xmin + 6 + 9 * cell + 4; }
int boxY(const TextBox& box) { return box.ymin + 13; }

TEST(TextPixels, SaleScreenCheckpointsMatch) {
    using namespace sale;
    const std::vector<Step> steps = {
        {"start screen", nothing, false},
        {"pointer on Verify", [](App& a) { a.move(verify.cx(), verify.cy()); }},
        {"pointer on Total", [](App& a) { a.move(total.cx(), total.cy()); }},
        {"pointer off the buttons", [](App& a) { a.move(kIdleX, kIdleY); }},
        {"Verify pressed",
         [](App& a) {
             a.move(verify.cx(), verify.cy());
             a.press();
         }},
        {"Verify released with no item ID", [](App& a) { a.release(); }},
        {"item ID box pressed", [](App& a) { a.click(itemId.xmax - 5, boxY(itemId)); }},
        {"item ID typed", [](App& a) { a.type("9780000000019"); }},
        {"caret over a glyph", [](App& a) { a.click(cellX(itemId, 4) - 2, boxY(itemId)); }},
        {"selection band over the text",
         [](App& a) { a.drag(cellX(itemId, 2), boxY(itemId), cellX(itemId, 9), boxY(itemId)); }},
        {"selection typed over", [](App& a) { a.type("7"); }},
        {"item ID typed again", [](App& a) { fill(a, itemId, "9780000000019"); }},
        {"Verify shows the book", [](App& a) { EXPECT_TRUE(pressButton(a, verify)); }},
        {"quantity typed", [](App& a) { fill(a, quantity, "2"); }},
        {"Total: the sale", [](App& a) { EXPECT_TRUE(pressButton(a, total)); }},
        {"pointer off after the sale", [](App& a) { a.move(kIdleX, kIdleY); }},
    };
    EXPECT_EQ(checkpoints(kTavora, steps), static_cast<int>(steps.size()));
}

TEST(TextPixels, SearchScreenCheckpointsMatch) {
    using namespace search;
    const std::vector<Step> steps = {
        {"start screen", nothing, false},
        {"ISBN typed", [](App& a) { fill(a, isbn, "9780000000026"); }},
        {"search by ISBN", [](App& a) { EXPECT_TRUE(pressButton(a, byIsbn)); }},
        {"name typed", [](App& a) { fill(a, name, "The Lighthouse Keeper's Almanac"); }},
        {"search by name", [](App& a) { EXPECT_TRUE(pressButton(a, byName)); }},
        {"pointer on By author", [](App& a) { a.move(byAuthor.cx(), byAuthor.cy()); }},
        {"pointer on By publisher", [](App& a) { a.move(byPublisher.cx(), byPublisher.cy()); }},
        {"pointer on By ISBN", [](App& a) { a.move(byIsbn.cx(), byIsbn.cy()); }},
        {"pointer off the buttons", [](App& a) { a.move(kIdleX, kIdleY); }},
    };
    EXPECT_EQ(checkpoints(kTavoraSearch, steps), static_cast<int>(steps.size()));
}

TEST(TextPixels, UpdateScreenCheckpointsMatch) {
    using namespace update;
    const std::vector<Step> steps = {
        {"start screen", nothing, false},
        {"ISBN typed", [](App& a) { fill(a, isbn, "9780000000200"); }},
        {"name typed", [](App& a) { fill(a, name, "A Quiet Year by the Sea"); }},
        {"the other fields typed",
         [](App& a) {
             fill(a, price, "9.95");
             fill(a, quantity, "4");
             fill(a, author, "Ann Lee");
             fill(a, publisher, "Owl & Quill");
         }},
        {"saved", [](App& a) { EXPECT_TRUE(pressButton(a, save)); }},
        {"pointer off Save", [](App& a) { a.move(kIdleX, kIdleY); }},
    };
    EXPECT_EQ(checkpoints(kTavoraUpdate, steps), static_cast<int>(steps.size()));
}

TEST(TextPixels, GalleryCheckpointsMatch) {
    // The gallery's layout (toolkit/examples/gallery/main.cpp), in toolkit coordinates.
    constexpr TextBox box{10, 190, 347};
    constexpr int kListX = 40, kListLine[] = {316, 299, 282};  // baselines of lines 0 to 2
    constexpr int kRadioX = 20, kRadioY[] = {190, 160, 130};
    constexpr int kTinyX = 216, kTinyY[] = {387, 365, 343};
    constexpr int kVX = 380, kVStart = 255, kHY = 70, kHStart = 170;
    const std::vector<Step> steps = {
        {"start screen", nothing, false},
        {"pointer on the push button", [](App& a) { a.move(70, 407); }},
        {"push button pressed", [](App& a) { a.press(); }},
        {"push button released", [](App& a) { a.release(); }},
        {"pointer off", [](App& a) { a.move(300, 200); }},
        {"text list line picked", [&](App& a) { a.click(kListX, kListLine[1]); }},
        {"another line picked", [&](App& a) { a.click(kListX, kListLine[2]); }},
        {"radio Green", [&](App& a) { a.click(kRadioX, kRadioY[1]); }},
        {"radio Blue", [&](App& a) { a.click(kRadioX, kRadioY[2]); }},
        {"tiny radio Medium", [&](App& a) { a.click(kTinyX, kTinyY[1]); }},
        {"vertical slider dragged", [&](App& a) { a.drag(kVX, kVStart, kVX, kVStart + 60); }},
        {"horizontal slider dragged", [&](App& a) { a.drag(kHStart, kHY, kHStart - 70, kHY); }},
        {"text typed", [&](App& a) { fill(a, box, "Gallery text: gjpqy WM"); }},
        {"a band over the text",
         [&](App& a) { a.drag(cellX(box, 3), boxY(box), cellX(box, 12), boxY(box)); }},
        {"pointer rests off every widget", [](App& a) { a.move(300, 200); }, false},
    };
    EXPECT_EQ(checkpoints(kGallery, steps), static_cast<int>(steps.size()));
}

// The screens are drawn once, when their windows show; the page must not be empty.
const std::vector<Step> kScreenDrawn = {
    {"the page drawn",
     [](App& a) {
         EXPECT_TRUE(waitUntil([&] { return a.snapshot().count(kBlack, 0, 0, 560, 420) > 1000; }))
             << "no text on the screen";
     },
     false}};

TEST(TextPixels, EveryCharacterInBothFontsMatches) {
    // The atlas as it is built from the fonts' own bitmaps, and as the capture builds it
    // where GLUT does not offer them.
    const Environment capture = {{"TAVORA_TEXT_PATH", "capture"}};
    for (const Environment* build : {&kNoEnvironment, &capture})
        for (const char* screen : {"chars", "cases"}) {
            SCOPED_TRACE(std::string(screen) + (build == &capture ? ", captured" : ""));
            EXPECT_EQ(checkpoints(kTextScreens, kScreenDrawn, {screen}, *build), 1);
        }
}

TEST(TextPixels, AnAtlasWhoseReadBackFailedLeavesTheTextToGlBitmap) {
    // Each font's glyphs are drawn offscreen and the read-back then taken for failed:
    // the text comes from glBitmap, with every GL state as the build found it.
    const Environment lostReadBack = {{"TAVORA_TEXT_PATH", "lost-read-back"}};
    for (const char* screen : {"chars", "cases"}) {
        SCOPED_TRACE(screen);
        EXPECT_EQ(checkpoints(kTextScreens, kScreenDrawn, {screen}, lostReadBack), 1);
    }
}

TEST(TextPixels, TextChangedByATimerShowsAtTheNextMove) {
    ShopDir dir;
    App app(kTextScreens, dir.path(), {"timer"});
    ASSERT_TRUE(app.waitForWindow());
    ASSERT_TRUE(app.waitForPixel(20, 113, kGray)) << "no first frame";  // the button's face
    ASSERT_TRUE(app.settle());
    const Snapshot before = app.snapshot();
    dir.put("go", "");
    ASSERT_TRUE(app.waitForLine("changed"));
    // The timer asks for no redisplay: the window still shows the old texts.
    ASSERT_TRUE(app.settle());
    EXPECT_EQ(app.snapshot(), before);
    app.move(400, 200);  // empty space: nothing of the toolkit's own changes
    ASSERT_TRUE(app.waitForChange(before)) << "the new texts never showed";
    const Snapshot after = app.snapshot();
    EXPECT_FALSE(after.sameRect(before, 10, 375, 200, 395)) << "the label";
    EXPECT_FALSE(after.sameRect(before, 10, 300, 300, 324)) << "the borrowed text";
    EXPECT_TRUE(after.sameRect(before, 0, 0, 560, 200)) << "below them nothing changed";
}

}  // namespace

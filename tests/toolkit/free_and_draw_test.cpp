// What muiFreeObject hands back to the allocator for each kind (its cell, its kind
// record, the object, and nothing twice), and the order in which muiDrawUIList draws a
// list's objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

#include "expected_calls.h"

// This test program is linked with every call of free() in the toolkit routed here
// (see tests/CMakeLists.txt). While a test watches, the blocks are noted on their way
// to the allocator.
extern "C" void __real_free(void* block);

namespace {

struct Watch {
    bool on = false;
    void* blocks[8] = {};
    std::size_t count = 0;  // may exceed 8; only the first 8 are noted
};
Watch watch;

}  // namespace

extern "C" void __wrap_free(void* block) {
    if (watch.on) {
        if (watch.count < std::size(watch.blocks)) watch.blocks[watch.count] = block;
        ++watch.count;
    }
    __real_free(block);
}

namespace {

class FreeAndDrawTest : public ToolkitTest {
protected:
    // The blocks that muiFreeObject(obj) releases, in order.
    static std::vector<void*> released(muiObject* obj) {
        watch = Watch{};
        watch.on = true;
        muiFreeObject(obj);
        watch.on = false;
        const std::size_t noted = std::min(watch.count, std::size(watch.blocks));
        return std::vector<void*>(watch.blocks, watch.blocks + noted);
    }
};

TEST_F(FreeAndDrawTest, FreeReleasesTheCellThenTheKindRecordThenTheObject) {
    struct Case {
        const char* name;
        muiObject* (*make)();
    };
    const Case cases[] = {
        {"label", [] { return muiNewLabel(10, 10, "Freed"); }},
        {"bold label", [] { return muiNewBoldLabel(10, 10, "Freed"); }},
        {"button", [] { return muiNewButton(10, 100, 10, 40); }},
        {"text box", [] { return muiNewTextbox(10, 100, 10); }},
        {"vertical slider", [] { return muiNewVSlider(10, 0, 200, 100, 13); }},
        {"text list", [] { return muiNewTextList(10, 10, 100, 2); }},
        {"radio button", [] { return muiNewRadioButton(10, 10); }},
        {"tiny radio button", [] { return muiNewTinyRadioButton(10, 10); }},
        {"pulldown bar", [] { return muiNewPulldown(); }},
        {"horizontal slider", [] { return muiNewHSlider(0, 10, 200, 100, 13); }},
    };
    muiNewUIList(1);
    muiObject* kept = muiNewButton(200, 260, 10, 40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        muiObject* obj = c.make();
        void* record = obj->object;
        ASSERT_NE(record, nullptr);
        muiCons* cell = muiGetListCons(1);
        ASSERT_EQ(cell->obj, obj);
        EXPECT_EQ(released(obj), (std::vector<void*>{cell, record, obj}));
        // The list is left as it was before the object was made.
        ASSERT_NE(muiGetListCons(1), nullptr);
        EXPECT_EQ(muiGetListCons(1)->obj, kept);
        EXPECT_EQ(muiGetListCons(1)->next, nullptr);
    }
}

// Two buttons that overlap: the newer one is drawn first, so the older one ends on
// top where they meet.
TEST_F(FreeAndDrawTest, DrawingAListDrawsTheNewestObjectFirst) {
    muiNewUIList(1);
    muiObject* older = muiNewButton(10, 100, 10, 40);
    muiSetButtonLabel(older, "Older");
    muiObject* newer = muiNewButton(50, 140, 25, 55);
    muiSetButtonLabel(newer, "Newer");
    auto drawn = [](muiObject* obj) {
        glrec::reset();
        muiDrawObject(obj);
        return glrec::log();
    };
    expect::Log expected = {"glColor3f(214,214,214)", "glClearColor(214,214,214,0)",
                            "glClear(GL_COLOR_BUFFER_BIT)"};
    expect::append(expected, drawn(newer));
    expect::append(expected, drawn(older));
    ASSERT_NE(drawn(newer), drawn(older));
    glrec::reset();
    muiDrawUIList(1);
    EXPECT_EQ(glrec::log(), expected);
}

}  // namespace

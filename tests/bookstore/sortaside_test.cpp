// Sorting aside in a fixed memory, and the dry run's memory of the rows whose
// ISBN comes again, which is found that way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "import_group.h"
#include "sortaside.h"

namespace {

// However many runs are put aside, and whatever is left in memory, the items
// come back in order, repeated ones each time.
TEST(SortAside, GivesEveryItemInOrderOverAnyNumberOfRuns) {
    std::mt19937 random(31);
    for (size_t count : {0, 1, 2, 3, 4, 7, 1000})
        for (size_t runItems : {2, 3, 1 << 20}) {
            SCOPED_TRACE(std::to_string(count) + " items, runs of " + std::to_string(runItems));
            std::vector<std::uint64_t> items;
            for (size_t i = 0; i < count; ++i) items.push_back(random() % 50);
            SortAside<std::uint64_t> sorter(runItems);
            for (std::uint64_t item : items) sorter.add(item);
            std::vector<std::uint64_t> out;
            for (std::uint64_t item; sorter.next(&item);) out.push_back(item);
            std::sort(items.begin(), items.end());
            EXPECT_EQ(out, items);
            EXPECT_FALSE(sorter.failed());
        }
}

TEST(DryRunMemory, KnowsWhichRowsAreFollowedByTheirIsbn) {
    DryRunMemory memory;
    for (const char* isbn : {"111", "222", "111", "333", "222", "111"}) memory.mark(isbn);
    std::vector<bool> again;
    for (int row = 0; row < 7; ++row) again.push_back(memory.comesAgain());
    // A row past those marked is not known, so kept.
    EXPECT_EQ(again, (std::vector<bool>{true, true, true, false, false, false, true}));
}

}  // namespace

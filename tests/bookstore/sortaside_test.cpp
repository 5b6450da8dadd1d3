// Sorting aside and queueing aside in a fixed memory, and the dry run's memory of
// what each row would leave the next row of its ISBN, which is found that way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "import_group.h"
#include "sortaside.h"
#include "store_support.h"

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

// A file cut where a read begins, early or late, is told: what was given before
// stays in order and nothing unread is made up; one cut past the last read
// changes nothing.
TEST(SortAside, TellsAFileCutShortAndGivesNothingMadeUp) {
    std::mt19937 random(31);
    std::vector<std::uint64_t> items;
    for (int i = 0; i < 1000; ++i) items.push_back(1 + random() % 50);
    for (size_t cut : {1, 2, 40, 100000}) {
        SCOPED_TRACE("cut at read " + std::to_string(cut));
        SortAside<std::uint64_t> sorter(3);
        sorter.cutAtRead(cut);
        for (std::uint64_t item : items) sorter.add(item);
        std::vector<std::uint64_t> out;
        for (std::uint64_t item; sorter.next(&item);) out.push_back(item);
        EXPECT_TRUE(std::is_sorted(out.begin(), out.end()));
        EXPECT_EQ(std::count(out.begin(), out.end(), 0U), 0);  // no zeros read past the cut
        EXPECT_EQ(sorter.failed(), cut < 100000);
        EXPECT_EQ(out.size() == items.size(), cut == 100000);
    }
}

// Pushes and pops mixed as a dry run makes them (nothing pushed below the last
// taken), against a queue held wholly in memory: the same items in the same
// order, however many runs were put aside meanwhile.
TEST(QueueAside, GivesTheLeastFirstOverAnyNumberOfRuns) {
    std::mt19937 random(31);
    for (size_t steps : {1, 5, 3000})
        for (size_t heldItems : {1, 2, 7, 1 << 20}) {
            SCOPED_TRACE(std::to_string(steps) + " steps, " + std::to_string(heldItems) + " held");
            QueueAside<std::uint64_t> queue(heldItems);
            std::priority_queue<std::uint64_t, std::vector<std::uint64_t>, std::greater<>> whole;
            std::uint64_t floor = 0;
            std::vector<std::uint64_t> out, expected;
            for (size_t s = 0; s < steps; ++s) {
                if (random() % 3 != 0 || whole.empty()) {
                    const std::uint64_t item = floor + random() % 100;
                    queue.push(item);
                    whole.push(item);
                    continue;
                }
                std::uint64_t least = 0;
                ASSERT_TRUE(queue.top(&least));
                queue.pop();
                out.push_back(least);
                expected.push_back(whole.top());
                floor = whole.top();
                whole.pop();
            }
            for (std::uint64_t least; queue.top(&least); queue.pop()) out.push_back(least);
            for (; !whole.empty(); whole.pop()) expected.push_back(whole.top());
            EXPECT_EQ(out, expected);
            EXPECT_FALSE(queue.failed());
            if (steps > 100 && heldItems < 10) {
                EXPECT_GT(queue.runsPutAside(), 0U);
            }
        }
}

// A queue whose file is found cut says it lost items, and why; until then it
// gives what a queue in memory gives.
TEST(QueueAside, TellsARunThatCanNotBeReadBack) {
    for (size_t cut : {1, 2, 5}) {
        SCOPED_TRACE("cut at read " + std::to_string(cut));
        QueueAside<std::uint64_t> queue(1);
        queue.cutAtRead(cut);
        std::priority_queue<std::uint64_t, std::vector<std::uint64_t>, std::greater<>> whole;
        for (std::uint64_t item = 1; item <= 10; ++item) {
            queue.push(item * 2);
            whole.push(item * 2);
        }
        std::vector<std::uint64_t> out, expected;
        for (std::uint64_t least; !queue.failed() && queue.top(&least); queue.pop()) {
            out.push_back(least);
            expected.push_back(whole.top());
            whole.pop();
        }
        EXPECT_TRUE(queue.failed());
        EXPECT_EQ(queue.readError(), 0);
        EXPECT_EQ(out, expected);
        EXPECT_LT(out.size(), 10U);
    }
}

// A dry run's rows of one ISBN, each seeing what the earlier ones would leave,
// with that held in a queue of one item (so put aside at every second one) and
// the marks sorted two at a time: the outcomes are those of a dry run keeping
// every book in memory, in any groups.
class DryRunMemoryTest : public storetest::ShopTest {};

struct Row {
    const char* isbn;
    const char* name;
    const char* price;
};

char letterOf(const SaveResult& result) {
    switch (result.outcome) {
        case SaveOutcome::created: return 'C';
        case SaveOutcome::changed: return 'c';
        case SaveOutcome::unchanged: return 'U';
        case SaveOutcome::refused: return 'R';
    }
    return '?';
}

TEST_F(DryRunMemoryTest, RowsSeeWhatTheEarlierRowsOfTheirIsbnWouldLeave) {
    // A book on disk, which a dry run leaves as it is.
    TypedBook onDisk{"900", {"Kept", "5.00", "2", "Al Bo", "Co Press"}};
    SaveResult saved{};
    ASSERT_EQ(saveTypedBooks(&onDisk, 1, true, 1000, &saved), 1U);
    ASSERT_EQ(saved.outcome, SaveOutcome::created);

    struct Case {
        const char* what;
        std::vector<Row> rows;
        const char* outcomes;  // C created, c changed, U unchanged, R refused
    };
    const Case cases[] = {
        {"adjacent", {{"111", "A", "1.00"}, {"111", "A", "1.00"}}, "CU"},
        {"a price list twice",
         {{"111", "A", "1.00"},
          {"222", "B", "2.00"},
          {"333", "C", "3.00"},
          {"444", "D", "4.00"},
          {"111", "A", "1.00"},
          {"222", "B", "2.50"},
          {"333", "C", "3.00"},
          {"444", "D", "4.50"}},
         "CCCCUcUc"},
        {"three times, far apart",
         {{"111", "A", "1.00"},
          {"222", "B", "2.00"},
          {"111", "A", "1.50"},
          {"333", "C", "3.00"},
          {"111", "A", "1.50"}},
         "CCcCU"},
        {"two interleaved",
         {{"111", "A", "1.00"},
          {"X-1", "B", "2.00"},
          {"111", "A", "1.00"},
          {"X-1", "B", "2.10"},
          {"111", "A", "1.20"},
          {"X-1", "B", "2.10"}},
         "CCUccU"},
        {"refused rows between",
         {{"111", "A", "1.00"},
          {"111", "A", "no price"},
          {"222", "", "2.00"},
          {"111", "A", "1.00"},
          {"222", "B", "2.00"}},
         "CRRUC"},
        {"a book on disk",
         {{"900", "Kept", "5.00"},
          {"900", "Kept", "6.00"},
          {"111", "A", "1.00"},
          {"900", "Kept", "5.00"}},
         "UcCc"},
        {"leading zeros and a long name are other ISBNs",
         {{"0111", "A", "1.00"},
          {"111", "A", "1.00"},
          {"0111", "A", "1.00"},
          {"a-name-longer-than-seventeen", "L", "1.00"},
          {"a-name-longer-than-seventeen", "L", "1.00"},
          {"111", "A", "1.00"}},
         "CCUCUU"},
    };
    for (const Case& c : cases) {
        std::vector<TypedBook> books;
        for (const Row& row : c.rows)
            books.push_back({row.isbn, {row.name, row.price, "2", "Al Bo", "Co Press"}});
        std::vector<SaveResult> whole(books.size());
        ASSERT_EQ(saveTypedBooks(books.data(), books.size(), false, 1000, whole.data()),
                  books.size());
        std::string expected;
        for (const SaveResult& r : whole) expected += letterOf(r);
        EXPECT_EQ(expected, c.outcomes) << c.what;

        for (size_t group : {size_t{1}, size_t{2}, books.size()}) {
            SCOPED_TRACE(std::string(c.what) + ", groups of " + std::to_string(group));
            DryRunMemory memory(1, 2);
            for (const TypedBook& book : books) memory.mark(book.isbn);
            std::vector<SaveResult> results(books.size());
            for (size_t done = 0; done < books.size();) {
                const size_t count = std::min(group, books.size() - done);
                ASSERT_EQ(saveTypedBooks(&books[done], count, false, 1000, &results[done], &memory),
                          count);
                done += count;
            }
            for (size_t b = 0; b < books.size(); ++b) {
                EXPECT_EQ(letterOf(results[b]), letterOf(whole[b])) << "row " << b;
                EXPECT_EQ(results[b].status, whole[b].status) << "row " << b;
            }
        }
    }
    // The far-apart rows went through the queue's runs.
    DryRunMemory memory(1, 2);
    for (const char* isbn : {"1", "2", "3", "1", "2", "3"}) memory.mark(isbn);
    std::vector<TypedBook> books;
    for (const char* isbn : {"1", "2", "3", "1", "2", "3"})
        books.push_back({isbn, {"A", "1.00", "2", "Al Bo", "Co Press"}});
    std::vector<SaveResult> results(books.size());
    saveTypedBooks(books.data(), books.size(), false, 1000, results.data(), &memory);
    EXPECT_GT(memory.runsPutAside(), 0U);
    EXPECT_EQ(letterOf(results[5]), 'U');
}

// Each of a dry run's temporary files found cut at a read: where the links from
// row to row can't be had, what each row leaves is kept in memory instead and
// every outcome is still the import's; where the queue of what rows leave can't
// be read back, the memory says it lost that and the dry run stops before the row
// that found it out, every row before told as the import would.
TEST_F(DryRunMemoryTest, ATemporaryFileCutShortIsKeptInMemoryOrTold) {
    std::vector<TypedBook> books;
    const char* isbns[] = {"1", "2", "X-1", "3", "X-2"};  // "X-" ones don't pack
    for (int i = 0; i < 40; ++i)
        books.push_back(
            {isbns[i % 5], {"A", i % 3 == 0 ? "1.00" : "2.00", "2", "Al Bo", "Co Press"}});
    std::vector<SaveResult> whole(books.size());
    ASSERT_EQ(saveTypedBooks(books.data(), books.size(), false, 1000, whole.data()), books.size());

    const struct {
        const char* file;
        bool lost;
    } cases[] = {{"marks", false}, {"named", false}, {"links", false}, {"queue", true}};
    for (const auto& c : cases)
        for (const char* read : {"1", "2", "9"}) {
            const std::string cut = std::string(c.file) + ":" + read;
            SCOPED_TRACE(cut);
            ::setenv("TAVORA_DRY_RUN_CUT_READ", cut.c_str(), 1);
            DryRunMemory memory(1, 2);
            ::unsetenv("TAVORA_DRY_RUN_CUT_READ");
            for (const TypedBook& book : books) memory.mark(book.isbn);
            std::vector<SaveResult> results(books.size());
            const size_t taken =
                saveTypedBooks(books.data(), books.size(), false, 1000, results.data(), &memory);
            EXPECT_EQ(memory.lost(), c.lost);
            EXPECT_EQ(taken < books.size(), c.lost);
            for (size_t b = 0; b < taken; ++b) {
                EXPECT_EQ(letterOf(results[b]), letterOf(whole[b])) << "row " << b;
            }
        }
}

}  // namespace

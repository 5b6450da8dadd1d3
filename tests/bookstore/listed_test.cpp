// The index's names in bounded memory: the name table keeps apart names that
// pack alike, the walk gives every name once in passes as many as its names
// need, and the import's lookup follows an index that is appended to, continued
// mid-token, written anew in place or replaced.
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <utility>

#include "store_support.h"

namespace {

using storetest::putFile;

class ListedTest : public storetest::ShopTest {};

TEST(NameTable, KeepsEveryNameApartAndGivesItBack) {
    // Leading zeros, the X of a check digit, the longest packed name and one
    // digit more, and names that are no ISBN at all.
    const std::vector<std::string> names = {"0",
                                            "00",
                                            "1",
                                            "X",
                                            "0X",
                                            "X0",
                                            "x",
                                            "12345678901234567",
                                            "123456789012345678",
                                            "012345678901234567",
                                            "978-1",
                                            "978",
                                            "ab\xff",
                                            "9780000000000",
                                            "09780000000000"};
    shopfile::NameTable table(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(table.findOrAdd(names[i].data(), names[i].size()), i) << names[i];
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(table.find(names[i].data(), names[i].size()), i);
        char back[kFieldSize];
        EXPECT_EQ(table.name(i, back), names[i].size());
        EXPECT_EQ(std::string(back), names[i]);
    }
    for (const char* absent : {"01", "000", "XX", "1234567890123456", "0978-1"})
        EXPECT_EQ(table.find(absent, std::strlen(absent)), shopfile::NameTable::npos) << absent;
    // Full: a name more is refused, and those held are still found.
    EXPECT_EQ(table.findOrAdd("55", 2), shopfile::NameTable::npos);
    EXPECT_EQ(table.find("978-1", 5), 10u);
}

// Indexes whose names come in long runs, again and again, in a random order and
// of names no ISBN packs, walked in passes of few names: every name comes once,
// with how many times it is listed, in the order first listed, as in one pass;
// and where each name is listed in one stretch before any is listed again, no
// more passes than its names need, however many entries follow.
TEST_F(ListedTest, WalkGivesEachNameOnceInAsManyPassesAsItsNamesNeed) {
    std::mt19937 random(31);
    auto cycled = [](int names, int entries, const std::string& prefix) {
        std::string index;
        for (int e = 0; e < entries; ++e) index += prefix + std::to_string(100 + e % names) + " ";
        return index;
    };
    std::string shuffled;
    for (int e = 0; e < 600; ++e) shuffled += std::to_string(100 + random() % 40) + " ";
    std::string runs;
    for (int round = 0; round < 20; ++round)
        for (int name = 0; name < 12; ++name) runs += std::to_string(100 + name) + " ";
    const struct {
        const char* what;
        std::string index;
        bool steady;  // every name listed before any is listed again
    } cases[] = {
        {"twelve names listed again and again", runs, true},
        {"thirty names, a thousand entries", cycled(30, 1000, ""), true},
        {"names no ISBN packs, after other tokens", "../x  X 0X " + cycled(25, 500, "a-"), true},
        {"forty names in a random order", shuffled, false},
        {"once each", cycled(17, 17, ""), true},
    };
    for (const auto& c : cases) {
        putFile("index.txt", c.index);
        std::vector<std::pair<std::string, std::uint64_t>> whole;
        ListedWalk one;
        ASSERT_EQ(one.open(), FileState::ok);
        ASSERT_TRUE(one.walk({}, [&](const ListedPass& pass) {
            EXPECT_TRUE(pass.first() && pass.last());
            pass.forEach([&](const char* isbn, std::uint64_t times) {
                whole.push_back({isbn, times});
            });
        }));
        for (size_t perPass : {1, 2, 3, 5, 7}) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(perPass) + " a pass");
            ListedWalk walk(perPass);
            ASSERT_EQ(walk.open(), FileState::ok);
            // Twice over one open index, as check walks it.
            for (int again = 0; again < 2; ++again) {
                std::vector<std::pair<std::string, std::uint64_t>> given;
                size_t passes = 0;
                bool ended = false;
                ASSERT_TRUE(walk.walk({}, [&](const ListedPass& pass) {
                    EXPECT_FALSE(ended) << "a pass after the last";
                    EXPECT_EQ(pass.first(), passes == 0);
                    ended = pass.last();
                    ++passes;
                    pass.forEach([&](const char* isbn, std::uint64_t times) {
                        given.push_back({isbn, times});
                    });
                }));
                EXPECT_TRUE(ended) << "the last pass not marked so";
                EXPECT_EQ(given, whole);
                if (c.steady) {
                    EXPECT_EQ(passes, (whole.size() + perPass - 1) / perPass);
                }
            }
        }
    }
}

void appendRaw(const std::string& bytes) {
    const int fd = ::open("index.txt", O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// Truncated and written again: the same file, longer, other bytes.
void rewriteInPlace(const std::string& bytes) {
    const int fd = ::open("index.txt", O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// Written aside and renamed over: another file.
void replace(const std::string& bytes) {
    putFile("index.new", bytes);
    ASSERT_EQ(::rename("index.new", "index.txt"), 0);
}

TEST_F(ListedTest, ImportLookupFollowsTheIndexAsItChanges) {
    struct Step {
        const char* what;
        std::function<void(shopfile::ListedLookup&)> change;
        std::vector<std::string> wanted;
        std::vector<std::string> listed;  // of the wanted
    };
    const std::vector<Step> steps = {
        {"first read", [](auto&) { replace("111 222"); }, {"111", "333", "222"}, {"111", "222"}},
        {"appended by another program after an end with no separator",
         [](auto&) { ASSERT_TRUE(appendToIndex("333")); },
         {"333", "111"},
         {"333", "111"}},
        {"appended by this one, then by another",
         [](shopfile::ListedLookup& lookup) {
             ASSERT_TRUE(appendToIndex("555"));
             lookup.add("555");
             lookup.remember();
             appendRaw("4 ");
         },
         {"555", "4", "44"},
         {"555", "4"}},
        {"a token with no separator after it", [](auto&) { appendRaw("44"); }, {"44"}, {"44"}},
        {"the token continued", [](auto&) { appendRaw("5 "); }, {"44", "445"}, {"445"}},
        {"written anew in place, longer",
         [](auto&) { rewriteInPlace("777 888 999 1000 0111 0222 "); },
         {"111", "0111", "777", "4"},
         {"0111", "777"}},
        {"replaced by a shorter file", [](auto&) { replace("999 "); }, {"999", "777"}, {"999"}},
        {"removed", [](auto&) { ASSERT_EQ(::unlink("index.txt"), 0); }, {"999"}, {}},
        {"made again, of names that are no ISBN",
         [](auto&) { replace("abc-1 X 0X "); },
         {"abc-1", "X", "0X", "x"},
         {"abc-1", "X", "0X"}},
    };
    // Every name held, and one or two names a pass: only the wanted ones looked for.
    for (size_t names : {listedNamesPerPass(), size_t{1}, size_t{2}}) {
        SCOPED_TRACE(names);
        ::unlink("index.txt");
        shopfile::ListedLookup lookup(names);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            step.change(lookup);
            lookup.refresh(step.wanted);
            std::vector<std::string> listed;
            for (const std::string& isbn : step.wanted)
                if (lookup.lists(isbn)) listed.push_back(isbn);
            EXPECT_EQ(listed, step.listed);
        }
    }
}

}  // namespace

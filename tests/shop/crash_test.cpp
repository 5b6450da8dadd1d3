// An import or a remove killed at random moments: every book stays whole, the
// index never holds half an entry or a book twice, and running the command
// again completes it.
#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "tool_support.h"

namespace {

using namespace tooltest;

class Killed : public ToolTest {
protected:
    // Runs the command, killing it after a random delay of up to `longest`.
    void runAndKill(const std::vector<std::string>& args, std::chrono::microseconds longest) {
        std::uniform_int_distribution<long> delay(0, longest.count());
        pid_t pid = start(args, top_);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random_)));
        ::kill(pid, SIGKILL);
        waitFor(pid);
    }
    std::chrono::microseconds timeOf(const std::vector<std::string>& args) {
        auto begin = std::chrono::steady_clock::now();
        waitFor(start(args, top_));
        return std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - begin);
    }
    std::vector<std::string> indexEntries() const {
        std::istringstream index(read("index.txt") == "<none>" ? "" : read("index.txt"));
        return {std::istream_iterator<std::string>(index), {}};
    }

    std::mt19937 random_{20261222};
};

std::string lineOf(int i) { return "Book|" + std::to_string(i) + " 1.50 3 A B\n"; }

// The import in groups, and where its groups' files can't be trusted (its lock
// file can't be opened, here as it is a directory) book by book, each book in a
// hold of the shop lock of its own: a kill between any two leaves the same.
TEST_F(Killed, ImportLeavesBooksWholeAndCompletesWhenRunAgain) {
    struct Case {
        const char* what;
        bool bookByBook;
        int books;
        int rounds;
    };
    const Case cases[] = {{"in groups", false, 700, 50}, {"book by book", true, 150, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(shop_);
        ASSERT_EQ(::mkdir(shop_.c_str(), 0755), 0);
        std::string csv = "isbn,name,price,quantity,author,publisher\n";
        std::set<std::string> isbns;
        for (int i = 0; i < c.books; ++i) {
            csv += std::to_string(200000 + i) + ",Book " + std::to_string(i) + ",1.50,3,A,B\n";
            isbns.insert(std::to_string(200000 + i));
        }
        std::string path = beside("books.csv", csv);
        const std::vector<std::string> import{"import", path, shop_};
        const auto untrusted = [&](const std::string& shop) {
            if (c.bookByBook) {
                ASSERT_EQ(::mkdir((shop + "/.tavora-import.lock").c_str(), 0755), 0);
            }
        };
        untrusted(shop_);

        // How long a whole import takes here, on a scratch shop.
        std::string scratch = shop_;
        shop_ = top_ + "/scratch";
        std::filesystem::remove_all(shop_);
        ASSERT_EQ(::mkdir(shop_.c_str(), 0755), 0);
        untrusted(shop_);
        auto whole = timeOf({"import", path, shop_});
        shop_ = scratch;

        for (int round = 0; round < c.rounds; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            runAndKill(import, whole);
            std::vector<std::string> entries = indexEntries();
            std::set<std::string> listed(entries.begin(), entries.end());
            EXPECT_EQ(listed.size(), entries.size()) << "an ISBN listed twice";
            for (const std::string& entry : entries) EXPECT_EQ(isbns.count(entry), 1u) << entry;
            for (const auto& [name, bytes] : snapshot()) {
                if (name[0] == '.' || name == "index.txt") continue;
                EXPECT_EQ(listed.count(name), 1u) << name << " is not listed";
                EXPECT_EQ(bytes, lineOf(std::stoi(name) - 200000)) << name;
            }
            if (::testing::Test::HasFailure()) return;
        }
        Result done = run({"import", path});
        EXPECT_EQ(done.status, 0) << done.err;
        std::vector<std::string> entries = indexEntries();
        EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()), isbns);
        EXPECT_EQ(entries.size(), isbns.size());
        for (int i = 0; i < c.books; ++i) ASSERT_EQ(read(std::to_string(200000 + i)), lineOf(i));
    }
}

TEST_F(Killed, RemoveLeavesTheOldIndexOrTheNewAndNoBookUnlisted) {
    constexpr int kBooks = 200;
    std::string index;
    for (int i = 0; i < kBooks; ++i) {
        index += std::to_string(300000 + i) + " ";
        put(std::to_string(300000 + i), lineOf(i));
    }
    put("index.txt", index);
    std::vector<std::string> remove{"remove", "-C", shop_};
    for (int i = 0; i < kBooks; i += 2) remove.push_back(std::to_string(300000 + i));

    std::string scratch = shop_;
    shop_ = top_ + "/scratch";
    ASSERT_EQ(::mkdir(shop_.c_str(), 0755), 0);
    put("index.txt", index);
    for (int i = 0; i < kBooks; ++i) put(std::to_string(300000 + i), lineOf(i));
    std::vector<std::string> timed = remove;
    timed[2] = shop_;
    auto whole = timeOf(timed);
    shop_ = scratch;

    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        runAndKill(remove, whole / 4);
        // The index is always whole: the books not yet removed, in their order.
        std::vector<std::string> entries = indexEntries();
        std::string expected;
        for (const std::string& e : entries) expected += e + " ";
        EXPECT_EQ(read("index.txt"), expected);
        std::set<std::string> listed(entries.begin(), entries.end());
        for (const auto& [name, bytes] : snapshot()) {
            if (name[0] == '.' || name == "index.txt") continue;
            EXPECT_EQ(listed.count(name), 1u) << name << " is left unlisted";
            EXPECT_EQ(bytes, lineOf(std::stoi(name) - 300000));
        }
        if (::testing::Test::HasFailure()) break;
    }
    run({"remove", "-C", shop_, "300001"}, false);  // one that was never in the list
    Result rest = run(remove, false);
    std::vector<std::string> entries = indexEntries();
    EXPECT_EQ(entries.size(), static_cast<size_t>(kBooks / 2 - 1));
    for (const std::string& e : entries) EXPECT_EQ(std::stoi(e) % 2, 1) << e;
    EXPECT_EQ(run({"check"}).err.find("not listed"), std::string::npos);
}

// An import killed at random moments, each round changing every book's stock:
// each book file holds the stock its last journal line left, or check names that
// line as one that did not reach its book. Never a stock moved with no line.
TEST_F(Killed, ImportIsOnRecordOrNamedByCheck) {
    constexpr int kBooks = 100;
    auto csvFor = [&](int stock) {
        std::string csv = "isbn,name,price,quantity,author,publisher\n";
        for (int i = 0; i < kBooks; ++i)
            csv += std::to_string(400000 + i) + ",Book " + std::to_string(i) + ",1.50," +
                   std::to_string(stock) + ",A,B\n";
        return beside("books.csv", csv);
    };
    auto whole = timeOf({"import", csvFor(0), shop_});
    std::filesystem::remove_all(shop_);
    ASSERT_EQ(::mkdir(shop_.c_str(), 0755), 0);

    for (int round = 1; round <= 100; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        runAndKill({"import", csvFor(round), shop_}, whole);
        Result check = run({"check"});
        std::set<std::string> named;  // the ISBNs of the lines check says did not reach
        std::istringstream said(check.err);
        std::string line;
        while (std::getline(said, line)) {
            const size_t at = line.find(": the import did not reach ");
            if (at != std::string::npos) {
                named.insert(line.substr(line.rfind(' ') + 1));
                continue;
            }
            EXPECT_TRUE(line.find("leftover temporary file") != std::string::npos ||
                        line.find("listed but has no file") != std::string::npos ||
                        line.find(" books listed, ") != std::string::npos)
                << line;
        }
        // The stock each book's last line left, read here from the lines' text.
        std::map<std::string, std::string> after;
        std::istringstream journal(read(".tavora-journal") == "<none>" ? ""
                                                                       : read(".tavora-journal"));
        while (std::getline(journal, line)) {
            std::vector<std::string> fields;
            std::istringstream cells(line);
            std::string cell;
            while (std::getline(cells, cell, '\t')) fields.push_back(cell);
            ASSERT_GE(fields.size(), 10u) << line;
            after[fields[4]] = fields[9];
        }
        for (const auto& [name, bytes] : snapshot()) {
            if (name[0] == '.' || name == "index.txt") continue;
            std::istringstream record(bytes);
            std::string title, price, stock;
            record >> title >> price >> stock;
            if (named.count(name) == 0) {
                ASSERT_EQ(after.count(name), 1u) << name << " changed with no line";
                EXPECT_EQ(stock, after[name]) << name;
            }
        }
        if (::testing::Test::HasFailure()) break;
    }
}

// Each round starts from the same shop, kills a remove part way, and runs it
// again to its end: the shop then holds byte for byte what a remove never cut
// off leaves, with no hidden file of a book left behind.
TEST_F(Killed, RemoveRunAgainAfterAKillLeavesWhatACleanRemoveLeaves) {
    constexpr int kBooks = 60;
    std::string index;
    for (int i = 0; i < kBooks; ++i) index += std::to_string(300000 + i) + " ";
    auto fill = [&] {
        std::error_code ignored;
        std::filesystem::remove_all(shop_, ignored);
        ASSERT_EQ(::mkdir(shop_.c_str(), 0755), 0);
        put("index.txt", index);
        for (int i = 0; i < kBooks; ++i) put(std::to_string(300000 + i), lineOf(i));
    };
    std::vector<std::string> remove{"remove", "-C", shop_};
    for (int i = 0; i < kBooks; i += 3) remove.push_back(std::to_string(300000 + i));
    // The journal's lines carry their times, and a run again adds its own: the
    // journal's tests look at it.
    auto withoutLocks = [&] {
        auto entries = snapshot();
        entries.erase(".tavora.lock");
        entries.erase(".tavora-journal");
        return entries;
    };

    fill();
    auto whole = timeOf(remove);
    const auto clean = withoutLocks();
    ASSERT_EQ(clean.size(), 1u + kBooks - kBooks / 3);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fill();
        runAndKill(remove, whole);
        run(remove, false);
        EXPECT_EQ(withoutLocks(), clean);
        EXPECT_EQ(run({"check"}).status, 0);
        if (::testing::Test::HasFailure()) break;
    }
}

}  // namespace

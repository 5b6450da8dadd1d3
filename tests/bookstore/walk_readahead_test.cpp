// The index walk that reads ahead on a pool of threads against the walk that
// reads one book at a time: the same result and the same files on generated
// shops, books changed by another process while walks run, and no thread or
// descriptor left after a walk.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "child_wait.h"
#include "store_support.h"

namespace {

namespace fs = std::filesystem;
using namespace storetest;

// Entries of a directory of /proc/self: the open descriptors, or the threads.
size_t countEntries(const char* dir) {
    size_t count = 0;
    for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it) ++count;
    return count;
}

// The count of threads once every joined thread is gone: the kernel lists a
// thread for a moment after the join has returned, while it finishes its exit.
size_t threadsOnceSettled(size_t expected) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    size_t count = countEntries("/proc/self/task");
    while (count > expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
        count = countEntries("/proc/self/task");
    }
    return count;
}

struct Walk {
    bool found;
    std::string isbn;
    std::string fields;

    bool operator==(const Walk& other) const {
        return found == other.found && isbn == other.isbn && fields == other.fields;
    }
};

std::ostream& operator<<(std::ostream& out, const Walk& walk) {
    return out << (walk.found ? walk.isbn + " " + walk.fields : std::string("nothing"));
}

// One walk in the current directory, checked to leave no thread and no
// descriptor behind.
Walk walk(BookField field, const std::string& key, WalkReads reads) {
    // A sanitizer starts a helper thread of its own along with the process's
    // first thread; one thread started and joined first keeps it out of the count.
    static const bool warmed = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)warmed;
    size_t descriptors = countEntries("/proc/self/fd");
    size_t threads = countEntries("/proc/self/task");
    char isbn[kFieldSize] = "";
    BookRecord record = makeRecord("", "", "", "", "");
    bool found = findBookByField(field, key.c_str(), isbn, &record, reads);
    EXPECT_EQ(threadsOnceSettled(threads), threads) << "a reader outlived the walk";
    EXPECT_EQ(countEntries("/proc/self/fd"), descriptors) << "a file was left open";
    if (!found) return {false, "", ""};
    return {true, isbn, fieldsOf(record)};
}

// ---------------------------------------------------------------- generated shops

// A random shop: an index of valid names (listed once or several times),
// names that fail the name check, and over-long tokens; books that are whole
// records, missing, empty, short, over-long, unreadable (a directory) or a
// link to another book; and books nobody lists. Fields come from a small
// alphabet, so that a key matches at several places or at none.
class ShopMaker {
public:
    explicit ShopMaker(unsigned seed) : random_(seed) {}

    void make(const std::string& dir) {
        fs::create_directory(dir);
        int books = pick(1, 120);
        int entries = pick(0, 3) == 0 ? pick(0, 8) : pick(10, 400);
        std::string index;
        for (int i = 0; i < entries; ++i) {
            index += entry(books);
            index += pick(0, 9) == 0 ? "\n" : " ";
        }
        putFile(dir + "/index.txt", index);
        for (int b = 0; b < books; ++b) book(dir, b);
    }

    BookField field() {
        const BookField fields[] = {BookField::name, BookField::author, BookField::publisher,
                                    BookField::quantity};
        return fields[pick(0, 3)];
    }
    std::string key() { return pick(0, 6) == 0 ? "Nowhere" : word(); }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    static std::string name(int book) { return "B" + std::to_string(book); }

    std::string word() {
        const char* words[] = {"Sea|Birds", "Tide", "Kite", "Lin|Ho", "7", "Bay|Press"};
        return words[pick(0, 5)];
    }

    std::string entry(int books) {
        switch (pick(0, 19)) {
            case 0: return ".hidden";
            case 1: return "index.txt";
            case 2: return "a/b";
            case 3: return std::string(60, 'x');
            default: return name(pick(0, books - 1));
        }
    }

    void book(const std::string& dir, int b) {
        std::string path = dir + "/" + name(b);
        switch (pick(0, 11)) {
            case 0: return;  // missing
            case 1: putFile(path, ""); return;
            case 2: putFile(path, word() + "\n"); return;
            case 3: fs::create_directory(path); return;
            case 4:
                if (b > 0) {
                    fs::create_symlink(name(pick(0, b - 1)), path);
                    return;
                }
                break;
            case 5: putFile(path, std::string(70, 'L') + " " + word() + " 1 2 3 4 5\n"); return;
            default: break;
        }
        std::string line;
        for (int f = 0; f < 5; ++f) line += word() + (pick(0, 7) == 0 ? "\n" : " ");
        putFile(path, line + "\n");
    }

    std::mt19937 random_;
};

// Each test walks as the machine allows, or as on a machine of one core.
class WalkReadAheadTest : public storetest::ShopTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        storetest::ShopTest::SetUp();
        ASSERT_EQ(::sched_getaffinity(0, sizeof cores_, &cores_), 0);
        if (!GetParam()) return;
        // The walk asks the calling thread's mask, and its readers inherit it.
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &cores_)) continue;
            CPU_SET(cpu, &one);
            break;
        }
        ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    }
    void TearDown() override {
        ::sched_setaffinity(0, sizeof cores_, &cores_);
        storetest::ShopTest::TearDown();
    }

private:
    cpu_set_t cores_;
};

INSTANTIATE_TEST_SUITE_P(Cores, WalkReadAheadTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "OneCore" : "AllCores";
                         });

TEST_P(WalkReadAheadTest, ReadAheadWalkFindsAndLeavesWhatTheSequentialWalkDoes) {
    constexpr unsigned kShops = 150;
    unsigned first = std::random_device{}();
    for (unsigned shop = 0; shop < kShops; ++shop) {
        unsigned seed = first + shop;
        SCOPED_TRACE("shop seed " + std::to_string(seed));
        ShopMaker maker(seed);
        const std::string sequential = "sequential" + std::to_string(shop);
        const std::string ahead = "ahead" + std::to_string(shop);
        maker.make(sequential);
        fs::copy(sequential, ahead, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        ASSERT_EQ(snapshot(sequential), snapshot(ahead));

        BookField field = maker.field();
        std::string key = maker.key();
        ASSERT_EQ(::chdir(sequential.c_str()), 0);
        Walk expected = walk(field, key, WalkReads::sequential);
        ASSERT_EQ(::chdir(("../" + ahead).c_str()), 0);
        Walk got = walk(field, key, WalkReads::ahead);
        ASSERT_EQ(::chdir(".."), 0);

        EXPECT_EQ(got, expected) << "key " << key;
        EXPECT_EQ(snapshot(ahead), snapshot(sequential)) << "key " << key;
        if (HasFailure()) break;
    }
}

// The missing listed books are made as the walk meets them: those before the
// match, none after it, however far the readers ran ahead.
TEST_P(WalkReadAheadTest, MissingBooksAreCreatedUpToTheMatchOnly) {
    std::string index = "M0 M1 ";
    for (int i = 0; i < 300; ++i) index += "B" + std::to_string(i) + " ";
    index += "Match ";
    for (int i = 0; i < 500; ++i) index += "After" + std::to_string(i) + " ";
    putFile("index.txt", index);
    for (int i = 0; i < 300; ++i)
        if (i % 7 != 0) putFile("B" + std::to_string(i), "Tide 1 1 Lin|Ho Bay|Press\n");
    putFile("Match", "Sea|Birds 12.50 10 Lin|Ho Kite|Books\n");

    Walk got = walk(BookField::publisher, "Kite|Books", WalkReads::ahead);
    EXPECT_EQ(got, (Walk{true, "Match", "Sea|Birds/12.50/10/Lin|Ho/Kite|Books"}));
    EXPECT_TRUE(exists("M0"));
    EXPECT_TRUE(exists("M1"));
    for (int i = 0; i < 300; i += 7) EXPECT_TRUE(exists("B" + std::to_string(i))) << i;
    for (int i = 0; i < 500; ++i) EXPECT_FALSE(exists("After" + std::to_string(i))) << i;
}

// ---------------------------------------------------------------- changes during walks

// Volatile books V0..V4 sit before S, the one book that always matches; the
// books after S are missing. A writer process keeps rewriting the volatile
// books through the store, with versions that match the key and versions that
// don't, and removes them now and then.
class WalkWhileBooksChangeTest : public storetest::ShopTest {
protected:
    static constexpr int kVolatile = 5;
    static constexpr const char* kKey = "Key|Author";

    static std::string volatileName(int v) { return "V" + std::to_string(v); }

    // Version n of a volatile book: every field tells n, so a record mixed from
    // two versions shows; odd versions match the key.
    static BookRecord version(int v, long n) {
        std::string tag = std::to_string(n);
        std::string name = volatileName(v) + "-" + tag;
        return makeRecord(name.c_str(), tag.c_str(), tag.c_str(), n % 2 == 1 ? kKey : "Other",
                          ("P" + tag).c_str());
    }

    // Whether a walk's match is one the sequential walk could have returned at
    // some moment: S whole, or a whole matching version of a volatile book.
    static bool possible(const Walk& w) {
        if (!w.found) return false;
        if (w.isbn == "S") return w.fields == "Stable/1/1/Key|Author/Press";
        for (int v = 0; v < kVolatile; ++v) {
            if (w.isbn != volatileName(v)) continue;
            size_t dash = w.fields.find('-');
            size_t slash = w.fields.find('/');
            if (dash == std::string::npos || slash == std::string::npos || dash > slash)
                return false;
            long n = std::atol(w.fields.substr(dash + 1, slash - dash - 1).c_str());
            return n % 2 == 1 && w.fields == fieldsOf(version(v, n));
        }
        return false;
    }

    void SetUp() override {
        storetest::ShopTest::SetUp();
        std::string index = "P0 ";
        for (int v = 0; v < kVolatile; ++v)
            index += volatileName(v) + " P" + std::to_string(v + 1) + " ";
        index += "S ";
        for (int i = 0; i < 200; ++i) index += "After" + std::to_string(i) + " ";
        putFile("index.txt", index);
        for (int p = 0; p <= kVolatile; ++p)
            putFile("P" + std::to_string(p), "Plain 1 1 Other Press\n");
        putFile("S", "Stable 1 1 Key|Author Press\n");
    }

    // Starts the writer; it runs until stopWriter.
    void startWriter() {
        ASSERT_EQ(::pipe(stop_), 0);
        writer_ = ::fork();
        ASSERT_GE(writer_, 0);
        if (writer_ == 0) {
            ::close(stop_[1]);
            ::fcntl(stop_[0], F_SETFL, O_NONBLOCK);
            std::mt19937 random(::getpid());
            char byte;
            for (long n = 1; ::read(stop_[0], &byte, 1) < 0; ++n) {
                int v = static_cast<int>(random() % kVolatile);
                if (n % 5 == 0)
                    ::unlink(volatileName(v).c_str());
                else if (!writeBookRecord(volatileName(v).c_str(), version(v, n)))
                    ::_exit(1);
            }
            ::_exit(0);
        }
        ::close(stop_[0]);
    }

    int stopWriter() {
        ::close(stop_[1]);
        return childwait::exitStatusBounded(writer_);
    }

    int stop_[2] = {-1, -1};
    pid_t writer_ = -1;
};

TEST_F(WalkWhileBooksChangeTest, EveryWalkReturnsAWholeRecordThatMatchedAtSomeMoment) {
    constexpr int kWalks = 150;
    startWriter();
    std::set<std::string> seen;
    for (int i = 0; i < kWalks; ++i) {
        Walk got = walk(BookField::author, kKey, WalkReads::ahead);
        EXPECT_TRUE(possible(got)) << got;
        seen.insert(got.isbn);
    }

    // Two walks at once, in threads of one process, each with its readers.
    size_t threadsBefore = countEntries("/proc/self/task");
    std::atomic<int> impossible{0};
    auto walks = [&impossible] {
        for (int i = 0; i < kWalks / 3; ++i) {
            char isbn[kFieldSize] = "";
            BookRecord record;
            bool found = findBookByField(BookField::author, kKey, isbn, &record);
            if (!possible({found, isbn, found ? fieldsOf(record) : ""})) ++impossible;
        }
    };
    std::thread other(walks);
    walks();
    other.join();
    EXPECT_EQ(impossible.load(), 0);
    EXPECT_EQ(threadsOnceSettled(threadsBefore), threadsBefore);

    EXPECT_EQ(stopWriter(), 0) << "a write of the store failed";
    for (int i = 0; i < 200; ++i) EXPECT_FALSE(exists("After" + std::to_string(i))) << i;
    std::printf("[          ] walks matched %zu different books\n", seen.size());
}

}  // namespace

// Checks of one shop directory seen through two client mounts of a network file
// system, standing for two machines: TAVORA_SHARED_A and TAVORA_SHARED_B name the
// same fresh directory on each mount. With TAVORA_SHARED_EXPECT=safe, sellers on
// both mounts, two real tavora windows, an import beside sales and the self-test
// all keep every sale; with unsafe, the self-test on both mounts says so. Where
// TAVORA_SHARED_SAYS is set, the self-test's report on both mounts holds that
// text too (what it says of the disk's kind). The scripts beside this file bring
// a file system up, run this and take it down.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

#include "bookstore.h"
#include "catalog.h"
#include "catalog_changes.h"
#include "child_wait.h"
#include "programs_support.h"
#include "shop_support.h"

namespace {

using namespace e2e;

struct Mounts {
    std::string a, b;
    bool expectSafe = false;
    std::string says;  // a text the self-test must print about this disk
    std::string why;   // what is missing, when the checks can't run
};

Mounts mounts() {
    Mounts m;
    const char* a = std::getenv("TAVORA_SHARED_A");
    const char* b = std::getenv("TAVORA_SHARED_B");
    const char* expect = std::getenv("TAVORA_SHARED_EXPECT");
    if (!a || !b || !expect) {
        m.why = "TAVORA_SHARED_A, TAVORA_SHARED_B and TAVORA_SHARED_EXPECT are not all set";
        return m;
    }
    m.a = a;
    m.b = b;
    m.expectSafe = std::string(expect) == "safe";
    if (const char* says = std::getenv("TAVORA_SHARED_SAYS")) m.says = says;
    if (!m.expectSafe && std::string(expect) != "unsafe")
        m.why = "TAVORA_SHARED_EXPECT is neither safe nor unsafe";
    return m;
}

// The stock a book line holds: its third token.
std::string stockOf(const std::string& line) {
    std::istringstream in(line);
    std::string token;
    for (int i = 0; i < 3 && in >> token; ++i) {}
    return token;
}

// Each test works in a directory of its own, made through mount A and waited for
// through mount B, so no test sees another's files.
class SharedShop : public ::testing::Test {
protected:
    void SetUp() override {
        m_ = mounts();
        if (!m_.why.empty()) GTEST_SKIP() << m_.why;
        if (!m_.expectSafe && !onUnsafeDiskToo_)
            GTEST_SKIP() << "the disk is expected unsafe: only the self-test runs";
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        a_ = m_.a + "/" + name;
        b_ = m_.b + "/" + name;
        ASSERT_EQ(::mkdir(a_.c_str(), 0777), 0) << a_ << ": " << std::strerror(errno);
        struct stat st;
        ASSERT_TRUE(waitUntil([&] { return ::stat(b_.c_str(), &st) == 0; }, 10s))
            << b_ << " never showed through the second mount";
    }
    // The book as mount A reads it, once it holds the expected line (a client may
    // take a moment to see the other's last write).
    void expectBook(const std::string& expected) {
        EXPECT_TRUE(waitUntil([&] { return shopsupport::fileBytes(a_ + "/111") == expected; }, 5s))
            << "111 holds " << shopsupport::fileBytes(a_ + "/111") << "expected " << expected;
    }

    Mounts m_;
    std::string a_, b_;
    bool onUnsafeDiskToo_ = false;  // the check runs on a disk expected unsafe as well
};

class SharedShopSelfTest : public SharedShop {
protected:
    SharedShopSelfTest() { onUnsafeDiskToo_ = true; }
};

// One sale of one copy through the store, as the till makes it.
UpdateStatus sellOne(const char* isbn) {
    return updateBookRecord(isbn, [](BookRecord& record, const StoredBook& stored) {
        double stock;
        if (!stored || !readWholeNumber(record.quantity, &stock)) return UpdateAction::keep;
        std::snprintf(record.quantity, kFieldSize, "%.0f.", stock - 1);
        return UpdateAction::write;
    });
}

// Children that sell in the directory; each exits with how many of its sales
// were not recorded.
pid_t startSeller(const std::string& dir, int sales) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int failed = 0;
        if (::chdir(dir.c_str()) != 0) ::_exit(100);
        for (int i = 0; i < sales; ++i)
            if (sellOne("111") != UpdateStatus::written) ++failed;
        ::_exit(failed);
    }
    return pid;
}

TEST_F(SharedShop, SellersOnBothMountsAtOnceLoseNoSale) {
    constexpr int kSellers = 4, kSales = 25, kStock = 1000;
    shopsupport::putBytes(a_ + "/111", "Sea|Birds 12.50 1000 Lin|Ho Bay|Press\n");
    shopsupport::putBytes(a_ + "/index.txt", "111 ");
    std::vector<pid_t> sellers;
    for (int i = 0; i < kSellers; ++i) {
        sellers.push_back(startSeller(a_, kSales));
        sellers.push_back(startSeller(b_, kSales));
    }
    int notRecorded = 0;
    for (pid_t seller : sellers) {
        const int status = childwait::exitStatusBounded(seller, std::chrono::seconds(240));
        ASSERT_GE(status, 0) << "a seller was killed or hung";
        ASSERT_NE(status, 100) << "a seller could not enter the shop";
        notRecorded += status;
    }
    EXPECT_EQ(notRecorded, 0) << "sales refused";
    const int sold = 2 * kSellers * kSales - notRecorded;
    expectBook("Sea|Birds 12.50 " + std::to_string(kStock - sold) + ". Lin|Ho Bay|Press\n");
}

// The pattern that lost sales: till B looks the book up, till A sells it, till B
// sells it from what it reads under the lock, which must be A's sale's stock.
TEST_F(SharedShop, VerifySellSellThroughTheStoreKeepsEverySale) {
    constexpr int kRounds = 60;
    shopsupport::putBytes(a_ + "/111", "Sea|Birds 12.50 1000 Lin|Ho Bay|Press\n");
    char start[4096];
    ASSERT_NE(::getcwd(start, sizeof start), nullptr);
    for (int round = 1; round <= kRounds; ++round) {
        BookRecord seen;
        ASSERT_EQ(::chdir(b_.c_str()), 0);
        readBookRecord("111", &seen, false);
        ASSERT_EQ(::chdir(a_.c_str()), 0);
        ASSERT_EQ(sellOne("111"), UpdateStatus::written) << "round " << round << ", till A";
        ASSERT_EQ(::chdir(b_.c_str()), 0);
        ASSERT_EQ(sellOne("111"), UpdateStatus::written) << "round " << round << ", till B";
        ASSERT_TRUE(readBookRecord("111", &seen, false));
        EXPECT_EQ(std::string(seen.quantity), std::to_string(1000 - 2 * round) + ".")
            << "round " << round;
    }
    ASSERT_EQ(::chdir(start), 0);
    expectBook("Sea|Birds 12.50 " + std::to_string(1000 - 2 * kRounds) + ". Lin|Ho Bay|Press\n");
}

// The search catalog's table of changes across machines: mount B makes the
// catalog, each change is made through mount A (the store's changes by a program
// working there), and every search through mount B, by the catalog and by the
// walk, must give one answer.
TEST_F(SharedShop, CatalogSearchGivesTheWalksAnswerAfterEveryChangeOnTheOtherMount) {
    // The catalog's own margin, not the tables' short one: a GlusterFS client may
    // show a book's old bytes for about a second after another machine wrote it in
    // place, and a book younger than the margin is read, never entered.
    setCatalogMarginForTests(kCatalogMargin);
    int n = 0;
    for (const catalogcases::Change& change : catalogcases::changes()) {
        SCOPED_TRACE(change.what);
        const std::string a = a_ + "/" + std::to_string(++n);
        const std::string b = b_ + "/" + std::to_string(n);
        ASSERT_EQ(::mkdir(a.c_str(), 0777), 0) << a << ": " << std::strerror(errno);
        catalogcases::stockShop(a);
        struct stat st;
        ASSERT_TRUE(waitUntil([&] { return ::stat((b + "/555").c_str(), &st) == 0; }, 10s));
        std::this_thread::sleep_for(kCatalogMargin + kCatalogMargin / 4);
        catalogcases::inShop(b, [] {
            size_t entries = 0;
            ASSERT_TRUE(rebuildCatalog(&entries));
            EXPECT_EQ(entries, 4u);
            // Made through this mount, it vouches for every book (an inode number of
            // 20 digits, as GlusterFS makes them, included).
            EXPECT_EQ(inspectCatalog().state, CatalogReport::State::current);
        });
        change.make(a);
        catalogcases::inShop(b, [&] { catalogcases::expectWalksAnswers(change.what, true); });
    }
}

TEST_F(SharedShop, TwoTillWindowsOnTheTwoMountsKeepEverySale) {
    constexpr int kStock = 960, kRounds = 15;
    shopsupport::putBytes(a_ + "/111", "Sea|Birds 12.50 960 Lin|Ho Bay|Press\n");
    shopsupport::putBytes(a_ + "/index.txt", "111 ");
    // Each till presses Total again on the same book well within a double click's
    // time, and each press is a sale of its own here.
    shopsupport::putBytes(a_ + "/.tavora-settings", "double-click-ms = 0\n");
    App a(kTavora, a_);
    App b(kTavora, b_);
    ASSERT_TRUE(a.waitForWindow()) << a.errorOutput();
    ASSERT_TRUE(b.waitForWindow()) << b.errorOutput();
    // Both windows open in one place: the one raised last takes the pointer.
    auto front = [](App& till) -> App& {
        till.raise();
        EXPECT_TRUE(sync(till, sale::verify, sale::kIdleX, sale::kIdleY));
        return till;
    };
    for (App* till : {&a, &b}) {
        front(*till);
        fill(*till, sale::itemId, "111");
        fill(*till, sale::quantity, "1");
    }
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(pressButton(front(b), sale::verify));
        ASSERT_TRUE(pressButton(front(a), sale::total));
        ASSERT_TRUE(pressButton(front(b), sale::total));
        const std::string expected = std::to_string(kStock - 2 * round) + ".";
        EXPECT_TRUE(
            waitUntil([&] { return stockOf(shopsupport::fileBytes(a_ + "/111")) == expected; }, 5s))
            << "stock " << stockOf(shopsupport::fileBytes(a_ + "/111")) << ", expected "
            << expected;
    }
    for (App* till : {&a, &b})
        EXPECT_EQ(till->errorOutput().find("out of date"), std::string::npos)
            << till->errorOutput();
    expectBook("Sea|Birds 12.50 " + std::to_string(kStock - 2 * kRounds) + ". Lin|Ho Bay|Press\n");
}

TEST_F(SharedShop, AnImportOnOneMountKeepsTheSalesOfTheOther) {
    constexpr int kStock = 1000, kSales = 60, kRows = 300;
    shopsupport::putBytes(a_ + "/111", "Sea|Birds 12.50 1000 Lin|Ho Bay|Press\n");
    shopsupport::putBytes(a_ + "/index.txt", "111 ");
    std::string csv = "isbn,name,price,quantity,author,publisher\n";
    std::string lastPrice;
    for (int i = 0; i < kRows; ++i) {
        if (i % 20 == 0) {
            // The same book, its price changed and its stock kept (an empty cell).
            lastPrice = std::to_string(20 + i / 20) + ".00";
            csv += "111,," + lastPrice + ",,,\n";
        }
        csv += std::to_string(500000 + i) + ",Book " + std::to_string(i) + ",1.00,1,A,B\n";
    }
    const std::string csvPath =
        a_ + "/../" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".csv";
    shopsupport::putBytes(csvPath, csv);

    const pid_t import = ::fork();
    if (import == 0) {
        ::execl(TAVORA_SHOP_PROGRAM, TAVORA_SHOP_PROGRAM, "import", csvPath.c_str(), a_.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const pid_t seller = startSeller(b_, kSales);
    EXPECT_EQ(childwait::exitStatusBounded(import, std::chrono::seconds(240)), 0);
    const int notRecorded = childwait::exitStatusBounded(seller, std::chrono::seconds(240));
    ::unlink(csvPath.c_str());
    ASSERT_GE(notRecorded, 0) << "the seller was killed or hung";
    EXPECT_EQ(notRecorded, 0) << "sales refused";
    expectBook("Sea|Birds " + lastPrice + " " + std::to_string(kStock - kSales + notRecorded) +
               ". Lin|Ho Bay|Press\n");
}

// After sales on both mounts the shop's files are whole, and check says what it
// knows of the disk.
TEST_F(SharedShop, CheckFindsTheShopWholeAndTellsTheDisk) {
    shopsupport::putBytes(a_ + "/111", "Sea|Birds 12.50 100 Lin|Ho Bay|Press\n");
    shopsupport::putBytes(a_ + "/index.txt", "111 ");
    const pid_t sellers[] = {startSeller(a_, 10), startSeller(b_, 10)};
    for (pid_t seller : sellers)
        EXPECT_EQ(childwait::exitStatusBounded(seller, std::chrono::seconds(120)), 0);
    int status = -1;
    const std::string out =
        run({"sh", "-c", "exec \"$0\" check \"$1\" 2>&1", TAVORA_SHOP_PROGRAM, b_}, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("1 books listed, 0 unlisted, 0 problems"), std::string::npos) << out;
    EXPECT_NE(out.find(m_.says), std::string::npos) << out;
}

// The self-test, run on both mounts at once, tells this disk for what it is.
TEST_F(SharedShopSelfTest, OnBothMountsAtOnceItTellsTheDisk) {
    auto start = [](const std::string& dir, const std::string& log) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (out < 0) ::_exit(127);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::execl(TAVORA_SHOP_PROGRAM, TAVORA_SHOP_PROGRAM, "selftest", "--shared", "--rounds",
                    "60", "--wait", "20", "-C", dir.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    };
    const std::string logA = a_ + "/../selftest-a.log", logB = a_ + "/../selftest-b.log";
    const pid_t runA = start(a_, logA);
    const pid_t runB = start(b_, logB);
    const int statusA = childwait::exitStatusBounded(runA, std::chrono::seconds(240));
    const int statusB = childwait::exitStatusBounded(runB, std::chrono::seconds(240));
    const std::string outA = shopsupport::fileBytes(logA), outB = shopsupport::fileBytes(logB);
    ::unlink(logA.c_str());
    ::unlink(logB.c_str());
    const int expected = m_.expectSafe ? 0 : 1;
    EXPECT_EQ(statusA, expected) << outA;
    EXPECT_EQ(statusB, expected) << outB;
    const char* verdict = m_.expectSafe ? "selftest: safe:" : "selftest: unsafe:";
    EXPECT_NE(outA.find(verdict), std::string::npos) << outA;
    EXPECT_NE(outB.find(verdict), std::string::npos) << outB;
    EXPECT_NE(outA.find(m_.says), std::string::npos) << outA;
    EXPECT_NE(outB.find(m_.says), std::string::npos) << outB;
    // Each found the other: nothing was proven on one machine alone.
    EXPECT_EQ(outA.find("no other machine took part"), std::string::npos) << outA;
    // Its files are gone once both have ended.
    EXPECT_TRUE(waitUntil(
        [&] {
            return run({"ls", "-A", a_}).find(kSelfTestPrefix) == std::string::npos;
        },
        5s))
        << run({"ls", "-A", a_});
}

// The till at start and the shop tool's check name the disk as the table of
// known file systems has it, and neither refuses to work.
TEST_F(SharedShopSelfTest, TheTillAndTheCheckNameTheDisk) {
    ShopDisk disk;
    ASSERT_TRUE(findShopDisk(a_.c_str(), &disk));
    const std::string warning = sharedDiskWarning(disk);
    SCOPED_TRACE(disk.type + " mounted " + disk.options);

    App till(kTavora, a_);
    ASSERT_TRUE(till.waitForWindow()) << till.errorOutput();
    const std::string expected = warning.empty() ? "warning:" : "tavora: warning: " + warning;
    EXPECT_EQ(till.errorOutput().find(expected) != std::string::npos, !warning.empty())
        << till.errorOutput();

    int status = -1;
    const std::string log = a_ + "/../check.log";
    const pid_t check = ::fork();
    if (check == 0) {
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ::dup2(out, 2);
        ::execl(TAVORA_SHOP_PROGRAM, TAVORA_SHOP_PROGRAM, "check", a_.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    status = childwait::exitStatusBounded(check);
    const std::string said = shopsupport::fileBytes(log);
    ::unlink(log.c_str());
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(said.find(warning.empty() ? "warning:" : "warning: " + warning) != std::string::npos,
              !warning.empty())
        << said;
}

}  // namespace

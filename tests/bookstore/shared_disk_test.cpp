// A shop on a disk that other machines share: opens that meet an out-of-date
// handle (ESTALE) and names still shown with the file another machine replaced
// are tried again and never taken for a file of the wrong kind, the warning names
// the disks and settings that lose sales, and the self-test's files keep out of
// the books' names.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <functional>

#include "catalog.h"
#include "catalog_changes.h"
#include "import_group.h"

#include "shopfile.h"
#include "store_support.h"

namespace {

// fstat of this executable stands before the C library's: while armed, it
// answers ESTALE for the next fstats of the file named, as a network disk does
// when another machine has replaced the file.
std::atomic<int> staleFstats{0};
std::string staleName;  // set before arming

bool namesStaleFile(int fd) {
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return false;
    const std::string path(target, static_cast<size_t>(n));
    return path.size() > staleName.size() && path.compare(path.size() - staleName.size() - 1,
                                                          std::string::npos, "/" + staleName) == 0;
}

}  // namespace

extern "C" int fstat(int fd, struct stat* st) noexcept {
    using Fstat = int (*)(int, struct stat*);
    static const Fstat real = reinterpret_cast<Fstat>(::dlsym(RTLD_NEXT, "fstat"));
    if (staleFstats.load() > 0 && namesStaleFile(fd) && staleFstats.fetch_sub(1) > 0) {
        errno = ESTALE;
        return -1;
    }
    return real(fd, st);
}

namespace {

// While armed, lstat answers for the next looks at the file named with the file
// another machine replaced (open here, its name gone: no link), as a network
// disk's client does that keeps a name it looked up before the replacement.
std::atomic<int> goneViews{0};
int goneFile = -1;

}  // namespace

extern "C" int lstat(const char* path, struct stat* st) noexcept {
    using Lstat = int (*)(const char*, struct stat*);
    static const Lstat real = reinterpret_cast<Lstat>(::dlsym(RTLD_NEXT, "lstat"));
    if (goneViews.load() > 0 && path == staleName && goneViews.fetch_sub(1) > 0)
        return ::fstat(goneFile, st);
    return real(path, st);
}

namespace {

// The same for statx, the catalog's look at a book, on its own count.
std::atomic<int> goneStatxViews{0};

}  // namespace

extern "C" int statx(int dirfd, const char* path, int flags, unsigned int mask,
                     struct statx* st) noexcept {
    using Statx = int (*)(int, const char*, int, unsigned int, struct statx*);
    static const Statx real = reinterpret_cast<Statx>(::dlsym(RTLD_NEXT, "statx"));
    if (goneStatxViews.load() > 0 && path == staleName && goneStatxViews.fetch_sub(1) > 0)
        return real(goneFile, "", AT_EMPTY_PATH, mask, st);
    return real(dirfd, path, flags, mask, st);
}

namespace {

using storetest::fileBytes;
using storetest::putFile;

class StaleHandleTest : public storetest::ShopTest {
protected:
    void SetUp() override {
        storetest::ShopTest::SetUp();
        putFile("111", "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n");
        staleName = "111";
    }
    void TearDown() override {
        staleFstats = 0;
        storetest::ShopTest::TearDown();
    }
};

UpdateStatus sellOne() {
    return updateBookRecord("111", [](BookRecord& record, const StoredBook&) {
        std::snprintf(record.quantity, kFieldSize, "9.");
        return UpdateAction::write;
    });
}

TEST_F(StaleHandleTest, AnOpenThatMeetsAnOutOfDateHandleIsTriedAgain) {
    for (int stale : {1, shopfile::kStaleTries - 1}) {
        SCOPED_TRACE(std::to_string(stale) + " out-of-date fstats");
        putFile("111", "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n");
        const long before = staleOpens().retried;
        staleFstats = stale;
        BookRecord record;
        EXPECT_TRUE(readBookRecord("111", &record, false));
        EXPECT_STREQ(record.quantity, "10");
        EXPECT_EQ(staleOpens().retried - before, stale);

        staleFstats = stale;
        EXPECT_EQ(sellOne(), UpdateStatus::written);
        EXPECT_EQ(fileBytes("111"), "Sea|Birds 12.50 9. Lin|Ho Bay|Press\n");
    }
}

TEST_F(StaleHandleTest, ADiskThatStaysOutOfDateRefusesTheSaleAndSaysSo) {
    const std::string stored = fileBytes("111");
    ::testing::internal::CaptureStderr();
    staleFstats = 1000;
    EXPECT_EQ(sellOne(), UpdateStatus::writeFailed);
    BookRecord record;
    int tokens = 0;
    // Not "not a regular file": the shop tool's check says it can't be read.
    EXPECT_EQ(inspectBookFile("111", &record, &tokens), FileState::unreadable);
    EXPECT_EQ(errno, ESTALE);
    staleFstats = 0;
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("111: the shop's disk is out of date"), std::string::npos) << said;
    EXPECT_EQ(fileBytes("111"), stored);
}

class GoneFileTest : public StaleHandleTest {
protected:
    void SetUp() override {
        StaleHandleTest::SetUp();
        putFile("gone", "Sea|Birds 12.50 40 Lin|Ho Bay|Press\n");
        goneFile = ::open("gone", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(goneFile, 0);
        ASSERT_EQ(::unlink("gone"), 0);
    }
    void TearDown() override {
        goneViews = 0;
        ::close(goneFile);
        StaleHandleTest::TearDown();
    }
};

// The import's row for a book a till on another machine was selling refused
// "write failed" when the import's machine still showed the file that sale
// replaced: each change looks again, and only a disk that keeps showing the gone
// file refuses it, saying so, with the book and its journal as they were.
TEST_F(GoneFileTest, AChangeLooksAgainPastTheFileAnotherMachineReplaced) {
    struct Change {
        const char* what;
        std::function<bool()> make;  // true when it reports the change made
        const char* book;            // the book after it
    };
    const Change changes[] = {
        {"a sale", [] { return sellOne() == UpdateStatus::written; },
         "Sea|Birds 12.50 9. Lin|Ho Bay|Press\n"},
        {"a save",
         [] {
             const char* typed[kTypedBookFields] = {"", "", "7", "", ""};
             return saveTypedBook("111", typed) == SaveStatus::saved;
         },
         "Sea|Birds 12.50 7 Lin|Ho Bay|Press\n"},
        {"an import's row",
         [] {
             const TypedBook books[] = {{"111", {"", "14.00", "", "", ""}}};
             SaveResult results[1];
             return saveTypedBooks(books, 1, true, 10000, results) == 1 &&
                    results[0].status == SaveStatus::saved;
         },
         "Sea|Birds 14.00 10 Lin|Ho Bay|Press\n"},
    };
    const std::string stored = "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n";
    for (const Change& change : changes) {
        for (int views : {1, shopfile::kStaleTries - 1, 1000}) {
            SCOPED_TRACE(std::string(change.what) + ", the gone file shown " +
                         std::to_string(views) + " times");
            putFile("111", stored);
            ::unlink(kJournalName);
            const auto before = storetest::snapshot(".");
            ::testing::internal::CaptureStderr();
            goneViews = views;
            const bool made = change.make();
            const int unseen = goneViews.exchange(0);
            const std::string said = ::testing::internal::GetCapturedStderr();
            if (views < shopfile::kStaleTries) {
                EXPECT_TRUE(made) << said;
                EXPECT_EQ(unseen, 0) << "the change never met the gone file";
                EXPECT_EQ(fileBytes("111"), change.book);
                EXPECT_EQ(said.find("out of date"), std::string::npos) << said;
            } else {
                EXPECT_FALSE(made);
                EXPECT_EQ(storetest::snapshot("."), before);
                EXPECT_NE(said.find("111: the shop's disk is out of date"), std::string::npos)
                    << said;
            }
        }
    }
}

// The catalog vouched for book 111 as it was; another machine renamed a new file
// over it (the gone one still shown by this one's statx), making 111 the first
// "Tide" and 333 the first "Sea|Birds". Trusting the catalog's line, or taking
// the gone file for the book, would answer 222 and 111.
class GoneBookTest : public StaleHandleTest {
protected:
    void SetUp() override {
        StaleHandleTest::SetUp();
        setCatalogMarginForTests(catalogcases::kTestMargin);
        catalogcases::stockShop(".");
        catalogcases::waitPastMargin();
        ASSERT_TRUE(rebuildCatalog());
        goneFile = ::open("111", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(goneFile, 0);
        putFile(".new", "Tide 12.50 10 Lin|Ho Bay|Press\n");
        ASSERT_EQ(::rename(".new", "111"), 0);
    }
    void TearDown() override {
        goneStatxViews = 0;
        ::close(goneFile);
        setCatalogMarginForTests(kCatalogMargin);
        StaleHandleTest::TearDown();
    }
};

TEST_F(GoneBookTest, ACatalogSearchLooksAgainPastTheFileAnotherMachineReplaced) {
    for (int views : {1, shopfile::kStaleTries - 1, 1000}) {
        SCOPED_TRACE("the gone file shown " + std::to_string(views) + " times");
        for (const char* key : {"Tide", "Sea|Birds"}) {
            ::testing::internal::CaptureStderr();
            goneStatxViews = views;
            char isbn[kFieldSize] = "";
            BookRecord record{};
            const bool found = findBookInCatalog(BookField::name, key, isbn, &record);
            const int unseen = goneStatxViews.exchange(0);
            const std::string said = ::testing::internal::GetCapturedStderr();
            const std::string catalog = catalogcases::answer(found, isbn, record);
            const bool walkFound = findBookByField(BookField::name, key, isbn, &record);
            EXPECT_EQ(catalog, catalogcases::answer(walkFound, isbn, record)) << key;
            if (views < shopfile::kStaleTries) {
                EXPECT_EQ(unseen, 0) << "the search never met the gone file";
                EXPECT_EQ(said.find("out of date"), std::string::npos) << said;
            } else {
                EXPECT_NE(said.find("111: the shop's disk is out of date"), std::string::npos)
                    << said;
            }
        }
    }
}

TEST(SharedDiskWarning, NamesTheDisksAndSettingsThatLoseSales) {
    struct Case {
        const char* type;
        const char* options;
        const char* warned;  // a text of the warning, or null for none
    };
    const Case cases[] = {
        {"ext4", "rw,relatime", nullptr},
        {"tmpfs", "rw", nullptr},
        {"nfs4", "rw,relatime,vers=4.2,hard,proto=tcp", nullptr},
        {"nfs", "rw,vers=3,hard,local_lock=none", nullptr},
        {"nfs", "rw,vers=3,soft", "mounted with \"soft\""},
        {"nfs", "rw,vers=3,nolock", "mounted with \"nolock\""},
        {"nfs4", "rw,vers=4.1,local_lock=flock", "mounted with \"local_lock=flock\""},
        {"fuse.glusterfs", "rw,default_permissions", "performance.open-behind"},
        {"cifs", "rw,vers=3.1.1", "SMB (cifs)"},
        {"fuse.some-other", "rw", nullptr},  // not known to reach other machines
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.options);
        ShopDisk disk;
        disk.type = c.type;
        disk.options = c.options;
        disk.kind = nullptr;
        for (size_t i = 0; i < kDiskKindCount; ++i)
            if (disk.type == kDiskKinds[i].type) disk.kind = &kDiskKinds[i];
        const std::string warning = sharedDiskWarning(disk);
        if (c.warned == nullptr) {
            EXPECT_EQ(warning, "");
        } else {
            EXPECT_NE(warning.find(c.warned), std::string::npos) << warning;
            EXPECT_NE(warning.find("\"Tills on several machines\""), std::string::npos) << warning;
        }
    }
}

TEST_F(StaleHandleTest, TheShopDiskIsFoundInTheMountTable) {
    ShopDisk disk;
    ASSERT_TRUE(findShopDisk(".", &disk));
    EXPECT_FALSE(disk.type.empty());
    EXPECT_EQ(shop().compare(0, disk.mountPoint.size(), disk.mountPoint), 0)
        << disk.mountPoint << " does not hold " << shop();
}

TEST(SelfTestNames, AreHiddenNamesThatNoBookCanHave) {
    struct Case {
        const char* name;
        bool selfTest;
    };
    const Case cases[] = {
        {".tavora-selftest.turn", true},
        {".tavora-selftest.run.vm-1234", true},
        {".tavora-selftest.", false},
        {".tavora-selftest.a/b", false},
        {".tavora-selftest.a b", false},
        {".tavora-selftest.0123456789012345678901234567890123", false},  // 51 bytes
        {"tavora-selftest.turn", false},
        {".tavora.lock", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isSelfTestName(c.name), c.selfTest) << c.name;
        if (c.selfTest) {
            EXPECT_FALSE(isValidBookName(c.name)) << c.name;
        }
    }
}

}  // namespace

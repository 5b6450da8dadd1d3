// Names from outside: no operation given a name that fails the shared check
// creates, reads or writes any file.
#include "store_support.h"

namespace {

using storetest::exists;
using storetest::fieldsOf;
using storetest::makeRecord;
using storetest::putFile;
using storetest::snapshot;

// Passes one list of bad names to the name check, then to the record calls, the index calls and
// the locked update, comparing the shop and its parent directory before and after. The fixture
// plants real files behind several of the names, so that a name let through has something to hit.
// Snapshots can't show a mere read, so the fields of the returned record are checked as well. The
// last test puts bad names into the index itself and searches past them.
class StoreNamesTest : public storetest::ShopTest {
protected:
    // A shop in which every hostile name would reach a real file or directory
    // if it were used as it stands.
    void SetUp() override {
        storetest::ShopTest::SetUp();
        const std::string book = "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n";
        putFile("index.txt", "111 ");
        putFile("111", book);
        putFile(".hidden", book);
        putFile(".tavora.lock", "");
        // The directory must exist before the next line, since an output stream doesn't create
        // missing directories.
        ASSERT_EQ(::mkdir("x", 0755), 0);
        putFile("x/y", book);
        // From inside the shop, "../x" resolves to this file.
        putFile(parent() + "/x", book);
    }
};

// The split literals are needed because a hex escape takes in all hex digits that follow, and "b"
// is one. Fifty characters is the shortest length refused here; 49 passes in the test of ordinary
// names.
const std::string kHostile[] = {
    "",
    " ",
    "a b",
    "a\tb",
    "a\nb",
    "a\x7f"
    "b",
    "a\x01"
    "b",
    "../x",
    "/tmp/x",
    "x/y",
    "x/",
    ".",
    "..",
    ".hidden",
    ".tavora.lock",
    ".111.tmp",
    "index.txt",
    "INDEX.TXT",  // the same file where the file system ignores letter case
    "Index.Txt",
    ".TAVORA.LOCK",
    std::string(50, 'a'),
    std::string(200, 'a'),
};

TEST_F(StoreNamesTest, HostileNamesFailTheCheck) {
    for (const std::string& name : kHostile) EXPECT_FALSE(isValidBookName(name.c_str())) << name;
    EXPECT_FALSE(isValidBookName(nullptr));
}

TEST_F(StoreNamesTest, OrdinaryNamesPassTheCheck) {
    // Near misses: a dot is refused in front but not at the end, and bytes above 0x7f pass.
    const std::string names[] = {"111",
                                 "978-0-14-044913-6",
                                 "a",
                                 "index.txt~",
                                 "x.",
                                 "\xc3\xa9t\xc3\xa9",
                                 std::string(49, 'a')};
    for (const std::string& name : names) EXPECT_TRUE(isValidBookName(name.c_str())) << name;
}

TEST_F(StoreNamesTest, HostileNamesTouchNoFile) {
    // This path lies outside the test's own directory and may already exist, so only a change in
    // its existence counts.
    bool tmpXExisted = exists("/tmp/x");
    auto shopBefore = snapshot(".");
    auto parentBefore = snapshot(parent());
    for (const std::string& name : kHostile) {
        SCOPED_TRACE("name \"" + name + "\"");
        const char* isbn = name.c_str();
        for (bool create : {false, true}) {
            // Every field starts filled, so "////" shows that a refused read empties the record
            // instead of leaving old text in it.
            BookRecord record = makeRecord("old", "old", "old", "old", "old");
            EXPECT_FALSE(readBookRecord(isbn, &record, create));
            EXPECT_EQ(fieldsOf(record), "////");
        }
        EXPECT_FALSE(writeBookRecord(isbn, makeRecord("New", "1", "2", "A", "P")));
        EXPECT_FALSE(appendToIndex(isbn));
        EXPECT_FALSE(indexLists(isbn));
        bool called = false;
        // The change asks for both writes, but the name has to be refused before it is ever
        // called.
        auto change = [&](BookRecord&, bool) {
            called = true;
            return UpdateAction::writeAndIndex;
        };
        EXPECT_EQ(updateBookRecord(isbn, change), UpdateStatus::invalidName);
        EXPECT_FALSE(called);
        EXPECT_EQ(snapshot("."), shopBefore);
        EXPECT_EQ(snapshot(parent()), parentBefore);
        EXPECT_EQ(exists("/tmp/x"), tmpXExisted);
    }
}

TEST_F(StoreNamesTest, WalkPassesOverHostileEntries) {
    // Every entry but the last names a file holding the wanted name.
    putFile("index.txt",
            "../x x/y .hidden .tavora.lock index.txt " + std::string(60, 'a') + " 111 ");
    // The 60-character index entry cut to 49 characters would name this file, so a walk that
    // shortened long entries would stop here and not at 111.
    putFile(std::string(49, 'a'), "Sea|Birds\n");
    auto shopBefore = snapshot(".");
    auto parentBefore = snapshot(parent());
    char isbn[kFieldSize] = "";
    BookRecord record;
    ASSERT_TRUE(findBookByField(BookField::name, "Sea|Birds", isbn, &record));
    EXPECT_STREQ(isbn, "111");
    EXPECT_EQ(snapshot("."), shopBefore);
    EXPECT_EQ(snapshot(parent()), parentBefore);
}

// A file of the shop with a second hard link may be a file outside the shop: it
// is read as nothing, and named by its cause.
TEST_F(StoreNamesTest, AHardLinkedBookOrIndexIsNamedByItsCause) {
    storetest::putFile("111", "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n");
    storetest::putFile("index.txt", "111 ");
    for (const char* name : {"111", "index.txt"}) {
        SCOPED_TRACE(name);
        const std::string other = parent() + "/outside";
        ::unlink(other.c_str());
        ASSERT_EQ(::link(name, other.c_str()), 0);
        BookRecord record;
        int tokens = -1;
        ListedWalk index;
        const FileState state =
            std::string(name) == "111" ? inspectBookFile(name, &record, &tokens) : index.open();
        EXPECT_EQ(state, FileState::linked);
        size_t entries = 0;
        index.walk([&](const IndexEntry&) { ++entries; }, [](const ListedPass&) {});
        EXPECT_EQ(entries, 0u);
        ASSERT_EQ(::unlink(other.c_str()), 0);
    }
}

}  // namespace

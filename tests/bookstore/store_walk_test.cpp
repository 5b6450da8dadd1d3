// The index walk shared by the field searches, and the locked read-modify-write.
#include <functional>

#include "store_support.h"

namespace {

using storetest::answerWhileLocked;
using storetest::exists;
using storetest::fieldsOf;
using storetest::fileBytes;
using storetest::makeRecord;
using storetest::putFile;
using storetest::snapshot;

// Fixture for the searches. The overlaps between the books are deliberate: 111 and 333 share a
// name, 111 and 222 share a publisher, so a search has to choose between two matches.
class StoreWalkTest : public storetest::ShopTest {
protected:
    void SetUp() override {
        storetest::ShopTest::SetUp();
        // One entry ends in a newline and the others in a space, so the walk must accept either as
        // a separator.
        putFile("index.txt", "111 222\n333 444 ");
        putFile("111", "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n");
        putFile("222", "Tide 5 3 Ann|Ong Bay|Press\n");
        putFile("333", "Sea|Birds 9 1 Kim Kite|Books\n");
        // A record with a single token: its other four fields read as empty.
        putFile("444", "Only\n");
        // On disk but absent from the index, so a search for its name must miss; a hit would mean
        // the directory was scanned instead of the index.
        putFile("555", "Unlisted 1 1 Nobody Nowhere\n");
    }
};

TEST_F(StoreWalkTest, FirstListedBookWhoseFieldEqualsTheKeyIsFound) {
    struct Case {
        BookField field;
        std::string key;
        const char* isbn;  // nullptr: nothing found
    };
    // Where two books match, index order decides: Sea|Birds is in 111 and 333 and gives 111. A key
    // must equal the whole field, case included, so Sea and sea|birds miss. The empty author key
    // finds nothing even though 444 has an empty author. The last two keys are overlong and must
    // simply miss.
    const Case cases[] = {
        {BookField::name, "Sea|Birds", "111"},
        {BookField::author, "Ann|Ong", "222"},
        {BookField::publisher, "Bay|Press", "111"},
        {BookField::publisher, "Kite|Books", "333"},
        {BookField::price, "5", "222"},
        {BookField::quantity, "1", "333"},
        {BookField::name, "Only", "444"},
        {BookField::name, "sea|birds", nullptr},
        {BookField::name, "Sea|Birds|", nullptr},
        {BookField::name, "Sea", nullptr},
        {BookField::name, "Unlisted", nullptr},
        {BookField::author, "", nullptr},
        {BookField::author, std::string(50, 'a'), nullptr},
        {BookField::name, "Sea|Birds" + std::string(45, 'x'), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Both outputs start with a marker, so the miss branch below can tell that a failed search
        // left them as they were.
        char isbn[kFieldSize] = "kept";
        BookRecord record = makeRecord("kept", "", "", "", "");
        bool found = findBookByField(c.field, c.key.c_str(), isbn, &record);
        EXPECT_EQ(found, c.isbn != nullptr);
        if (c.isbn != nullptr) {
            EXPECT_STREQ(isbn, c.isbn);
            BookRecord expected;
            ASSERT_TRUE(readBookRecord(c.isbn, &expected, false));
            EXPECT_EQ(fieldsOf(record), fieldsOf(expected));
        } else {
            EXPECT_STREQ(isbn, "kept");
            EXPECT_STREQ(record.name, "kept");
        }
    }
}

TEST_F(StoreWalkTest, MissingListedFileIsCreatedAndTheWalkGoesOn) {
    // The only match comes last, behind a name with no file and a name that is a directory, so the
    // search succeeds only if neither stops the walk.
    putFile("index.txt", "666 777 222 ");
    ASSERT_EQ(::mkdir("777", 0755), 0);  // can be opened, never read
    char isbn[kFieldSize];
    BookRecord record;
    ASSERT_TRUE(findBookByField(BookField::author, "Ann|Ong", isbn, &record));
    EXPECT_STREQ(isbn, "222");
    EXPECT_EQ(fileBytes("666"), "");
}

TEST_F(StoreWalkTest, MissingIndexIsCreatedAndFindsNothing) {
    ASSERT_EQ(::unlink("index.txt"), 0);
    char isbn[kFieldSize];
    BookRecord record;
    EXPECT_FALSE(findBookByField(BookField::name, "Sea|Birds", isbn, &record));
    EXPECT_EQ(fileBytes("index.txt"), "");
}

class StoreUpdateTest : public storetest::ShopTest {
protected:
    // The shop as a change leaves it, less the lock file that any update creates.
    static std::map<std::string, std::string> books() {
        auto listing = snapshot(".");
        // Erasing an absent key does nothing, so this also works for a listing taken before the
        // first update has made the lock file.
        listing.erase(".tavora.lock");
        return listing;
    }
};

TEST_F(StoreUpdateTest, ChangeSeesTheRecordAndWhetherTheFileHeldAnyToken) {
    struct Case {
        const char* label;
        const char* content;  // nullptr: no file
        bool exists;
        const char* fields;
    };
    // The flag passed to the change depends on tokens, not on the file being there: an empty file
    // and one holding only blanks count as no book, just like a missing file.
    const Case cases[] = {
        {"no file", nullptr, false, "////"},
        {"empty file", "", false, "////"},
        {"blanks only", " \n", false, "////"},
        {"one token", "Tide\n", true, "Tide////"},
        {"full record", "Tide 5 3 Ann|Ong Bay|Press\n", true, "Tide/5/3/Ann|Ong/Bay|Press"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ::unlink("111");
        if (c.content != nullptr) putFile("111", c.content);
        // Taken after the case's file is set up, so a difference later can only come from the
        // update.
        auto before = books();
        bool seen = false;
        auto status = updateBookRecord("111", [&](BookRecord& record, bool exists) {
            seen = true;
            EXPECT_EQ(exists, c.exists);
            EXPECT_EQ(fieldsOf(record), c.fields);
            return UpdateAction::keep;
        });
        // The expectations inside the callback prove nothing if it never runs.
        EXPECT_TRUE(seen);
        EXPECT_EQ(status, UpdateStatus::unchanged);
        EXPECT_EQ(books(), before) << "keep must touch no file";
    }
}

TEST_F(StoreUpdateTest, WriteReplacesTheRecord) {
    putFile("111", "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n");
    auto status = updateBookRecord("111", [](BookRecord& record, bool) {
        // The trailing dot must survive into the file: the field is stored as text, not turned
        // into a number and back.
        std::strcpy(record.quantity, "7.");
        return UpdateAction::write;
    });
    EXPECT_EQ(status, UpdateStatus::written);
    EXPECT_EQ(fileBytes("111"), "Sea|Birds 12.50 7. Lin|Ho Bay|Press\n");
    // A plain write leaves the index alone; here it isn't even created.
    EXPECT_FALSE(exists("index.txt"));
    EXPECT_TRUE(exists(".tavora.lock"));
}

TEST_F(StoreUpdateTest, WriteAndIndexListsTheBookOnce) {
    auto save = [](BookRecord& record, bool) {
        std::strcpy(record.name, "Tide");
        return UpdateAction::writeAndIndex;
    };
    EXPECT_EQ(updateBookRecord("111", save), UpdateStatus::written);
    EXPECT_EQ(updateBookRecord("111", save), UpdateStatus::written);
    EXPECT_EQ(updateBookRecord("222", save), UpdateStatus::written);
    EXPECT_EQ(fileBytes("index.txt"), "111 222 ");
    // Empty fields still get their separators: Tide, then four spaces for the four empty fields,
    // then the newline.
    EXPECT_EQ(fileBytes("111"), "Tide    \n");
}

// A new book's save looks the index through before the shop lock and under it
// reads only what was appended since: whatever became of the index meanwhile,
// the book is listed once.
TEST_F(StoreUpdateTest, ANewBookIsListedOnceWhateverTheIndexBecameBeforeTheLock) {
    struct Case {
        const char* what;
        const char* before;  // the index the save looks through
        std::function<void()> meanwhile;
        const char* after;
    };
    // What was seen before the lock counts only while it still holds. With "111 22", the last
    // token may be unfinished: reading on from byte 6 would show just "2 ", so 222 would be missed
    // and listed twice. Cutting "111 333 222 " to 4 bytes leaves "111 ", so the earlier sighting
    // of 222 is void and it is appended again.
    const Case cases[] = {
        {"its ISBN appended by another program", "111 ", [] { putFile("index.txt", "111 222 "); },
         "111 222 "},
        {"its ISBN half appended when looked at", "111 22",
         [] { putFile("index.txt", "111 222 "); }, "111 222 "},
        {"replaced by an index that lists it", "111 ",
         [] {
             // Renaming a second file over the index makes it a different file, not the same one
             // grown longer.
             putFile("other", "333 222 111 ");
             ::rename("other", "index.txt");
         },
         "333 222 111 "},
        {"listing it when looked at, then rewritten without it", "222 111 ",
         [] {
             putFile("other", "111 ");
             ::rename("other", "index.txt");
         },
         "111 222 "},
        {"listing it when looked at, then cut back", "111 333 222 ",
         [] { ::truncate("index.txt", 4); }, "111 222 "},
        {"listing it at its end, with no whitespace after", "111 222", [] {}, "111 222"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink("222");
        putFile("index.txt", c.before);
        // The action runs in a forked child, where a failed expectation would not reach this
        // process, so it returns its status as text to be compared here.
        const std::string said = answerWhileLocked(
            [] {
                const char* const typed[kTypedBookFields] = {"Tide", "3.00", "5", "Ann", "Kite"};
                return std::string(saveStatusText(saveTypedBook("222", typed)));
            },
            c.meanwhile);
        EXPECT_EQ(said, "File saved!");
        EXPECT_EQ(fileBytes("index.txt"), c.after);
    }
}

TEST_F(StoreUpdateTest, FileThatCannotBeReadIsNotOverwritten) {
    ASSERT_EQ(::mkdir("111", 0755), 0);
    putFile("111/keep", "kept");
    bool called = false;
    auto status = updateBookRecord("111", [&](BookRecord&, bool) {
        called = true;
        return UpdateAction::writeAndIndex;
    });
    EXPECT_EQ(status, UpdateStatus::writeFailed);
    // Unlike a missing file, which reaches the change as an empty record, an unreadable one must
    // stop the update before the change is asked.
    EXPECT_FALSE(called);
    EXPECT_EQ(fileBytes("111/keep"), "kept");
    EXPECT_FALSE(exists("index.txt"));
}

TEST_F(StoreUpdateTest, WritesFromInsideAChangeDoNotWaitForTheirOwnLock) {
    // flock would make a second lock of this process wait for the first; the
    // store shares the one it holds. A hang here ends the child by SIGALRM.
    EXPECT_EXIT(
        {
            ::alarm(10);
            auto status = updateBookRecord("111", [](BookRecord& record, bool) {
                std::strcpy(record.name, "Outer");
                // The inner append happens while the outer change is still running, so 222 comes
                // before 111 in the index checked below.
                bool inner = writeBookRecord("222", makeRecord("Inner", "", "", "", "")) &&
                             appendToIndex("222");
                // If an inner write fails, keep makes the status unchanged rather than written,
                // and the child exits with 1.
                return inner ? UpdateAction::writeAndIndex : UpdateAction::keep;
            });
            bool ok = status == UpdateStatus::written && fileBytes("index.txt") == "222 111 " &&
                      fileBytes("222") == "Inner    \n";
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace

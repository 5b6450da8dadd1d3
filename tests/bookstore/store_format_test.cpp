// The book file and index file formats byte for byte, the create rule and the
// two field converters.
#include "store_support.h"

namespace {

using storetest::exists;
using storetest::fieldsOf;
using storetest::fileBytes;
using storetest::makeRecord;
using storetest::putFile;
using storetest::snapshot;

// Puts exact bytes into files in the current directory, calls the store's functions on them and
// compares the fields or bytes that result. The rows reuse the names 111 and index.txt, so each
// one overwrites or removes what the row before left. Several tests also compare the file or the
// whole directory afterwards, because a read must change nothing on disk. The fixture adds nothing
// to ShopTest; it only gives these tests their own suite name.
class StoreFormatTest : public storetest::ShopTest {};

// A token too long for a field, and the 49 bytes of it that are kept.
const std::string kLong60(60, 'a');
const std::string kCut49(49, 'a');

TEST_F(StoreFormatTest, BookFilesReadAsUpToFiveTokens) {
    struct Case {
        const char* label;
        std::string content;
        std::string fields;  // name/price/quantity/author/publisher
    };
    // Any run of blanks is one separator, so an empty field is lost on reading: in the row with an
    // empty price, 10 becomes the price and each later field moves up one. The 509 blanks put the
    // name across byte 512, at offsets 509 to 517.
    const Case cases[] = {
        {"one line", "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n",
         "Sea|Birds/12.50/10/Lin|Ho/Bay|Press"},
        {"six tokens", "N 1 2 P Q R\n", "N/1/2/P/Q"},
        {"three tokens", "N 1 2\n", "N/1/2//"},
        {"several lines", "Sea|Birds\n12.50\n\n10 Lin|Ho\r\n\tBay|Press",
         "Sea|Birds/12.50/10/Lin|Ho/Bay|Press"},
        {"every kind of blank", " \t\v\f\r\nN\v1\f2\r\nP\tQ", "N/1/2/P/Q"},
        {"empty file", "", "////"},
        {"blanks only", " \n\t \r\n", "////"},
        {"written with an empty price", "N  10 A P\n", "N/10/A/P/"},
        {"49 bytes stay whole", kCut49 + " 1 2 P Q\n", kCut49 + "/1/2/P/Q"},
        {"a long token is cut and the next field starts at the next token", kLong60 + " 1 2 P Q\n",
         kCut49 + "/1/2/P/Q"},
        {"a long token at the end of the file", "N 1 2 P " + kLong60, "N/1/2/P/" + kCut49},
        {"a token across a read boundary", std::string(509, ' ') + "Sea|Birds 1 2 P Q",
         "Sea|Birds/1/2/P/Q"},
        {"a long token across a read boundary", std::string(500, ' ') + kLong60 + " 1 2 P Q",
         kCut49 + "/1/2/P/Q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        putFile("111", c.content);
        // Old values in each field show that fields without a token are emptied, not left as they
        // were.
        BookRecord record = makeRecord("old", "old", "old", "old", "old");
        EXPECT_TRUE(readBookRecord("111", &record, false));
        EXPECT_EQ(fieldsOf(record), c.fields);
        // Reading a badly laid out file must not tidy it up.
        EXPECT_EQ(fileBytes("111"), c.content);
    }
}

TEST_F(StoreFormatTest, MissingBookFileIsCreatedEmptyOnlyWithCreate) {
    struct Case {
        bool create;
        bool result;
        bool fileAfter;
    };
    const Case cases[] = {{false, false, false}, {true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.create ? "create set" : "create not set");
        auto before = snapshot(".");
        // The record is emptied even when the read fails, so a caller never sees the old book's
        // fields.
        BookRecord record = makeRecord("old", "old", "old", "old", "old");
        EXPECT_EQ(readBookRecord("777", &record, c.create), c.result);
        EXPECT_EQ(fieldsOf(record), "////");
        EXPECT_EQ(exists("777"), c.fileAfter);
        if (c.fileAfter) {
            EXPECT_EQ(fileBytes("777"), "");
            // Removes the created book so that the directory can be compared with the listing
            // taken before the call.
            ASSERT_EQ(::unlink("777"), 0);
        }
        EXPECT_EQ(snapshot("."), before);
    }
}

TEST_F(StoreFormatTest, RecordIsWrittenAsOneLineWithSingleSpaces) {
    struct Case {
        const char* label;
        BookRecord record;
        std::string line;
    };
    // An empty field still gets its separator, so an empty price leaves two spaces in a row and a
    // record with only a name ends in four.
    const Case cases[] = {
        {"full record", makeRecord("Sea|Birds", "12.50", "7.", "Lin|Ho", "Bay|Press"),
         "Sea|Birds 12.50 7. Lin|Ho Bay|Press\n"},
        {"empty price", makeRecord("Sea|Birds", "", "7.", "Lin|Ho", "Bay|Press"),
         "Sea|Birds  7. Lin|Ho Bay|Press\n"},
        {"name only", makeRecord("Tide", "", "", "", ""), "Tide    \n"},
        {"all empty", makeRecord("", "", "", "", ""), "    \n"},
        {"49-byte fields", makeRecord(kCut49.c_str(), "1", "2", "3", kCut49.c_str()),
         kCut49 + " 1 2 3 " + kCut49 + "\n"},
    };
    // The second pass starts from a file of 601 bytes, longer than any of the lines, so old bytes
    // left behind the new record would show.
    for (bool existing : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (existing ? ", over a longer file" : ", new"));
            if (existing) putFile("111", std::string(300, 'x') + "\n" + std::string(300, 'y'));
            EXPECT_TRUE(writeBookRecord("111", c.record));
            EXPECT_EQ(fileBytes("111"), c.line);
            // Only the book and the shop's lock file are left: no temporary file.
            std::map<std::string, std::string> listing = snapshot(".");
            // Taken out of the listing so that the count below is of the book alone; erasing a
            // missing key does nothing.
            listing.erase(".tavora.lock");
            EXPECT_EQ(listing.size(), 1u);
            // Without this, the next row of the first pass would write over a file instead of
            // creating one.
            ASSERT_EQ(::unlink("111"), 0);
        }
    }
}

TEST_F(StoreFormatTest, WriteNeverReadsPastAFieldWithoutTerminator) {
    BookRecord record;
    // Leaves no zero byte anywhere in the record, so code that looked for a terminator would run
    // on into the next field and past the record. The write has to stop at 49 bytes for each
    // field.
    std::memset(&record, 'z', sizeof record);
    EXPECT_TRUE(writeBookRecord("111", record));
    std::string z(49, 'z');
    EXPECT_EQ(fileBytes("111"), z + " " + z + " " + z + " " + z + " " + z + "\n");
}

TEST_F(StoreFormatTest, ConvertersSwapOneCharacterAndZeroFillTheField) {
    struct Case {
        const char* label;
        // Both converters have the same signature, so one table can drive them.
        void (*convert)(const char*, char*);
        std::string src;
        std::string shown;  // the bytes before the zero fill
    };
    // The cut is made at 49 bytes in all: 30 letters, the bar and 18 of the 60 letters that
    // follow.
    const Case cases[] = {
        {"store a name", fieldToStore, "Sea Birds", "Sea|Birds"},
        {"display a name", fieldToDisplay, "x|y|z", "x y z"},
        {"store empty", fieldToStore, "", ""},
        {"display empty", fieldToDisplay, "", ""},
        {"store keeps tabs and bars", fieldToStore, "a\tb|c ", "a\tb|c|"},
        {"display keeps tabs and spaces", fieldToDisplay, "a b\tc|", "a b\tc "},
        {"store cuts a long text at 49", fieldToStore, std::string(30, 'a') + " " + kLong60,
         std::string(30, 'a') + "|" + std::string(18, 'a')},
        {"display keeps 49 bytes", fieldToDisplay, kCut49, kCut49},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // One byte more than a field, as a guard against writing past the end.
        char dst[kFieldSize + 1];
        // A fill other than zero shows any byte that the converter failed to clear.
        std::memset(dst, 'X', sizeof dst);
        c.convert(c.src.c_str(), dst);
        // Needs a shown text no longer than the field, or the unsigned subtraction wraps round.
        std::string expected = c.shown + std::string(kFieldSize - c.shown.size(), '\0');
        EXPECT_EQ(std::string(dst, kFieldSize), expected);
        EXPECT_EQ(dst[kFieldSize], 'X') << "wrote past the field";
    }
}

// Holds for texts that fit the field and have no bar of their own: a bar is stored unchanged and
// would come back as a space. Each space gets its own bar, so the double space survives.
TEST_F(StoreFormatTest, ConvertersAreEachOthersInverse) {
    char stored[kFieldSize];
    char shown[kFieldSize];
    fieldToStore("Lin Ho  Bay", stored);
    fieldToDisplay(stored, shown);
    EXPECT_STREQ(stored, "Lin|Ho||Bay");
    EXPECT_STREQ(shown, "Lin Ho  Bay");
}

TEST_F(StoreFormatTest, AppendsAddTheIsbnAndOneSpace) {
    EXPECT_FALSE(exists("index.txt"));
    EXPECT_TRUE(appendToIndex("111"));
    EXPECT_EQ(fileBytes("index.txt"), "111 ");
    EXPECT_TRUE(appendToIndex("222"));
    EXPECT_EQ(fileBytes("index.txt"), "111 222 ");
    // An index with line breaks is extended as it stands; the old separators are not rewritten.
    putFile("index.txt", "111\n222\n");
    EXPECT_TRUE(appendToIndex("333"));
    EXPECT_EQ(fileBytes("index.txt"), "111\n222\n333 ");
}

TEST_F(StoreFormatTest, IndexReadsAsTokensInOrder) {
    struct Case {
        const char* label;
        std::string content;
        std::vector<std::string> entries;
    };
    // 65530 blanks leave six letters of the entry before byte 65536 and four after it. Duplicates
    // are kept, so a caller that wants each book once must see to that itself.
    const Case cases[] = {
        {"as appended", "111 222 333 ", {"111", "222", "333"}},
        {"with line breaks", "111\n222\r\n\t333", {"111", "222", "333"}},
        {"empty", "", {}},
        {"blanks only", " \n ", {}},
        {"listed twice", "111 111 ", {"111", "111"}},
        {"a long entry is cut", kLong60 + " 222 ", {kCut49, "222"}},
        {"across a read boundary", std::string(65530, ' ') + "abcdefghij k", {"abcdefghij", "k"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        putFile("index.txt", c.content);
        // Each reader opened here is closed below, before the next row replaces the file.
        IndexReader* reader = openIndex();
        ASSERT_NE(reader, nullptr);
        std::vector<std::string> entries;
        char entry[kFieldSize];
        while (readIndexEntry(reader, entry)) entries.push_back(entry);
        EXPECT_EQ(entries, c.entries);
        // At the end the buffer keeps what it held.
        std::strcpy(entry, "kept");
        // Asking again after the end is allowed and gives the same answer.
        EXPECT_FALSE(readIndexEntry(reader, entry));
        EXPECT_STREQ(entry, "kept");
        closeIndex(reader);
        EXPECT_EQ(fileBytes("index.txt"), c.content);
    }
}

// An empty index and a missing one look the same to a caller: a reader that is not null and has no
// entries.
TEST_F(StoreFormatTest, MissingIndexIsCreatedEmptyByOpenIndex) {
    IndexReader* reader = openIndex();
    ASSERT_NE(reader, nullptr);
    char entry[kFieldSize] = "kept";
    EXPECT_FALSE(readIndexEntry(reader, entry));
    EXPECT_STREQ(entry, "kept");
    closeIndex(reader);
    EXPECT_EQ(fileBytes("index.txt"), "");
    // A null reader counts as one at its end, and closing it does nothing, so callers need no
    // check of their own.
    EXPECT_FALSE(readIndexEntry(nullptr, entry));
    closeIndex(nullptr);
}

TEST_F(StoreFormatTest, IndexListsOnlyWholeEntries) {
    struct Case {
        const char* isbn;
        bool listed;
    };
    // 11 is the start of a listed entry and 2222 continues one, so neither may match. The 49
    // letters are what readIndexEntry would give for the 60-letter entry, yet they aren't listed,
    // because the comparison must use the whole entry and not its cut form.
    const Case cases[] = {{"111", true},   {"222", true},           {"11", false},
                          {"2222", false}, {kCut49.c_str(), false}, {"index.txt", false}};
    putFile("index.txt", "111\n222 " + kLong60 + " ");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.isbn);
        EXPECT_EQ(indexLists(c.isbn), c.listed);
    }
    // With the index gone the answer is no, and unlike openIndex the question must not bring the
    // file back.
    ASSERT_EQ(::unlink("index.txt"), 0);
    EXPECT_FALSE(indexLists("111"));
    EXPECT_FALSE(exists("index.txt")) << "asking must not create the index";
}

}  // namespace

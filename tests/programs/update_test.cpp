// The update screen: its widgets, and the save on real book files and index,
// with every reason it gives for not saving.
#include "update.h"

#include "shop.h"

namespace {

using shop::shown;

class UpdateTest : public shop::ShopTest {
protected:
    void SetUp() override {
        resetUpdateTexts();
        openScreen(kUpdateFrame, buildScreen);
    }

    struct Typed {
        const char* isbn;
        const char* name;
        const char* price;
        const char* quantity;
        const char* author;
        const char* publisher;
    };
    static void save(const Typed& t) {
        muiSetTextboxString(isbnBox, t.isbn);
        muiSetTextboxString(nameBox, t.name);
        muiSetTextboxString(priceBox, t.price);
        muiSetTextboxString(quantityBox, t.quantity);
        muiSetTextboxString(authorBox, t.author);
        muiSetTextboxString(publisherBox, t.publisher);
        saveRecord(saveButton, muiResultButtonPress);
    }
};

TEST_F(UpdateTest, ScreenHoldsItsWidgetsInOrderWithTheirTexts) {
    const std::vector<std::string> expected = {
        "button(10,200,80,105) Save file and update database",
        "bold(10,455) Database Update",
        "label(10,410) ISBN",
        "textbox(10,150,375)",
        "label(10,360) Book Name",
        "textbox(10,290,325)",
        "label(10,313) Price (RM) per book",
        "textbox(10,150,280)",
        "label(10,262) Quantity",
        "textbox(10,150,230)",
        "label(10,212) Author name",
        "textbox(10,150,180)",
        "label(10,162) Publisher",
        "textbox(10,290,130)",
        "textlist(10,10,250,3)",
        "pulldown(0,320) File=file help About=about",
    };
    EXPECT_EQ(shop::describeScreen(), expected);
    EXPECT_EQ(saveButton->callback, saveRecord);
    EXPECT_EQ(shown(statusList), "<no lines>");
}

TEST_F(UpdateTest, EnterMovesToTheNextBoxAndNeverSaves) {
    const std::string before = snapshot();
    muiSelectTextboxText(isbnBox);
    muiObject* const order[] = {nameBox, priceBox, quantityBox, authorBox, publisherBox, isbnBox};
    for (muiObject* next : order) {
        muiHandleEvent(muiEventKey, 'x', 0, 0);
        muiHandleEvent(muiEventKey, '\r', 0, 0);
        EXPECT_EQ(muiGetActiveTextbox(), next);
    }
    // Every box now holds "x", the first one selected again to be typed over.
    muiHandleEvent(muiEventKey, '9', 0, 0);
    EXPECT_STREQ(muiGetTextboxString(isbnBox), "9");
    EXPECT_EQ(shown(statusList), "<no lines>");
    EXPECT_EQ(snapshot(), before);
}

TEST_F(UpdateTest, NewBookIsWrittenAndListedThenChangedFieldByField) {
    save({"111", "Sea Birds", "12.50", "10", "Lin Ho", "Bay Press"});
    EXPECT_EQ(shown(statusList), "File saved!");
    EXPECT_EQ(read("111"), "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n");
    EXPECT_EQ(read("index.txt"), "111 ");

    save({"111", "", "13.00", "", "", ""});
    EXPECT_EQ(shown(statusList), "File saved!");
    EXPECT_EQ(read("111"), "Sea|Birds 13.00 10 Lin|Ho Bay|Press\n");

    save({"111", "", "", "", "Ann Ong", ""});
    EXPECT_EQ(read("111"), "Sea|Birds 13.00 10 Ann|Ong Bay|Press\n");
    EXPECT_EQ(read("index.txt"), "111 ");

    // The boxes keep their texts: saving again saves the same record again.
    saveRecord(saveButton, muiResultButtonPress);
    EXPECT_EQ(read("111"), "Sea|Birds 13.00 10 Ann|Ong Bay|Press\n");
    EXPECT_EQ(read("index.txt"), "111 ");
    EXPECT_EQ(std::string(muiGetTextboxString(authorBox)), "Ann Ong");
}

TEST_F(UpdateTest, BookExistsByItsTokensNotByItsPrice) {
    put("index.txt", "222 ");
    put("222", "Tide 0 5 Ann|Ong Bay|Press\n");
    save({"222", "Tide Two", "", "", "", ""});
    EXPECT_EQ(shown(statusList), "File saved!");
    EXPECT_EQ(read("222"), "Tide|Two 0 5 Ann|Ong Bay|Press\n");
    EXPECT_EQ(read("index.txt"), "222 ");
}

TEST_F(UpdateTest, IndexListsEachBookOnce) {
    struct Case {
        const char* index;
        const char* book;  // the book file before, or none
        const char* after;
    };
    const Case cases[] = {
        {nullptr, nullptr, "333 "},        // no index yet
        {"111 ", nullptr, "111 333 "},     // another book listed
        {"333 ", nullptr, "333 "},         // listed, file missing
        {"111\n333\n", "", "111\n333\n"},  // listed, file empty
        {"111 ", "", "111 333 "},          // an empty file is no book
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        std::remove("index.txt");
        std::remove("333");
        if (c.index) put("index.txt", c.index);
        if (c.book) put("333", c.book);
        save({"333", "Tide", "3.00", "5", "Ann Ong", "Bay Press"});
        EXPECT_EQ(shown(statusList), "File saved!");
        EXPECT_EQ(read("333"), "Tide 3.00 5 Ann|Ong Bay|Press\n");
        EXPECT_EQ(read("index.txt"), c.after);
    }
}

TEST_F(UpdateTest, TypedTextsAreStoredSoTheyReadBackAsTyped) {
    const std::string longest(49, 'x');
    struct Case {
        Typed typed;
        const char* written;
    };
    const Case cases[] = {
        {{"111", "Sea ", "1", "2", "A", "P"}, "Sea| 1 2 A P\n"},  // trailing space
        {{"111", "   ", "1", "2", "A", "P"}, "||| 1 2 A P\n"},    // spaces are not empty
        {{"111", "a|b", "1", "2", "A", "P"}, "a|b 1 2 A P\n"},
        {{"111", longest.c_str(), "1", "2", "A", "P"}, nullptr},  // 49 characters fit
        {{"1234567890123", "N", "1", "2", "A", "P"}, "N 1 2 A P\n"},
        // Latin-1 letters are no control characters.
        {{"111", "Caf\xe9 Cr\xe8me", "1", "2", "Jos\xe9", "M\xfcller"},
         "Caf\xe9|Cr\xe8me 1 2 Jos\xe9 M\xfcller\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.name);
        std::remove("111");
        save(c.typed);
        EXPECT_EQ(shown(statusList), "File saved!");
        const std::string expected = c.written ? c.written : longest + " 1 2 A P\n";
        EXPECT_EQ(read(c.typed.isbn), expected);
    }
}

TEST_F(UpdateTest, NothingIsSavedThatWouldReadBackWrongAndTheStatusSaysWhy) {
    put("index.txt", "111 ");
    put("111", "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n");
    put("444", "Short 1 2\n");
    const std::string name60(60, 'n');
    put("555", name60 + " 1 2 A P\n");
    put("666", "N 1 2 A P extra\n");
    const std::string tooLong(50, 'x');
    const char* longText = tooLong.c_str();
    struct Case {
        Typed typed;
        const char* status;
    };
    const Case cases[] = {
        {{"", "", "", "", "", ""}, "Not saved: invalid ISBN"},  // no lone space in the index
        {{"", "N", "1", "2", "A", "P"}, "Not saved: invalid ISBN"},
        {{" ", "N", "1", "2", "A", "P"}, "Not saved: invalid ISBN"},
        {{"1 1", "N", "1", "2", "A", "P"}, "Not saved: invalid ISBN"},
        {{"../111", "N", "1", "2", "A", "P"}, "Not saved: invalid ISBN"},
        {{".hidden", "N", "1", "2", "A", "P"}, "Not saved: invalid ISBN"},
        {{"index.txt", "N", "1", "2", "A", "P"}, "Not saved: invalid ISBN"},
        {{"INDEX.TXT", "N", "1", "2", "A", "P"}, "Not saved: invalid ISBN"},
        {{"Index.Txt", "N", "1", "2", "A", "P"}, "Not saved: invalid ISBN"},
        {{".TAVORA.LOCK", "N", "1", "2", "A", "P"}, "Not saved: invalid ISBN"},
        {{longText, "N", "1", "2", "A", "P"}, "Not saved: invalid ISBN"},
        {{"", longText, "1\t", "", "", ""}, "Not saved: invalid ISBN"},  // the first reason
        {{"222", longText, "1", "2", "A", "P"}, "Not saved: text too long"},
        {{"111", "", longText, "", "", ""}, "Not saved: text too long"},
        {{"111", "", "", longText, "", ""}, "Not saved: text too long"},
        {{"111", "", "", "", longText, ""}, "Not saved: text too long"},
        {{"111", "", "", "", "", longText}, "Not saved: text too long"},
        {{"222", "N\t", longText, "", "", ""}, "Not saved: text too long"},
        {{"111", "", "12 50", "", "", ""}, "Not saved: invalid characters"},
        {{"111", "", " 12", "", "", ""}, "Not saved: invalid characters"},
        {{"111", "", "", "1\t0", "", ""}, "Not saved: invalid characters"},
        {{"111", "Sea\tBirds", "", "", "", ""}, "Not saved: invalid characters"},
        {{"111", "", "", "", "Lin\nHo", ""}, "Not saved: invalid characters"},
        {{"111", "", "", "", "", "Bay\rPress"}, "Not saved: invalid characters"},
        {{"111", "", "", "", "", "Bay\vPress\f"}, "Not saved: invalid characters"},
        {{"222", "N\t", "", "", "", ""}, "Not saved: invalid characters"},
        // Delete, Escape and the other control characters, in any field.
        {{"111", "Sea\x7f", "", "", "", ""}, "Not saved: invalid characters"},
        {{"111", "", "\x1b", "", "", ""}, "Not saved: invalid characters"},
        {{"111", "", "", "1\x7f", "", ""}, "Not saved: invalid characters"},
        {{"111", "", "", "", "\x1b[2J", ""}, "Not saved: invalid characters"},
        {{"111", "", "", "", "", "Bay\x01Press"}, "Not saved: invalid characters"},
        {{"222", "N\b", "1", "2", "A", "P"}, "Not saved: invalid characters"},
        // Numbers are checked after the characters, the price before the quantity,
        // and both before a new book's empty fields.
        {{"111", "", "abc", "", "", ""}, "Not saved: price not valid"},
        {{"111", "", "", "ten", "", ""}, "Not saved: quantity not valid"},
        {{"111", "", "abc", "ten", "", ""}, "Not saved: price not valid"},
        {{"111", "", "1\x1b", "ten", "", ""}, "Not saved: invalid characters"},
        {{"111", "", "abc", "", "\x7f", ""}, "Not saved: invalid characters"},
        {{"111", longText, "abc", "", "", ""}, "Not saved: text too long"},
        {{"", "", "abc", "ten", "", ""}, "Not saved: invalid ISBN"},
        {{"222", "", "abc", "", "", ""}, "Not saved: price not valid"},
        {{"222", "N", "1", "-3", "", ""}, "Not saved: quantity not valid"},
        {{"222", "N", "1", "2", "A", ""}, "Not saved: fill in every field"},
        {{"222", "", "1", "2", "A", "P"}, "Not saved: fill in every field"},
        {{"222", "N", "1", "2", "", ""}, "Not saved: fill in every field"},
        {{"444", "", "9", "", "", ""}, "Not saved: fill in every field"},  // after the merge
        // A stored record that did not read back whole, even with every field typed.
        {{"555", "", "9", "", "", ""}, "Not saved: book record not valid"},
        {{"555", "N", "1", "2", "A", "P"}, "Not saved: book record not valid"},
        {{"666", "", "9", "", "", ""}, "Not saved: book record not valid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("[") + c.typed.isbn + "] [" + c.typed.name + "] [" +
                     c.typed.price + "]");
        save({"111", "", "", "", "", ""});  // an earlier status must not stay
        ASSERT_EQ(shown(statusList), "File saved!");
        const std::string before = snapshot();
        save(c.typed);
        EXPECT_EQ(shown(statusList), c.status);
        EXPECT_EQ(snapshot(), before);
    }
}

// The till sells at the price the file holds and counts its stock down: a price
// must be wholly a decimal number of zero or more and a quantity wholly a whole
// number of zero or more, or "12,50" would sell at 12 and "abc" at 0.
TEST_F(UpdateTest, PriceAndQuantityAreSavedOnlyAsNumbers) {
    const char* const stored = "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n";
    struct Case {
        const char* price;
        const char* quantity;
        const char* status;
        const char* after;  // the book file afterwards, or nullptr for unchanged
    };
    const Case cases[] = {
        {"12,50", "", "Not saved: price not valid", nullptr},  // a decimal comma
        {"abc", "", "Not saved: price not valid", nullptr},
        {"-5", "", "Not saved: price not valid", nullptr},
        {"12x", "", "Not saved: price not valid", nullptr},
        {".", "", "Not saved: price not valid", nullptr},
        {"0x10", "", "Not saved: price not valid", nullptr},
        {"inf", "", "Not saved: price not valid", nullptr},
        {"1e400", "", "Not saved: price not valid", nullptr},  // reads as infinite
        {" 12", "", "Not saved: invalid characters", nullptr},
        {"1e3", "", "File saved!", "Sea|Birds 1e3 10 Lin|Ho Bay|Press\n"},
        {"0.99", "", "File saved!", "Sea|Birds 0.99 10 Lin|Ho Bay|Press\n"},
        {"12", "", "File saved!", "Sea|Birds 12 10 Lin|Ho Bay|Press\n"},
        {"12.", "", "File saved!", "Sea|Birds 12. 10 Lin|Ho Bay|Press\n"},
        {".5", "", "File saved!", "Sea|Birds .5 10 Lin|Ho Bay|Press\n"},
        {"0", "", "File saved!", "Sea|Birds 0 10 Lin|Ho Bay|Press\n"},
        {"+2.50", "", "File saved!", "Sea|Birds +2.50 10 Lin|Ho Bay|Press\n"},
        {"", "7", "File saved!", "Sea|Birds 12.50 7 Lin|Ho Bay|Press\n"},
        {"", "-3", "Not saved: quantity not valid", nullptr},
        {"", "2.5", "Not saved: quantity not valid", nullptr},
        {"", "ten", "Not saved: quantity not valid", nullptr},
        {"", "7x", "Not saved: quantity not valid", nullptr},
        {"", "1e300", "Not saved: quantity not valid", nullptr},  // no sale counts it down
        {"", "7.", "File saved!", "Sea|Birds 12.50 7. Lin|Ho Bay|Press\n"},  // as the till writes
        {"", "1e3", "File saved!", "Sea|Birds 12.50 1e3 Lin|Ho Bay|Press\n"},
        {"", "0", "File saved!", "Sea|Birds 12.50 0 Lin|Ho Bay|Press\n"},
        {"0.99", "7", "File saved!", "Sea|Birds 0.99 7 Lin|Ho Bay|Press\n"},
        {"0.99", "2.5", "Not saved: quantity not valid", nullptr},
        {"", "", "File saved!", stored},  // empty boxes keep the stored fields
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("price [") + c.price + "] quantity [" + c.quantity + "]");
        put("111", stored);
        resetUpdateTexts();
        save({"111", "", c.price, c.quantity, "", ""});
        EXPECT_EQ(shown(statusList), c.status);
        EXPECT_EQ(read("111"), c.after ? c.after : stored);
    }
    // A new book: its price and quantity are checked as typed, and may not be left empty.
    save({"222", "Tide", "12,50", "5", "Ann Ong", "Bay Press"});
    EXPECT_EQ(shown(statusList), "Not saved: price not valid");
    save({"222", "Tide", "", "5", "Ann Ong", "Bay Press"});
    EXPECT_EQ(shown(statusList), "Not saved: fill in every field");
    EXPECT_EQ(read("222"), "<none>");
    EXPECT_EQ(read("index.txt"), "<none>");
}

TEST_F(UpdateTest, ShortRecordIsSavedOnceEveryFieldIsFilledIn) {
    put("index.txt", "444 ");
    put("444", "Short 1 2\n");
    save({"444", "", "", "", "Ann Ong", "Bay Press"});
    EXPECT_EQ(shown(statusList), "File saved!");
    EXPECT_EQ(read("444"), "Short 1 2 Ann|Ong Bay|Press\n");
    EXPECT_EQ(read("index.txt"), "444 ");
}

// A save writes the book file and then, for a new book, the index. Each write is
// made to fail in turn, at every byte: the disk takes only `room` bytes of a file.
// Whatever fails, the status is true: either the whole save is in the shop, or
// nothing of it, and a save once the disk has room makes the whole of it.
TEST_F(UpdateTest, SaveWhoseWriteFailsAtAnyPointSaysSoAndLeavesNoHalfOfIt) {
    const char* const index = "111 9780000000019 9780000000026 9780000000033 9780000000040 ";
    struct Case {
        const char* what;
        Typed typed;
        const char* bookBefore;  // the book file before, or nullptr for none
        std::size_t roomNeeded;  // the longest file the save writes, in bytes
    };
    const Case cases[] = {
        {"an existing book", {"111", "", "13.00", "", "", ""}, nullptr, 36},  // its line
        {"a new book", {"222", "Tide", "3.00", "5", "Ann Ong", "Bay Press"}, nullptr, 64},
        {"a new book in an empty file",
         {"222", "Tide", "3.00", "5", "Ann Ong", "Bay Press"},
         "",
         64},  // the index
    };
    for (const Case& c : cases) {
        auto setUpShop = [&] {
            std::remove("222");
            std::remove(".tavora-journal");
            put("index.txt", index);
            put("111", "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n");
            if (c.bookBefore) put("222", c.bookBefore);
        };
        setUpShop();
        const std::string before = snapshot();
        save(c.typed);
        ASSERT_EQ(shown(statusList), "File saved!");
        const std::string whole = snapshot();
        ASSERT_NE(whole, before);
        // The journal, made by the save, is a file it writes too.
        const std::size_t roomNeeded = std::max(c.roomNeeded, read(".tavora-journal").size());

        for (std::size_t room = 0; room <= roomNeeded + 2; ++room) {
            SCOPED_TRACE(std::string(c.what) + ", room for " + std::to_string(room) + " bytes");
            setUpShop();
            {
                shop::WritesFail full(room);
                save(c.typed);
            }
            if (room >= roomNeeded) {
                EXPECT_EQ(shown(statusList), "File saved!");
                EXPECT_EQ(snapshot(), whole);
                continue;  // saved again, it would be a second line on record
            } else {
                EXPECT_EQ(shown(statusList), "Not saved: write failed");
                EXPECT_EQ(snapshot(), before);
            }
            save(c.typed);
            EXPECT_EQ(shown(statusList), "File saved!");
            EXPECT_EQ(snapshot(), whole);
        }
    }
}

}  // namespace

// list, find, export and remove on real shops: the demo shop's CSV byte for
// byte, the table, case-blind finding in Latin-1, removal, and the round trip.
#include "tool_support.h"

namespace {

using namespace tooltest;

// Adds nothing to ToolTest but a suite name. GoogleTest builds a new fixture object for each
// TEST_F, so the tests must not count on one another's order.
class Books : public ToolTest {};

TEST_F(Books, ExportOfTheDemoShopIsTheCheckedInCsv) {
    copyDemoShop();
    Result r = run({"export"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The expected bytes come from the source tree, so a change to the demo shop or to the export
    // format needs demo.csv changed with it.
    EXPECT_EQ(r.out, fileBytes(std::string(TAVORA_SOURCE_DIR) + "/tests/shop/demo.csv"));

    // --output writes the same bytes to a file named from where the tool started.
    Result toFile = run({"export", "--output", top_ + "/demo.csv"});
    EXPECT_EQ(toFile.status, 0);
    // Standard output must stay empty here: the CSV goes to the file alone, not to both.
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(fileBytes(top_ + "/demo.csv"), r.out);
}

TEST_F(Books, ExportQuotesWhereNeededAndConvertsLatin1) {
    put("index.txt", "111 222 ");
    // A bar in a stored field stands for a space. The comma forces quotes round the name, the
    // author's own quotes are doubled inside quotes, and |Bay| becomes " Bay ", quoted to keep its
    // outer spaces.
    put("111", "Sea,|Birds 12.50 10 Say|\"hi\" |Bay|\n");
    put("222", "In\xEAs 1 2 \xC9mile A\n");  // "Inês", "Émile", as a till stores them
    Result r = run({"export"});
    EXPECT_EQ(r.out,
              "isbn,name,price,quantity,author,publisher\r\n"
              "111,\"Sea, Birds\",12.50,10,\"Say \"\"hi\"\"\",\" Bay \"\r\n"
              "222,In\xC3\xAAs,1,2,\xC3\x89mile,A\r\n");
    EXPECT_EQ(r.status, 0);
    // With --encoding utf-8 the stored bytes are taken as they are: \xEA goes out as that one
    // byte, where the default export above turned it into \xC3\xAA.
    Result bytes = run({"export", "--encoding", "utf-8"});
    EXPECT_NE(bytes.out.find("222,In\xEAs,1,2,\xC9mile,A\r\n"), std::string::npos);
}

TEST_F(Books, ListShowsListedBooksInIndexOrderAndAllAddsUnlisted) {
    // 222 is entered twice but must give one row, at its first place, before 111. 333 gets a file
    // and no entry, so only --all may show it.
    put("index.txt", "222 111 222 ");
    put("111", "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n");
    put("222", "Tide 3 4 In\xEAs X\n");
    put("333", "Unlisted 1 1 A B\n");
    Result r = run({"list"});
    // Columns are padded by characters, not bytes: Inês is five bytes in UTF-8 but four
    // characters, so four spaces bring it to the eight columns that "Author" and its two spaces
    // take.
    EXPECT_EQ(r.out,
              "ISBN  Name       Price  Stock  Author  Publisher\n"
              "222   Tide       3      4      In\xC3\xAAs    X\n"
              "111   Sea Birds  12.50  10     Lin Ho  Bay Press\n");
    EXPECT_EQ(r.status, 0);
    Result all = run({"list", "--all"});
    EXPECT_NE(all.out.find("333   Unlisted"), std::string::npos) << all.out;

    // A listed book with no file is named, and the list goes on.
    put("index.txt", "444 111 ");
    Result missing = run({"list"});
    EXPECT_EQ(missing.err, "tavora-shop: 444: listed but has no file\n");
    EXPECT_EQ(missing.status, 1);
    // Looking up a missing book must not leave an empty file behind, which would hide the gap from
    // the next command.
    EXPECT_FALSE(std::filesystem::exists(shop_ + "/444")) << "list created a book file";
}

// Records that did not read back whole are shown as far as they were read, and
// named on standard error as check names them; the command then exits 1.
TEST_F(Books, ListFindAndExportTellRecordsThatDidNotReadBackWhole) {
    // Two damaged records stand before a whole one, so finding 333 in the output proves that a
    // command goes on after both. The cut token is 64 bytes long, 4 for "Sea|" and 60 for the n's,
    // against a limit of 49.
    put("index.txt", "111 222 333 ");
    put("111", "Sea|Birds 12.50 10 Lin|Ho Bay|Press extra\n");  // a sixth token
    put("222", "Sea|" + std::string(60, 'n') + " 1 1 A B\n");   // a token cut
    put("333", "Sea|Tide 1 1 A B\n");
    const std::string told =
        "tavora-shop: 111: a field longer than 49 bytes, a zero byte or a sixth field\n"
        "tavora-shop: 222: a field longer than 49 bytes, a zero byte or a sixth field\n";
    // The first element spells out its type because the loop deduces the list's element type from
    // it; the bare braces after it give the compiler nothing to deduce from. "sea" is in all three
    // names, so find meets the same records as list and export.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"list"}, {"find", "sea"}, {"export"}}) {
        SCOPED_TRACE(command[0]);
        Result r = run(command);
        EXPECT_EQ(r.err, told);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("333"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("111"), std::string::npos) << r.out;
    }
    // The damaged files of 111 and 222 are still in the directory, but no longer listed, so list
    // must not count them against its exit status.
    put("index.txt", "333 ");
    EXPECT_EQ(run({"list"}).status, 0);
}

TEST_F(Books, FindIgnoresLetterCaseAndAccents) {
    put("index.txt", "1 2 3 4 5 6 ");
    put("1", "Sea|Birds 1 1 Lin|Ho Bay|Press\n");
    put("2", "\xC9T\xC9 1 1 Ana Nord\n");      // "ÉTÉ"
    put("3", "Tide 1 1 IN\xCAS|Rocha Sud\n");  // "INÊS Rocha"
    put("4", "Rain 1 1 Bo SEA|HOUSE\n");
    // The e after \xE9 is written \x65 because a hex escape takes in each hex digit that follows
    // it: \xE9e would be read as one number too large for a char. The same holds after \xDF in the
    // next book.
    put("5", "Cr\xE8me|Br\xFBl\xE9\x65 1 1 Lu Ed\n");  // "Crème Brûlée"
    put("6", "Stra\xDF\x65 1 1 \xC6sir Ed\n");         // "Straße", "Æsir"
    // The texts are UTF-8 and the books Latin-1, so both must be brought to one form before they
    // are compared. "sea" finds book 1 by its name and book 4 by its author; "s r" crosses the bar
    // in INÊS|Rocha; "inés" finds Ê though the accent differs; ß matches ss and Æ matches ae.
    const struct {
        const char* text;
        std::vector<std::string> isbns;
    } cases[] = {
        {"sea", {"1", "4"}}, {"été", {"2"}},   {"inês", {"3"}},  {"s r", {"3"}},
        {"birds", {"1"}},    {"a h", {"4"}},   {"ês ro", {"3"}}, {"nowhere", {}},
        {"ines", {"3"}},     {"ete", {"2"}},   {"creme", {"5"}}, {"CRÈME BRULEE", {"5"}},
        {"strasse", {"6"}},  {"aesir", {"6"}}, {"ÉTE", {"2"}},   {"inés", {"3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Result r = run({"find", c.text});
        // Gathers the ISBN column, the text before each row's first space, once the heading is
        // passed over. Output with no rows, or none at all, leaves the list empty.
        std::vector<std::string> found;
        std::istringstream lines(r.out);
        std::string line;
        std::getline(lines, line);  // the heading
        while (std::getline(lines, line)) found.push_back(line.substr(0, line.find(' ')));
        EXPECT_EQ(found, c.isbns);
        EXPECT_EQ(r.status, c.isbns.empty() ? 1 : 0);
    }
}

TEST_F(Books, RemoveTakesTheBookOutOfIndexAndDirectory) {
    // 111 is entered twice, 444 is listed without a file, and the newline after 333 is a separator
    // that must outlast the removals around it.
    put("index.txt", "111 222 111 333\n444 ");
    for (const char* isbn : {"111", "222", "333"}) put(isbn, "Sea 1 1 A B\n");
    put("555", "Unlisted 1 1 A B\n");

    // With false, the arguments name the shop themselves, here through -C. The four names meet
    // four outcomes, and the two that fail neither stop nor undo the removals; they only turn the
    // exit status to 1.
    Result r = run({"remove", "-C", shop_, "111", "555", "999", "../x"}, false);
    EXPECT_EQ(r.err,
              "tavora-shop: 111: removed\n"
              "tavora-shop: 555: removed\n"
              "tavora-shop: 999: not listed and has no file\n"
              "tavora-shop: ../x: not a valid book name\n");
    EXPECT_EQ(r.status, 1);
    // Both entries of 111 go, with the separator after each; other bytes stay.
    EXPECT_EQ(read("index.txt"), "222 333\n444 ");
    EXPECT_FALSE(std::filesystem::exists(shop_ + "/111"));
    EXPECT_FALSE(std::filesystem::exists(shop_ + "/555"));
    EXPECT_EQ(read("222"), "Sea 1 1 A B\n");

    // A listed book whose file is gone leaves the index too.
    Result listedOnly = run({"remove", "-C", shop_, "444"}, false);
    EXPECT_EQ(listedOnly.status, 0);
    EXPECT_EQ(read("index.txt"), "222 333\n");
    std::map<std::string, std::string> left = snapshot();
    // The lock file outlives the command and is no book, so it is dropped before the count;
    // erasing a name that is absent does nothing.
    left.erase(".tavora.lock");
    // Each book taken out is on record, with the stock it had.
    const std::string journal = left[".tavora-journal"];
    // The journal is copied first and erased after, so that it is not counted among the shop's
    // files.
    left.erase(".tavora-journal");
    EXPECT_EQ(left.size(), 3u);  // index.txt, 222, 333: no temporary file left
    EXPECT_NE(journal.find("\tremove\t111\t\t\t\t1\t\tSea\t\n"), std::string::npos) << journal;
    EXPECT_NE(journal.find("\tremove\t555\t\t\t\t1\t\tUnlisted\t\n"), std::string::npos);
    // 444 had no file to read, so its stock and name columns stay empty, though the line has as
    // many tabs as the other two.
    EXPECT_NE(journal.find("\tremove\t444\t\t\t\t\t\t\t\n"), std::string::npos);
}

// Without --force only a listed book, or an unlisted file that reads as one, is
// removed: a file of notes or a CSV given a book's name stays.
TEST_F(Books, RemoveTakesAnUnlistedFileOnlyWhenItIsABookOrForced) {
    put("index.txt", "111 ");
    // To be removed unforced, an unlisted file must read as five fields with numbers where they
    // belong. 555 fails on the price x, 666 on its sixth field, and the notes and the CSV do not
    // have that shape.
    const struct {
        const char* isbn;
        std::string bytes;
        bool removed;
    } cases[] = {
        {"111", "call the printer\n", true},  // listed: whatever it holds
        {"222", "Tide 1 4 A B\n", true},
        {"333", "call the printer about the order\n", false},
        {"444", "isbn,name,price,quantity,author,publisher\r\n1,A,1,1,B,C\r\n", false},
        {"555", "Tide x 4 A B\n", false},
        {"666", "Tide 1 4 A B C\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.isbn);
        put(c.isbn, c.bytes);
        Result r = run({"remove", "-C", shop_, c.isbn}, false);
        EXPECT_EQ(r.status, c.removed ? 0 : 1);
        EXPECT_EQ(r.err, std::string("tavora-shop: ") + c.isbn +
                             (c.removed ? ": removed\n"
                                        : ": not listed and its file is no book; not removed "
                                          "(--force removes it)\n"));
        EXPECT_EQ(read(c.isbn), c.removed ? "<none>" : c.bytes);
        // The file is already gone in these cases, so there is nothing left to force.
        if (c.removed) continue;
        Result forced = run({"remove", "--force", "-C", shop_, c.isbn}, false);
        EXPECT_EQ(forced.status, 0) << forced.err;
        EXPECT_EQ(read(c.isbn), "<none>");
    }
}

// Texts a spreadsheet would run as formulas go out behind a quote, in the books'
// CSV and the journal's, and an import of the export changes nothing.
TEST_F(Books, ExportWritesFormulasAsTextAndImportReadsThemBack) {
    put("index.txt", "111 222 ");
    put("111", "=2+3 12.50 3 @Ann -Bay\n");
    // -3 goes out bare because it is a plain number. '=x gets a second quote because import takes
    // one off: without it the book would come back as =x and count as changed.
    put("222", "-3 1 1 '=x +A\n");
    Result r = run({"export"});
    EXPECT_EQ(r.out,
              "isbn,name,price,quantity,author,publisher\r\n"
              "111,'=2+3,12.50,3,'@Ann,'-Bay\r\n"
              "222,-3,1,1,''=x,'+A\r\n");
    const std::string csv = beside("books.csv", r.out);
    const std::map<std::string, std::string> before = books();
    Result imported = run({"import", csv});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_NE(imported.err.find("0 created, 0 changed, 2 unchanged"), std::string::npos)
        << imported.err;
    EXPECT_EQ(books(), before);

    ::setenv("TAVORA_TILL", "=HYPERLINK(\"http://x\")", 1);
    // The command inherits TAVORA_TILL, so its value lands in this removal's journal record. It is
    // unset straight after, or later commands run from this process would carry it too.
    run({"remove", "-C", shop_, "111"}, false);
    ::unsetenv("TAVORA_TILL");
    Result journal = run({"journal", "--csv", "-C", shop_}, false);
    // Two layers apply in turn: the quote that marks text goes in front, then the field is wrapped
    // and its inner double quotes doubled, as CSV asks.
    EXPECT_NE(journal.out.find(",\"'=HYPERLINK(\"\"http://x\"\")\",remove,111,"), std::string::npos)
        << journal.out;
    EXPECT_NE(journal.out.find(",'=2+3,"), std::string::npos) << journal.out;
}

TEST_F(Books, ExportImportExportGivesTheSameBytes) {
    copyDemoShop();
    // One name holds an accent, double quotes, a comma and bars, so conversion, quoting and the
    // change from bar to space all have to be undone by the import.
    put("9780000000019", "Caf\xE9|\"Noir\",|x 24.90 12 In\xEAs Harbourline|Press\n");
    Result first = run({"export"});
    ASSERT_EQ(first.status, 0);
    std::string csv = beside("books.csv", first.out);
    std::string empty = top_ + "/empty";
    ASSERT_EQ(::mkdir(empty.c_str(), 0755), 0);
    // The target directory has no index, so import must build both the book files and the index
    // from the CSV alone.
    Result imported = run({"import", csv, empty}, false);
    EXPECT_EQ(imported.status, 0) << imported.err;
    Result second = run({"export", empty}, false);
    EXPECT_EQ(second.out, first.out);
    // Equal bytes here mean the order and the separators came back too, which holds only while the
    // demo index is in the form import writes, a space after each name.
    EXPECT_EQ(fileBytes(empty + "/index.txt"), read("index.txt"));
}

// Each form a spreadsheet opens rightly, and each imported back into the shop
// it came from changes nothing.
TEST_F(Books, ExportWritesEachSpreadsheetsFormAndItsImportChangesNothing) {
    put("index.txt", "111 222 ");
    // The quantity "3." keeps its trailing point as stored text. Rewritten as 3, it would make the
    // import below report a change.
    put("111", "In\xEAs|Caf\xE9 12.50 3. Jos\xE9 N\xF3s\n");
    put("222", "Sea;|Birds 9.99 10 Lin|Ho Bay\n");
    // The semicolon in 222's name needs quotes only where the separator is a semicolon. There
    // 12.50 becomes 12,50 and 3. becomes 3, without quotes, since a comma no longer parts the
    // fields.
    const struct {
        std::vector<std::string> options;
        std::string csv;
    } cases[] = {
        {{},
         "isbn,name,price,quantity,author,publisher\r\n"
         "111,In\xC3\xAAs Caf\xC3\xA9,12.50,3.,Jos\xC3\xA9,N\xC3\xB3s\r\n"
         "222,Sea; Birds,9.99,10,Lin Ho,Bay\r\n"},
        {{"--csv-encoding", "utf-8-bom"},
         "\xEF\xBB\xBFisbn,name,price,quantity,author,publisher\r\n"
         "111,In\xC3\xAAs Caf\xC3\xA9,12.50,3.,Jos\xC3\xA9,N\xC3\xB3s\r\n"
         "222,Sea; Birds,9.99,10,Lin Ho,Bay\r\n"},
        {{"--csv-encoding", "windows-1252"},
         "isbn,name,price,quantity,author,publisher\r\n"
         "111,In\xEAs Caf\xE9,12.50,3.,Jos\xE9,N\xF3s\r\n"
         "222,Sea; Birds,9.99,10,Lin Ho,Bay\r\n"},
        {{"--csv-encoding", "windows-1252", "--separator", ";", "--decimal-comma"},
         "isbn;name;price;quantity;author;publisher\r\n"
         "111;In\xEAs Caf\xE9;12,50;3,;Jos\xE9;N\xF3s\r\n"
         "222;\"Sea; Birds\";9,99;10;Lin Ho;Bay\r\n"},
        {{"--separator", "tab"},
         "isbn\tname\tprice\tquantity\tauthor\tpublisher\r\n"
         "111\tIn\xC3\xAAs Caf\xC3\xA9\t12.50\t3.\tJos\xC3\xA9\tN\xC3\xB3s\r\n"
         "222\tSea; Birds\t9.99\t10\tLin Ho\tBay\r\n"},
    };
    const auto before = books();
    for (const auto& c : cases) {
        // The empty case is tested first because back() on an empty vector is undefined.
        SCOPED_TRACE(c.options.empty() ? "default" : c.options.back());
        std::vector<std::string> args{"export"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Result r = run(args);
        EXPECT_EQ(r.out, c.csv);
        EXPECT_EQ(r.status, 0) << r.err;
        // No options are passed, so import must tell the byte order mark, the encoding, the
        // separator and the decimal comma from the file itself.
        Result back = run({"import", beside("books.csv", r.out)});
        EXPECT_NE(back.err.find("; 0 created, 0 changed, 2 unchanged, 0 refused\n"),
                  std::string::npos)
            << back.err;
        EXPECT_EQ(books(), before);
    }
}

TEST_F(Books, ExportRefusesWhatItCannotWriteAndSaysSo) {
    // Latin-1's control character 0x85 has no byte in Windows-1252.
    put("index.txt", "111 222 ");
    // Byte 0x85 is an ellipsis in Windows-1252, so copying it across would export a different
    // character. The book's whole row is left out instead, and 222 still goes out.
    put("111", "A\x85 1 1 B C\n");
    put("222", "Tide 1 1 B C\n");
    Result r = run({"export", "--csv-encoding", "windows-1252"});
    EXPECT_EQ(r.out, "isbn,name,price,quantity,author,publisher\r\n222,Tide,1,1,B,C\r\n");
    EXPECT_EQ(r.err,
              "tavora-shop: 111: holds a character Windows-1252 lacks; not exported (export as "
              "UTF-8 to keep it)\n");
    EXPECT_EQ(r.status, 1);
    // UTF-8 has every character.
    EXPECT_EQ(run({"export"}).status, 0);

    // A decimal comma clashes with the comma separator, whether that is the default or given:
    // 12,50 would read as two fields. The rest pass a value the option does not take, or join two
    // encoding options that exclude each other.
    const std::vector<std::string> usage[] = {
        {"export", "--decimal-comma"},
        {"export", "--separator", ",", "--decimal-comma"},
        {"export", "--separator", "|"},
        {"export", "--csv-encoding", "latin-1"},
        {"export", "--csv-encoding", "windows-1252", "--encoding", "utf-8"},
        {"import", "--csv-encoding", "utf-8-bom", "x.csv"},
        {"import", "--csv-encoding", "latin-1", "--encoding", "utf-8", "x.csv"},
    };
    for (const auto& args : usage) {
        SCOPED_TRACE(args.back());
        // Status 2 marks a command line that is refused, apart from the 1 that tells of trouble
        // with single books.
        EXPECT_EQ(run(args).status, 2);
    }
}

}  // namespace

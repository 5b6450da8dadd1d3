// backup and restore run as the real tavora-shop: a shop restored byte for byte,
// archives that are no shop's backup refused whole, and backups taken while
// three sellers sell that restore to a shop whose stocks equal its journal's.
#include <archive.h>
#include <archive_entry.h>
#include <sys/sysmacros.h>
#include <zlib.h>

#include <chrono>
#include <thread>

#include "bookstore.h"
#include "tool_support.h"

namespace {

using namespace tooltest;

// Runs the tool's backup, restore, check, import and export commands and judges them by exit
// status, messages and the files left on disk. Archives come either from the tool itself, for
// round trips, or from writeArchive, which builds them out of Entry values so that a test can
// choose what is wrong. An Entry feeds both listOf, which writes its line in the backup's list,
// and writeArchive, which writes its header and data; a test makes the two disagree by giving each
// a different Entry. The sellers are forked processes that call the store's code directly and run
// until a stop file appears.
struct Entry {
    Entry(std::string n, unsigned t = AE_IFREG, std::string d = "", long long c = -1,
          std::string l = "", bool h = false)
        : name(std::move(n)),
          type(t),
          data(std::move(d)),
          claimed(c),
          link(std::move(l)),
          hardLink(h) {}
    std::string name;
    unsigned type;
    std::string data;
    long long claimed;  // the size the header gives; -1: the data's
    std::string link;   // a symbolic link's target
    bool hardLink;      // link is a hard link's target instead
};

// The backup's list of the entries' files, as the tool writes it.
std::string listOf(const std::vector<Entry>& entries) {
    std::string list = "tavora-backup 1\n";
    for (const Entry& e : entries) {
        const std::string& d = e.data;
        // A claimed size replaces the data's size here, but the CRC-32 is still that of the data
        // held. The index entry "9780000000019 " claims nothing and so is listed with 14 bytes.
        list += std::to_string(e.claimed >= 0 ? e.claimed : static_cast<long long>(d.size())) +
                " " +
                std::to_string(crc32(0, reinterpret_cast<const Bytef*>(d.data()),
                                     static_cast<uInt>(d.size()))) +
                " " + e.name + "\n";
    }
    return list;
}

// Entries are written in the order given, and that order is part of what the tests check: restore
// wants the backup's list as the first entry.
void writeArchive(const std::string& path, const std::vector<Entry>& entries, bool gzip = false) {
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    if (gzip) archive_write_add_filter_gzip(a);
    ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, 0644);
        if (e.type == AE_IFCHR) archive_entry_set_rdev(entry, makedev(1, 3));
        // In a tar file a hard link is marked by its link field, not by the file type, so such an
        // entry keeps AE_IFREG as its type and hardLink decides which field the target goes into.
        if (!e.link.empty() && e.hardLink) archive_entry_set_hardlink(entry, e.link.c_str());
        if (!e.link.empty() && !e.hardLink) archive_entry_set_symlink(entry, e.link.c_str());
        // The header may promise more than data holds. libarchive fills the rest with zeros when
        // it finishes the entry, so a claim of 1 << 30 with empty data still gives a well-formed
        // entry of 1 GB.
        archive_entry_set_size(entry, e.claimed >= 0 ? e.claimed : la_int64_t(e.data.size()));
        ASSERT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << archive_error_string(a);
        if (!e.data.empty()) archive_write_data(a, e.data.data(), e.data.size());
        archive_entry_free(entry);
    }
    // Closing finishes the last entry and writes the end of the archive, so the file is complete
    // only after this.
    archive_write_close(a);
    archive_write_free(a);
}

// Keeps the shop under test in shop_ and puts archives, restored shops and stop files beside it
// under top_, so that nothing a test makes there ends up in the backup.
class BackupTool : public ToolTest {
protected:
    // Runs tavora-shop with the arguments as given: each names its own directories.
    Result command(std::vector<std::string> args) { return run(std::move(args), false); }

    // Every regular file of a directory with its bytes and permission bits.
    static std::map<std::string, std::string> filesOf(const std::string& dir) {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            // makeShop puts .tavora.lock in the shop and a backup leaves it out, so comparing lock
            // files would make a good round trip look different.
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0) continue;
            struct stat st;
            ::lstat(entry.path().c_str(), &st);
            // The bits are printed in decimal: a file of mode 0600 begins with "384:" and one of
            // 0644 with "420:", which is how they appear when a comparison fails.
            files[name] = std::to_string(st.st_mode & 07777) + ":" + fileBytes(entry.path());
        }
        return files;
    }

    // A shop of every kind of file a backup holds: listed books, one of them with
    // a negative stock and a file of its own bits, an unlisted one, the journal and
    // the settings; and the lock file, which is no part of a shop.
    void makeShop() {
        copyDemoShop();
        put("9780000000019", "Almanac 24.90 -3. Marta|Velloso Harbourline|Press\n");
        ::chmod((shop_ + "/9780000000019").c_str(), 0600);
        put("unlisted", "Loose 1.00 2 A B\n");
        // The line agrees with the book written above: 15 copies at 24.90 come to 373.50, and 12
        // in stock less 15 leaves -3.
        put(".tavora-journal",
            "1\t2026-12-24T09:00:00Z\ttill-1\tsale\t9780000000019\t15\t24.90\t373.50\t12\t-3.\t"
            "Almanac\t\n");
        put(".tavora-settings", "shop-name = Tavora Books\n");
        put(".tavora.lock", "");
    }
};

TEST_F(BackupTool, RestoresEveryFileOfTheShopByteForByte) {
    makeShop();
    // The restore's check finds what the shop's own finds: its unlisted book.
    const Result check = command({"check", shop_});
    // Status 1 comes from the unlisted book. The loop below counts on it, since restore ends with
    // the same check and must therefore exit with 1 as well, although every file came back.
    ASSERT_EQ(check.status, 1);
    for (const char* name : {"b.tar", "b.tar.gz", "b.tar.xz"}) {
        SCOPED_TRACE(name);
        // Each archive gets a restore directory of its own, because restore refuses one that
        // already holds files.
        const std::string archive = top_ + "/" + name, restored = top_ + "/r-" + name;
        Result b = command({"backup", archive, "-C", shop_});
        EXPECT_EQ(b.status, 0) << b.err;
        Result r = command({"restore", archive, restored});
        EXPECT_EQ(r.status, 1) << r.err;
        // Only the text after the last ": " is compared, so whatever the two commands print before
        // their summary may differ.
        const std::string summary = check.err.substr(check.err.rfind(": ") + 2);
        EXPECT_NE(r.err.find(summary), std::string::npos) << r.err << check.err;

        std::map<std::string, std::string> want = filesOf(shop_);
        // Comparing whole maps catches a missing file, an extra one, changed bytes and changed
        // permission bits alike.
        EXPECT_EQ(filesOf(restored), want);
    }
}

TEST_F(BackupTool, RestoreMakesOnlyANewShop) {
    makeShop();
    const std::string archive = top_ + "/b.tar";
    ASSERT_EQ(command({"backup", archive, "-C", shop_}).status, 0);

    // Into an empty directory that exists, which stays as it was.
    const std::string empty = top_ + "/empty";
    ::mkdir(empty.c_str(), 0755);
    // The exit status is not looked at: this shop has an unlisted book, so even a complete restore
    // exits with 1. The message is what shows success.
    EXPECT_NE(command({"restore", archive, empty}).err.find("16 files restored"),
              std::string::npos);
    EXPECT_EQ(filesOf(empty).count("index.txt"), 1U);

    // Never over a shop, or anything else.
    Result again = command({"restore", archive, shop_});
    EXPECT_EQ(again.status, 1);
    // Status 1 alone would not prove a refusal, as a complete restore of this shop gives it too;
    // the reason has to be in the message.
    EXPECT_NE(again.err.find("not empty"), std::string::npos) << again.err;
    EXPECT_EQ(read("9780000000019"), "Almanac 24.90 -3. Marta|Velloso Harbourline|Press\n");
}

TEST_F(BackupTool, LeavesOutWhatIsNoFileOfAShopAndSaysSo) {
    // The link gets a name made like a book's, so it is its being a link, not its name, that must
    // keep it out.
    makeShop();
    ::symlink("/etc/passwd", (shop_ + "/9780000000200").c_str());
    put(".9780000000026.tmp", "a leftover\n");
    Result b = command({"backup", top_ + "/b.tar", "-C", shop_});
    // Status 1 tells that something was left out, yet the archive is still written and usable, as
    // the restore below shows.
    EXPECT_EQ(b.status, 1);
    EXPECT_NE(b.err.find("9780000000200: left out of the backup: a symbolic link"),
              std::string::npos)
        << b.err;
    Result r = command({"restore", top_ + "/b.tar", top_ + "/r"});
    // The count is the same 16 as in RestoreMakesOnlyANewShop, which starts from the same
    // makeShop: neither file added here went into the archive.
    EXPECT_NE(r.err.find("16 files restored"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(top_ + "/r/9780000000200"));
    EXPECT_FALSE(std::filesystem::exists(top_ + "/r/.9780000000026.tmp"));
}

// A file of 1 GB of zeros, gzipped: a few megabytes on the disk.
void writeZeros(const std::string& path) {
    // The 1 in the mode asks zlib for its fastest level, which is enough for zeros and keeps the
    // test short.
    gzFile out = gzopen(path.c_str(), "wb1");
    ASSERT_NE(out, nullptr);
    // One block of 1 << 20 bytes written 1024 times makes 1 << 30 bytes without holding them all
    // in memory.
    std::string zeros(1 << 20, '\0');
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(gzwrite(out, zeros.data(), static_cast<unsigned>(zeros.size())),
                  static_cast<int>(zeros.size()));
    gzclose(out);
}

// The wrong entry comes after at least one good one, so a restore that wrote files as it read them
// would leave index.txt behind and fail the check that the target does not exist.
TEST_F(BackupTool, RefusesAHostileArchiveWholeNamingTheEntry) {
    const std::string outside = top_ + "/outside";
    const std::string book = "Almanac 24.90 12 Marta|Velloso Harbourline|Press\n";
    const Entry index{"index.txt", AE_IFREG, "9780000000019 "};
    const Entry good{"9780000000019", AE_IFREG, book};
    struct Case {
        const char* what;
        std::vector<Entry> entries;  // after the list of them
        std::string named;           // the entry the refusal names
        std::string reason;
    };
    const std::vector<Case> cases{
        {"a path up out of the shop",
         {index, {"../outside", AE_IFREG, "x"}},
         "../outside",
         "points outside the shop"},
        {"an absolute path", {index, {outside, AE_IFREG, "x"}}, outside, "points outside"},
        {"a path into a directory", {index, {"sub/x", AE_IFREG, "x"}}, "sub/x", "directory"},
        {"a symbolic link",
         {index, {"9780000000019", AE_IFLNK, "", 0, outside}},
         "9780000000019",
         "a symbolic link"},
        {"a hard link",
         {index, good, {"9780000000026", AE_IFREG, "", 0, "9780000000019", true}},
         "9780000000026",
         "a hard link"},
        {"a device", {index, {"9780000000019", AE_IFCHR, ""}}, "9780000000019", "a device"},
        {"a FIFO", {index, {"9780000000019", AE_IFIFO, ""}}, "9780000000019", "a FIFO"},
        {"a directory", {index, {"9780000000019", AE_IFDIR, ""}}, "9780000000019/", "directory"},
        {"a lock file", {index, {".tavora.lock", AE_IFREG, ""}}, ".tavora.lock", "not a name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string archive = top_ + "/hostile.tar", target = top_ + "/new";
        // The list names the shop's own files; the entry after them is refused for
        // what it is, listed or not.
        std::vector<Entry> entries{{".tavora-backup", AE_IFREG, listOf({index, good})}};
        entries.insert(entries.end(), c.entries.begin(), c.entries.end());
        writeArchive(archive, entries);
        Result r = command({"restore", archive, target});
        EXPECT_EQ(r.status, 1);
        // The name must match up to its closing quote. For the directory case it ends in a slash,
        // because libarchive adds one to a directory's path when it writes the header.
        EXPECT_NE(r.err.find("\"" + c.named + "\": "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing restored"), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(target));
        // One check serves every case that aims outside: "../outside" seen from top_/new, the
        // absolute path and the symbolic link's target all name this same file.
        EXPECT_FALSE(std::filesystem::exists(outside));
    }
}

// Each case breaks one thing and expects the message for that very fault, so a refusal for another
// reason fails the test. The target is never created, which lets all cases share one path.
TEST_F(BackupTool, RefusesAnArchiveThatIsCutAlteredOrNoBackup) {
    makeShop();
    const std::string whole = top_ + "/whole.tar";
    ASSERT_EQ(command({"backup", whole, "-C", shop_}).status, 0);
    // The archive is a plain .tar so that a case can find and change a book's text directly in
    // these bytes.
    const std::string bytes = fileBytes(whole);
    const std::string book = "Almanac 24.90 12 Marta|Velloso Harbourline|Press\n";
    const Entry index{"index.txt", AE_IFREG, "9780000000019 "};

    struct Case {
        const char* what;
        std::function<void(const std::string& path)> make;
        std::string says;
    };
    const std::vector<Case> cases{
        {"cut in the middle",
         [&](const std::string& p) { putBytes(p, bytes.substr(0, bytes.size() / 2)); },
         "cut short"},
        {"an entry larger than the list claims",
         [&](const std::string& p) {
             // The list is made from "short", 5 bytes, while the archive carries the 49 bytes of
             // book, so header and list disagree about the size.
             std::vector<Entry> listed{index, {"9780000000019", AE_IFREG, "short"}};
             writeArchive(p, {{".tavora-backup", AE_IFREG, listOf(listed)},
                              index,
                              {"9780000000019", AE_IFREG, book}});
         },
         "\"9780000000019\": it claims 49 bytes where the backup's list says 5"},
        {"an entry of 1 GB of zeros that both claim",
         [&](const std::string& p) {
             // Here the list and the header agree on 1073741824 bytes, so comparing them finds
             // nothing and only the limit on a book file's size can refuse the entry.
             std::vector<Entry> listed{index, {"9780000000019", AE_IFREG, "", 1LL << 30}};
             writeArchive(p, {{".tavora-backup", AE_IFREG, listOf(listed)},
                              index,
                              {"9780000000019", AE_IFREG, "", 1LL << 30}});
         },
         "\"9780000000019\": larger than a book file can be"},
        {"1 GB of zeros", [&](const std::string& p) { writeZeros(p); }, "holds no entry"},
        {"bytes altered",
         [&](const std::string& p) {
             std::string altered = bytes;
             const size_t at = altered.find("Harbourline");
             ASSERT_NE(at, std::string::npos);
             // Changing one letter for another keeps every size and header as it was, so only the
             // checksum of the data can tell.
             altered[at] = 'h';
             putBytes(p, altered);
         },
         "CRC-32"},
        {"no list first",
         [&](const std::string& p) {
             writeArchive(p, {index, {"9780000000019", AE_IFREG, book}});
         },
         "\"index.txt\": the archive does not begin with the backup's list"},
        {"a file the list names missing",
         [&](const std::string& p) {
             // The list promises two files and the archive holds one. No single entry is wrong, so
             // this shows only once the whole archive has been read.
             std::vector<Entry> listed{index, {"9780000000019", AE_IFREG, book}};
             writeArchive(p, {{".tavora-backup", AE_IFREG, listOf(listed)}, index});
         },
         "\"9780000000019\": missing"},
        {"not in the list",
         [&](const std::string& p) {
             writeArchive(p, {{".tavora-backup", AE_IFREG, listOf({index})},
                              index,
                              {"9780000000019", AE_IFREG, book}});
         },
         "\"9780000000019\": not in the backup's list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string archive = top_ + "/bad.tar", target = top_ + "/new";
        c.make(archive);
        Result r = command({"restore", archive, target});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing restored"), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

// A seller as a till sells: one copy of a book at a time, one locked update
// that puts the sale on record before the stock lands.
[[noreturn]] void sell(const std::string& shop, const std::string& stop, int till) {
    // The child leaves by _exit, never by returning or exit, so it does not run the test program's
    // exit handlers or print its buffered output again. Status 2 makes the parent's check fail.
    if (::chdir(shop.c_str()) != 0) ::_exit(2);
    ::setenv("TAVORA_TILL", ("till-" + std::to_string(till)).c_str(), 1);
    unsigned seed = static_cast<unsigned>(till);
    // The stop file is looked for between sales only, so a sale that has begun is always finished
    // before the seller ends.
    while (!std::filesystem::exists(stop)) {
        // The last two digits run from 10 to 21, which are the twelve books the test imports.
        // Seeding with the till's number gives each seller its own sequence, while they still meet
        // on the same books.
        const std::string isbn = "97800000000" + std::to_string(10 + rand_r(&seed) % 12);
        ChangeNote note;
        note.kind = JournalKind::sale;
        note.quantity = 1;
        // The note is handed over by pointer and its cents are filled in by the callback, so the
        // amount is worked out from the price in the record being updated, not from an earlier
        // reading.
        updateBookRecord(
            isbn.c_str(),
            [&](BookRecord& record, const StoredBook& stored) {
                if (!stored.exists ||
                    saleAmountCents(record.price, 1, &note.cents) != AmountStatus::ok)
                    return UpdateAction::keep;
                // atol stops at the dot, so it reads both the imported "100000" and the "99999."
                // that the first sale writes.
                std::snprintf(record.quantity, kFieldSize, "%ld.", std::atol(record.quantity) - 1);
                return UpdateAction::write;
            },
            &note);
    }
    ::_exit(0);
}

// A backup that read a book before a sale and the journal after it, or the other way round, would
// restore to a stock and a journal that differ by that sale. Taking several backups while sales go
// on gives such a mix a chance to show.
TEST_F(BackupTool, ABackupWhileThreeSellersSellRestoresAsOneMoment) {
    std::string csv = "isbn,name,price,quantity,author,publisher\n";
    for (int i = 0; i < 12; ++i)
        csv += "97800000000" + std::to_string(10 + i) + ",Book " + std::to_string(i) +
               ",12.50,100000,A,B\n";
    ASSERT_EQ(command({"import", beside("books.csv", csv), shop_}).status, 0);

    // It lies outside the shop, so it is neither backed up nor counted by check.
    const std::string stop = top_ + "/stop";
    std::vector<pid_t> sellers;
    for (int till = 1; till <= 3; ++till) {
        pid_t pid = ::fork();
        if (pid == 0) sell(shop_, stop, till);
        sellers.push_back(pid);
    }
    constexpr int kBackups = 4;
    for (int i = 0; i < kBackups; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        Result b = command({"backup", top_ + "/b" + std::to_string(i) + ".tar", "-C", shop_});
        // EXPECT and not ASSERT: leaving the test here would skip writing the stop file, and the
        // sellers would go on selling.
        EXPECT_EQ(b.status, 0) << b.err;
    }
    putBytes(stop, "");
    for (pid_t pid : sellers) EXPECT_EQ(waitFor(pid), 0);

    for (int i = 0; i < kBackups; ++i) {
        SCOPED_TRACE(i);
        const std::string restored = top_ + "/r" + std::to_string(i);
        Result r = command({"restore", top_ + "/b" + std::to_string(i) + ".tar", restored});
        // Unlike the shop from makeShop, this one has no unlisted book, so the check after the
        // restore must end with 0.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("12 books listed, 0 unlisted, 0 problems"), std::string::npos)
            << r.err;

        // Each book's stock is what its import left less every sale on record.
        std::map<std::string, long> sold;
        long sales = 0;
        char here[4096];
        ASSERT_NE(::getcwd(here, sizeof here), nullptr);
        // readJournal and inspectBookFile are given no directory and work in the current one, so
        // the test enters the restored shop and goes back before the next round.
        ASSERT_EQ(::chdir(restored.c_str()), 0);
        readJournal(
            [&](const JournalLine& line) {
                if (line.kind == JournalKind::sale) {
                    sold[std::string(line.isbn)] += line.quantity;
                    ++sales;
                }
            },
            [](long long, const char*) { ADD_FAILURE() << "a bad journal line"; });
        for (int b = 0; b < 12; ++b) {
            const std::string isbn = "97800000000" + std::to_string(10 + b);
            BookRecord record{};
            int tokens = 0;
            ASSERT_EQ(inspectBookFile(isbn.c_str(), &record, &tokens), FileState::ok);
            // With three copies of a book on record the file must hold 100000 - 3, written
            // "99997.". A book without a sale gets 0 from the map and must still hold 100000.
            EXPECT_EQ(std::atol(record.quantity), 100000 - sold[isbn]) << isbn;
        }
        ASSERT_EQ(::chdir(here), 0);
        // Without any sale the stocks would match an empty journal and the comparison above would
        // prove nothing.
        EXPECT_GT(sales, 0);
    }
}

}  // namespace

namespace {

// An export brings back every shop through import: a stock below zero, as a till
// leaves it, is taken with a warning, not refused.
TEST_F(BackupTool, ExportAndImportRoundTripAShopWithAStockBelowZero) {
    makeShop();
    const Result exported = command({"export", "--all", "-C", shop_});
    ASSERT_EQ(exported.status, 0) << exported.err;
    const std::string csv = beside("books.csv", exported.out);
    const std::string copy = top_ + "/copy";
    ::mkdir(copy.c_str(), 0755);
    Result imported = command({"import", csv, "-C", copy});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_NE(imported.err.find("books.csv:2: stock -3., below zero\n"), std::string::npos)
        << imported.err;
    // The comparison is by bytes, so "-3." has to come back with its dot and the names with their
    // bars.
    EXPECT_EQ(fileBytes(copy + "/9780000000019"), read("9780000000019"));
    // A second export covers the other books too: a field lost or changed on the way in would show
    // as a different CSV.
    EXPECT_EQ(command({"export", "--all", "-C", copy}).out, exported.out);
}

}  // namespace

// The store with other processes: concurrent sales and appends, writers killed
// mid-write, and writes the file system refuses.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "child_wait.h"
#include "store_support.h"

namespace {

using storetest::exists;
using storetest::fieldsOf;
using storetest::fileBytes;
using storetest::makeRecord;
using storetest::putFile;
using storetest::snapshot;

// Forks children that use the store on one shop directory while the parent waits and then judges
// the files left behind. Children finish through _exit or a kill, so they never run the parent's
// fixture teardown, and they report by exit status or a pipe because a failed expectation in a
// child wouldn't reach the parent. The tests cover parallel sales and appends, writers killed at
// random moments, and writes refused because of permissions or because a directory occupies a
// needed name.
class StoreProcessTest : public storetest::ShopTest {};

// Waits for a child and returns its exit status, or -1 when it did not exit.
int exitStatus(pid_t pid) { return childwait::exitStatusBounded(pid); }

// One sale of one copy, as the sale screen makes it.
bool sellOne(const char* isbn) {
    // The subtraction happens inside the change, so reading and writing the stock form one locked
    // step. With a separate read and write, two sellers could both read 10 and both write 9,
    // losing a sale.
    auto status = updateBookRecord(isbn, [](BookRecord& record, bool exists) {
        // A missing book gives the status unchanged, which the return below turns into a failed
        // sale.
        if (!exists) return UpdateAction::keep;
        std::snprintf(record.quantity, kFieldSize, "%d", std::atoi(record.quantity) - 1);
        return UpdateAction::write;
    });
    return status == UpdateStatus::written;
}

TEST_F(StoreProcessTest, ConcurrentSalesLoseNoCopyAndReadersSeeWholeRecords) {
    constexpr int kSellers = 8;
    constexpr int kSales = 200;
    // Eight sellers making 200 sales each take 1600 copies, so the stock goes from 10000 to 8400.
    // Those two figures bound what the reader may see, and the lower one is the final stock.
    ASSERT_TRUE(
        writeBookRecord("111", makeRecord("Sea|Birds", "12.50", "10000", "Lin|Ho", "Bay|Press")));

    // The reader runs until the stop pipe closes, then reports how many
    // records it read and how many of them were not whole.
    int stop[2];
    int report[2];
    ASSERT_EQ(::pipe(stop), 0);
    ASSERT_EQ(::pipe(report), 0);
    pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    // The reader has to close its own copy of the stop pipe's write end; while it held one, the
    // pipe would never report a hang-up and the loop wouldn't end.
    if (reader == 0) {
        ::close(stop[1]);
        long reads = 0;
        long torn = 0;
        for (;;) {
            BookRecord record;
            bool ok = readBookRecord("111", &record, false);
            int stock = std::atoi(record.quantity);
            bool whole = ok && std::strcmp(record.name, "Sea|Birds") == 0 &&
                         std::strcmp(record.price, "12.50") == 0 &&
                         std::strcmp(record.author, "Lin|Ho") == 0 &&
                         std::strcmp(record.publisher, "Bay|Press") == 0 && stock >= 8400 &&
                         stock <= 10000;
            ++reads;
            if (!whole) ++torn;
            // With a zero timeout, poll returns 0 while the pipe is open and silent, and nonzero
            // once the last write end is closed. It comes after the read, so at least one read is
            // counted.
            pollfd p{stop[0], POLLIN, 0};
            if (::poll(&p, 1, 0) != 0) break;
        }
        long figures[2] = {reads, torn};
        bool sent = ::write(report[1], figures, sizeof figures) == sizeof figures;
        ::_exit(sent ? 0 : 1);
    }
    ::close(stop[0]);
    ::close(report[1]);

    pid_t sellers[kSellers];
    for (pid_t& seller : sellers) {
        seller = ::fork();
        ASSERT_GE(seller, 0);
        // Each seller must exit inside this block, or it would carry on with the loop and fork
        // sellers of its own.
        if (seller == 0) {
            int failed = 0;
            for (int i = 0; i < kSales; ++i) failed += sellOne("111") ? 0 : 1;
            ::_exit(failed == 0 ? 0 : 1);
        }
    }
    // The sellers inherited the stop pipe's write end too, so the reader sees the hang-up only
    // after they have all exited and the parent has closed its copy.
    for (pid_t seller : sellers) EXPECT_EQ(exitStatus(seller), 0) << "a sale failed";
    ::close(stop[1]);
    long figures[2] = {0, 0};
    // The parent closed its write end of the report pipe before forking the sellers, so a reader
    // that died early yields end of file here and not an endless wait.
    EXPECT_EQ(::read(report[0], figures, sizeof figures), static_cast<ssize_t>(sizeof figures));
    ::close(report[0]);
    EXPECT_EQ(exitStatus(reader), 0);

    EXPECT_EQ(fileBytes("111"), "Sea|Birds 12.50 8400 Lin|Ho Bay|Press\n");
    // Without any reads, the count of torn records would be zero and prove nothing.
    EXPECT_GT(figures[0], 0) << "the reader never read";
    EXPECT_EQ(figures[1], 0) << "of " << figures[0] << " reads";
}

TEST_F(StoreProcessTest, ConcurrentAppendsKeepEveryEntryWhole) {
    constexpr int kWriters = 8;
    constexpr int kEntries = 40;
    pid_t writers[kWriters];
    for (int w = 0; w < kWriters; ++w) {
        writers[w] = ::fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            int failed = 0;
            for (int i = 0; i < kEntries; ++i) {
                // Each name occurs once across all writers, so a lost, repeated or run-together
                // entry can be told apart.
                std::string isbn = "writer" + std::to_string(w) + "-entry" + std::to_string(i);
                failed += appendToIndex(isbn.c_str()) ? 0 : 1;
            }
            ::_exit(failed == 0 ? 0 : 1);
        }
    }
    for (pid_t writer : writers) EXPECT_EQ(exitStatus(writer), 0);

    std::set<std::string> expected;
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kEntries; ++i)
            expected.insert("writer" + std::to_string(w) + "-entry" + std::to_string(i));
    std::set<std::string> listed;
    IndexReader* reader = openIndex();
    ASSERT_NE(reader, nullptr);
    char entry[kFieldSize];
    int count = 0;
    while (readIndexEntry(reader, entry)) {
        listed.insert(entry);
        ++count;
    }
    closeIndex(reader);
    // The set hides duplicates and the count hides garbled names, so both are compared; 8 writers
    // with 40 entries each make 320.
    EXPECT_EQ(count, kWriters * kEntries);
    EXPECT_EQ(listed, expected);
}

TEST_F(StoreProcessTest, KilledWriterLeavesTheOldOrTheNewRecord) {
    // The two records differ in every field and greatly in length, so a cut-off line or a mix of
    // both can't equal either expected line.
    const BookRecord records[2] = {
        makeRecord("Sea|Birds", "12.50", "10", "Lin|Ho", "Bay|Press"),
        makeRecord("Tide|of|the|Long|Northern|Winter|Nights", "1234.99", "987654", "Ann|Ong",
                   "Kite|Books|of|the|East"),
    };
    const std::string lines[2] = {"Sea|Birds 12.50 10 Lin|Ho Bay|Press\n",
                                  "Tide|of|the|Long|Northern|Winter|Nights 1234.99 987654 "
                                  "Ann|Ong Kite|Books|of|the|East\n"};
    ASSERT_TRUE(writeBookRecord("111", records[0]));
    // The index lists the book and, as a hostile hand might, its temporary file.
    putFile("index.txt", "111 .111.tmp ");

    // The seed goes into the failure trace so that the same delays can be drawn again, though
    // process timing still varies.
    unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // The range starts at zero so that some kills may land before the child's first write and
    // others in the middle of one.
    std::uniform_int_distribution<int> delayMicros(0, 3000);
    int leftovers = 0;
    for (int kill = 0; kill < 200; ++kill) {
        pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            // This loop has no exit; the child ends only by the parent's SIGKILL.
            for (unsigned i = 0;; ++i) writeBookRecord("111", records[i % 2]);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
        ASSERT_EQ(::kill(writer, SIGKILL), 0);
        int status;
        // The child must be gone before the files are inspected, or they could change between two
        // checks.
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);

        std::string line = fileBytes("111");
        ASSERT_TRUE(line == lines[0] || line == lines[1]) << "after kill " << kill << ": " << line;
        BookRecord record;
        ASSERT_TRUE(readBookRecord("111", &record, false));
        std::string fields = fieldsOf(record);
        EXPECT_TRUE(fields == fieldsOf(records[0]) || fields == fieldsOf(records[1]));

        // Whatever the kill left beside the book is hidden and never a book.
        std::map<std::string, std::string> listing = snapshot(".");
        for (const auto& [name, kind] : listing) {
            if (name == "111" || name == "index.txt" || name == ".tavora.lock") continue;
            EXPECT_EQ(name, ".111.tmp");
            EXPECT_FALSE(isValidBookName(name.c_str()));
            EXPECT_FALSE(readBookRecord(name.c_str(), &record, false));
            // This counts kills after which the temporary file was present, not separate files:
            // one that a later writer didn't get to reuse is counted again.
            ++leftovers;
        }
        char isbn[kFieldSize] = "";
        // Finding nothing is fine, since 111 holds just one of the two quantities. If it holds 10
        // while .111.tmp holds 987654, a walk that opened the temporary file would match here
        // under the wrong name.
        EXPECT_FALSE(findBookByField(BookField::quantity, "987654", isbn, &record) &&
                     std::strcmp(isbn, "111") != 0)
            << "the walk took " << isbn;
        EXPECT_FALSE(findBookByField(BookField::quantity, "10", isbn, &record) &&
                     std::strcmp(isbn, "111") != 0)
            << "the walk took " << isbn;
    }
    // The next write reuses any leftover and leaves none.
    ASSERT_TRUE(writeBookRecord("111", records[0]));
    EXPECT_FALSE(exists(".111.tmp"));
    std::printf("[          ] %d of 200 kills left a temporary file behind\n", leftovers);
}

// The writes, each returning whether it succeeded.
struct Writes {
    bool write;
    bool append;
    UpdateStatus update;
};

// Every call runs even if an earlier one failed. When all succeed, the book first gets the name
// "New" and then "Updated", so the name left in the file tells which write came last.
Writes tryWrites() {
    Writes w;
    w.write = writeBookRecord("111", makeRecord("New", "1", "2", "A", "P"));
    w.append = appendToIndex("111");
    w.update = updateBookRecord("111", [](BookRecord& record, bool) {
        std::strcpy(record.name, "Updated");
        return UpdateAction::writeAndIndex;
    });
    return w;
}

TEST_F(StoreProcessTest, ReadOnlyShopRefusesEveryWrite) {
    const std::string old = "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n";
    // The second pass offers a lock file that anyone may open, so a missing lock file can't be
    // what causes the refusal there.
    for (bool lockFileThere : {false, true}) {
        SCOPED_TRACE(lockFileThere ? "lock file already there" : "no lock file yet");
        putFile("111", old);
        putFile("index.txt", "111 ");
        ::unlink(".tavora.lock");
        if (lockFileThere) {
            putFile(".tavora.lock", "");
            // The mode is set explicitly because the umask may have removed bits when the file was
            // created.
            ASSERT_EQ(::chmod(".tavora.lock", 0666), 0);
        }
        auto before = snapshot(".");
        ASSERT_EQ(::chmod(".", 0555), 0);
        // Root writes through permission bits, so the writes run as nobody.
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The user id goes last, because giving it up also gives up the right to change
            // groups. Exit status 2 separates a failure here from a write that was accepted, which
            // gives 1.
            if (::geteuid() == 0 &&
                (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(2);
            Writes w = tryWrites();
            bool refused = !w.write && !w.append && w.update == UpdateStatus::writeFailed;
            ::_exit(refused ? 0 : 1);
        }
        EXPECT_EQ(exitStatus(child), 0);
        // Write permission has to return before the next pass, which replaces and unlinks files in
        // this directory.
        ASSERT_EQ(::chmod(".", 0755), 0);
        EXPECT_EQ(snapshot("."), before);
    }
}

TEST_F(StoreProcessTest, NamesTakenByDirectoriesRefuseWrites) {
    struct Case {
        const char* label;
        const char* directory;
        bool write;
        bool append;
        UpdateStatus update;
        const char* book;  // "111" afterwards, when it is a file
    };
    const Case cases[] = {
        {"book file", "111", false, true, UpdateStatus::writeFailed, nullptr},
        {"temporary file", ".111.tmp", false, true, UpdateStatus::writeFailed,
         "Sea|Birds 12.50 10\n"},
        // The plain write goes through; the update, which would list the book, writes
        // nothing once the index can't take it.
        {"index", "index.txt", true, false, UpdateStatus::writeFailed, "New 1 2 A P\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::error_code ignored;
        // Each case starts from an empty shop, without the directory, index or lock file of the
        // case before.
        for (const auto& entry : std::filesystem::directory_iterator("."))
            std::filesystem::remove_all(entry.path(), ignored);
        // In the first case "111" must be free for the directory itself.
        if (std::string(c.directory) != "111") putFile("111", "Sea|Birds 12.50 10\n");
        ASSERT_EQ(::mkdir(c.directory, 0755), 0);
        // A file inside keeps the directory from being removed by a plain unlink or rmdir, and its
        // bytes show afterwards that nothing emptied it.
        putFile(std::string(c.directory) + "/keep", "kept");
        Writes w = tryWrites();
        EXPECT_EQ(w.write, c.write);
        EXPECT_EQ(w.append, c.append);
        EXPECT_EQ(w.update, c.update);
        EXPECT_EQ(fileBytes(std::string(c.directory) + "/keep"), "kept");
        if (c.book) {
            EXPECT_EQ(fileBytes("111"), c.book);
        }
        // In the middle case .111.tmp is the planted directory, so it is rightly still there.
        if (std::string(c.directory) != ".111.tmp") {
            EXPECT_FALSE(exists(".111.tmp")) << "a refused write leaves its temporary file";
        }
    }
}

}  // namespace

// The store in a shop directory turned against it: links, FIFOs and devices in
// the places of the shop's files, planted temporary files, a lock that someone
// keeps, permissions that go wrong and a disk that fills up. Each operation runs
// in a child process that is killed when it does not answer in time, so a
// fault that hangs fails its case instead of the suite.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "store_support.h"

namespace {

using storetest::fileBytes;
using storetest::putFile;
using storetest::snapshot;
using Clock = std::chrono::steady_clock;

const std::string kBook = "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n";
const std::string kSold = "Sea|Birds 12.50 9 Lin|Ho Bay|Press\n";
const std::string kTide = "Tide 3.00 5 Ann|Ong Bay|Press\n";
const char* const kTyped[kTypedBookFields] = {"Tide", "3.00", "5", "Ann Ong", "Bay Press"};

// Root writes through permission bits, so a case about permissions runs as nobody.
bool becomeNobody() {
    return ::geteuid() != 0 ||
           (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0);
}

// Runs the action in a child process (as nobody when asked) and returns the text
// it answers, or "<hung>" when none came within the limit; the child then gets
// SIGKILL. *seconds, when given, receives how long the answer took.
std::string answerWithin(const std::function<std::string()>& action, bool asNobody,
                         double* seconds = nullptr, int limitMillis = 10000) {
    int out[2];
    if (::pipe(out) != 0) return "<no pipe>";
    const auto start = Clock::now();
    pid_t child = ::fork();
    if (child < 0) return "<no fork>";
    if (child == 0) {
        ::close(out[0]);
        std::string answer = !asNobody || becomeNobody() ? action() : "<not nobody>";
        bool sent =
            ::write(out[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(out[1]);
    std::string answer;
    bool ended = false;
    const auto deadline = start + std::chrono::milliseconds(limitMillis);
    while (!ended && Clock::now() < deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
        char buf[256];
        ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n > 0)
            answer.append(buf, static_cast<size_t>(n));
        else
            ended = true;
    }
    ::close(out[0]);
    if (!ended) {
        ::kill(child, SIGKILL);
        answer = "<hung>";
    }
    int status;
    ::waitpid(child, &status, 0);
    if (seconds) *seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return answer;
}

// The operations, each answering with what a screen would tell from it.
std::string verify() {
    BookRecord record;
    return readBookRecord("111", &record, false) ? storetest::fieldsOf(record) : "unreadable";
}

std::string statusText(UpdateStatus status) {
    switch (status) {
        case UpdateStatus::written: return "written";
        case UpdateStatus::invalidName: return "invalid name";
        case UpdateStatus::unchanged: return "unchanged";
        case UpdateStatus::writeFailed: return "write failed";
        case UpdateStatus::recordNotValid: return "record not valid";
    }
    return "?";
}

// A sale of one copy, as the till makes it.
std::string sell() {
    return statusText(updateBookRecord("111", [](BookRecord& record, bool exists) {
        double stock = 0;
        if (!exists || !readWholeNumber(record.quantity, &stock)) return UpdateAction::keep;
        std::snprintf(record.quantity, kFieldSize, "%.0f", stock - 1);
        return UpdateAction::write;
    }));
}

std::string saveNewBook() { return saveStatusText(saveTypedBook("222", kTyped)); }

// The update screen's save of the listed book, and of a new one whose stock is typed "-0".
std::string saveOverBook() { return saveStatusText(saveTypedBook("111", kTyped)); }
std::string saveMinusZero() {
    const char* const typed[kTypedBookFields] = {"Tide", "3.00", "-0", "Ann Ong", "Bay Press"};
    return saveStatusText(saveTypedBook("222", typed));
}

std::string removeText(RemoveStatus status) {
    switch (status) {
        case RemoveStatus::removed: return "removed";
        case RemoveStatus::unknown: return "unknown";
        case RemoveStatus::invalidName: return "invalid name";
        case RemoveStatus::failed: return "failed";
    }
    return "?";
}

std::string removeListed() { return removeText(removeBook("111")); }

// An import's group of one new book, as the shop tool saves it: its status, or
// "stopped" when the group could not have its locks and took nothing.
std::string importBook(const std::string& name) {
    TypedBook book{"222", {name, "3.00", "5", "Ann Ong", "Bay Press"}};
    SaveResult result{};
    return saveTypedBooks(&book, 1, true, 1000, &result) == 0 ? "stopped"
                                                              : saveStatusText(result.status);
}
std::string importNewBook() { return importBook("Tide"); }
std::string importZeroByte() { return importBook(std::string("Over\0written", 12)); }

std::string searchByName() {
    char isbn[kFieldSize] = "";
    BookRecord record;
    return findBookByField(BookField::name, "Sea|Birds", isbn, &record) ? isbn : "none";
}

// What a directory holds: each entry's kind, and a regular file's bytes. The
// lock files, which taking a lock may create, are left out when they are plain
// empty files.
std::map<std::string, std::string> listing(const std::string& dir) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        struct stat st;
        if (::lstat(entry.path().c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode))
            entries[name] = "link:" + std::filesystem::read_symlink(entry.path()).string();
        else if (S_ISFIFO(st.st_mode))
            entries[name] = "fifo";
        else if (S_ISDIR(st.st_mode))
            entries[name] = "dir";
        else if (name == ".tavora-journal") {
            const std::string lines = fileBytes(entry.path().string());
            entries[name] = "journal of " +
                            std::to_string(std::count(lines.begin(), lines.end(), '\n')) + " lines";
        } else if ((name != ".tavora.lock" && name != ".tavora-import.lock") || st.st_size != 0)
            entries[name] = fileBytes(entry.path().string());
    }
    return entries;
}

class StoreHostileTest : public storetest::ShopTest {
protected:
    // A neighbour directory beside the shop, which nothing may create in or change.
    void SetUp() override {
        storetest::ShopTest::SetUp();
        outside_ = parent() + "/outside";
        ASSERT_EQ(::mkdir(outside_.c_str(), 0777), 0);
        putFile(outside_ + "/victim", "precious\n");
        // nobody must reach the shop: the temporary parent is private to its maker.
        ASSERT_EQ(::chmod(parent().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(outside_.c_str(), 0777), 0);
    }

    // Empties the shop and puts the ordinary one in it: one listed book.
    void freshShop() {
        ASSERT_EQ(::chmod(shop().c_str(), 0777), 0);
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator("."))
            std::filesystem::remove_all(entry.path(), ignored);
        putFile("111", kBook);
        putFile("index.txt", "111 ");
        ::chmod("111", 0666);
        ::chmod("index.txt", 0666);
    }

    const std::string& outsideDir() const { return outside_; }

private:
    std::string outside_;
};

void fifo(const char* name, mode_t mode = 0666) {
    ::unlink(name);
    ASSERT_EQ(::mkfifo(name, mode), 0) << name;
    ASSERT_EQ(::chmod(name, mode), 0);
}

void symlinkTo(const std::string& target, const char* name) {
    ::unlink(name);
    ASSERT_EQ(::symlink(target.c_str(), name), 0) << name;
}

// The operations a case can run, each answering as above.
struct Op {
    const char* name;
    std::string (*run)();
};
const Op kVerify{"verify", verify}, kSell{"sell", sell}, kSave{"save", saveNewBook},
    kSearch{"search", searchByName}, kSaveOver{"save over 111", saveOverBook},
    kSaveMinusZero{"save with stock -0", saveMinusZero}, kRemove{"remove", removeListed},
    kImport{"import", importNewBook}, kImportZeroByte{"import a zero byte", importZeroByte};

// In a case's `changed`: the entry is gone afterwards.
const std::string kGoneEntry = "<gone>";

using Plant = std::function<void(const std::string& outside)>;

Plant linkFrom(const char* name, const std::string& target) {
    return [=](const std::string& outside) {
        std::string to = target;
        if (to.rfind("outside/", 0) == 0) to = outside + to.substr(7);
        symlinkTo(to, name);
    };
}

Plant fifoAt(const char* name, mode_t mode = 0666) {
    return [=](const std::string&) { fifo(name, mode); };
}

Plant put(const char* name, const std::string& bytes) {
    return [=](const std::string&) { putFile(name, bytes); };
}

Plant hardLinkFrom(const char* name, const std::string& outsideFile) {
    return [=](const std::string& outside) {
        ::unlink(name);
        ASSERT_EQ(::link((outside + "/" + outsideFile).c_str(), name), 0) << name;
    };
}

// One planted fault; each operation runs on a fresh copy of it and gives its
// answer, and the shop afterwards differs from the ordinary one only as `changed`
// says ("outside/" in a link's text stands for the neighbour directory).
struct HostileCase {
    const char* label;
    Plant plant;
    std::vector<std::pair<Op, std::string>> answers;
    std::map<std::string, std::string> changed;
    bool asNobody = false;
};

TEST_F(StoreHostileTest, EveryOperationAnswersAndWritesNothingOutsideTheShop) {
    const std::string overLimit = "Sea|Birds 1 " + std::string(100 * 1024, 'x') + " A P\n";
    const std::string firstOverLimit = std::string(100 * 1024, 'x') + " 12.50 10 A P\n";
    std::string longTail = kBook;
    for (int i = 0; i < 200 * 1024; ++i) longTail += "x ";
    const std::string saved = "File saved!", failed = "Not saved: write failed";
    const std::map<std::string, std::string> savedBook = {{"index.txt", "111 222 "},
                                                          {"222", kTide}};
    const std::map<std::string, std::string> removedBook = {{"index.txt", ""}, {"111", kGoneEntry}};
    // clang-format off
    const HostileCase cases[] = {
        // Endless or blocking files where the shop's files belong.
        {"book linked to /dev/zero", linkFrom("111", "/dev/zero"),
         {{kVerify, "unreadable"}, {kSell, "write failed"}, {kSearch, "none"}},
         {{"111", "link:/dev/zero"}}},
        {"index linked to /dev/zero", linkFrom("index.txt", "/dev/zero"),
         {{kSearch, "none"}, {kSave, failed}}, {{"index.txt", "link:/dev/zero"}}},
        {"book is a FIFO", fifoAt("111"), {{kVerify, "unreadable"}, {kSell, "write failed"}},
         {{"111", "fifo"}}},
        {"index is a FIFO", fifoAt("index.txt"), {{kSearch, "none"}, {kSave, failed}},
         {{"index.txt", "fifo"}}},
        {"temporary name is a FIFO", fifoAt(".111.tmp"), {{kSell, "written"}}, {{"111", kSold}}},
        {"lock is a read-only FIFO", fifoAt(".tavora.lock", 0444),
         {{kSell, "write failed"}, {kSave, failed}}, {{".tavora.lock", "fifo"}}},
        {"lock is a directory", [](const std::string&) { ::mkdir(".tavora.lock", 0755); },
         {{kSell, "write failed"}}, {{".tavora.lock", "dir"}}},
        // More than the read limit before the fifth token ends: read as far as
        // that, and never rewritten.
        {"book holds more than 64 KiB before its fifth token", put("111", overLimit),
         {{kVerify, "Sea|Birds/1/" + std::string(49, 'x') + "//"},
          {kSaveOver, "Not saved: book record not valid"}, {kSearch, "111"}},
         {{"111", overLimit}}},
        {"first token longer than the read limit", put("111", firstOverLimit),
         {{kVerify, std::string(49, 'x') + "////"},
          {kSaveOver, "Not saved: book record not valid"}},
         {{"111", firstOverLimit}}},
        {"five fields, then a long tail", put("111", longTail),
         {{kVerify, "Sea|Birds/12.50/10/Lin|Ho/Bay|Press"}, {kSell, "record not valid"},
          {kSearch, "111"}},
         {{"111", longTail}}},
        // Links and planted files that lead out of the shop.
        {"index linked to a file elsewhere", linkFrom("index.txt", "outside/victim"),
         {{kSave, failed}, {kSearch, "none"}}, {{"index.txt", "link:outside/victim"}}},
        {"lock linked to a file elsewhere", linkFrom(".tavora.lock", "outside/victim"),
         {{kSell, "write failed"}}, {{".tavora.lock", "link:outside/victim"}}},
        {"dangling lock link", linkFrom(".tavora.lock", "outside/lock"),
         {{kSell, "write failed"}, {kSave, failed}}, {{".tavora.lock", "link:outside/lock"}}},
        {"dangling index link", linkFrom("index.txt", "outside/index"),
         {{kSave, failed}, {kSearch, "none"}}, {{"index.txt", "link:outside/index"}}},
        {"dangling link as a listed book", linkFrom("111", "outside/book"),
         {{kVerify, "unreadable"}, {kSell, "write failed"}, {kSearch, "none"}},
         {{"111", "link:outside/book"}}},
        {"temporary name hard-linked to a file elsewhere",
         [](const std::string& outside) {
             ASSERT_EQ(::link((outside + "/victim").c_str(), ".111.tmp"), 0);
         },
         {{kSell, "written"}}, {{"111", kSold}}},
        {"temporary name linked to a file elsewhere", linkFrom(".111.tmp", "outside/victim"),
         {{kSell, "written"}}, {{"111", kSold}}},
        // A book that is a second name of another file keeps both names' records.
        {"book linked to another book",
         [](const std::string&) {
             putFile("222", kTide);
             symlinkTo("222", "111");
         },
         {{kSell, "write failed"}}, {{"111", "link:222"}, {"222", kTide}}},
        {"book with a second hard link",
         [](const std::string&) { ASSERT_EQ(::link("111", "alias"), 0); },
         {{kSell, "write failed"}, {kVerify, "unreadable"}, {kSearch, "none"},
          {kSaveOver, failed}},
         {{"alias", kBook}}},
        // A remove takes the shop's name away, and the other name keeps its file.
        {"book hard-linked to a file elsewhere", hardLinkFrom("111", "victim"),
         {{kRemove, "removed"}}, {{"index.txt", ""}, {"111", kGoneEntry}}},
        // A second name of a file outside the shop is neither read nor written.
        {"book hard-linked to a file elsewhere", hardLinkFrom("111", "victim"),
         {{kVerify, "unreadable"}, {kSearch, "none"}, {kSell, "write failed"}},
         {{"111", "precious\n"}}},
        {"index hard-linked to a file elsewhere", hardLinkFrom("index.txt", "victim"),
         {{kSave, failed}, {kImport, failed}, {kRemove, "failed"}, {kSearch, "none"}},
         {{"index.txt", "precious\n"}}},
        // A new book is listed first, then written; an interrupted save is completed.
        {"index that can't be written", [](const std::string&) { ::chmod("index.txt", 0444); },
         {{kSave, failed}}, {}, true},
        {"book listed with no file yet", put("index.txt", "111 222 "), {{kSave, saved}},
         savedBook},
        {"book listed with an empty file",
         [](const std::string&) {
             putFile("index.txt", "111 222 ");
             putFile("222", "");
         },
         {{kSave, saved}}, savedBook},
        // The index append keeps entries apart whatever the file ends with.
        {"index ending without a space", put("index.txt", "111"), {{kSave, saved}}, savedBook},
        {"index ending in a line break", put("index.txt", "111\n"), {{kSave, saved}},
         {{"index.txt", "111\n222 "}, {"222", kTide}}},
        // A directory that can't be synced: the rename is done, so the write is.
        {"shop without read permission", [](const std::string&) { ::chmod(".", 0333); },
         {{kSell, "written"}}, {{"111", kSold}}, true},
        {"shop without read permission", [](const std::string&) { ::chmod(".", 0333); },
         {{kSave, saved}}, savedBook, true},
        {"shop without read permission", [](const std::string&) { ::chmod(".", 0333); },
         {{kRemove, "removed"}}, removedBook, true},
        // What a remove cut off leaves, which the next remove of the ISBN clears.
        {"book moved aside, still listed",
         [](const std::string&) { ASSERT_EQ(::rename("111", ".111.tmp"), 0); },
         {{kRemove, "removed"}}, removedBook},
        {"book moved aside and no longer listed",
         [](const std::string&) {
             ASSERT_EQ(::rename("111", ".111.tmp"), 0);
             putFile("index.txt", "");
         },
         {{kRemove, "removed"}}, removedBook},
        // Texts the store would cut or keep in a form a stock never has.
        {"a typed text holding a zero byte", put("index.txt", "111 "),
         {{kImportZeroByte, "Not saved: invalid characters"}}, {}},
        {"a new book's stock typed as -0", put("index.txt", "111 "), {{kSaveMinusZero, saved}},
         {{"index.txt", "111 222 "}, {"222", "Tide 3.00 0 Ann|Ong Bay|Press\n"}}},
    };
    // clang-format on
    const std::map<std::string, std::string> ordinary = {{"111", kBook}, {"index.txt", "111 "}};
    for (const HostileCase& c : cases) {
        for (const auto& [op, answer] : c.answers) {
            SCOPED_TRACE(std::string(c.label) + ", " + op.name + (c.asNobody ? ", as nobody" : ""));
            freshShop();
            c.plant(outsideDir());
            auto neighbour = snapshot(outsideDir());
            double seconds = 0;
            EXPECT_EQ(answerWithin(op.run, c.asNobody, &seconds, 3000), answer);
            EXPECT_LT(seconds, 2.0) << "nothing here should wait for the lock";
            ASSERT_EQ(::chmod(shop().c_str(), 0777), 0);
            auto expected = ordinary;
            for (auto [name, after] : c.changed) {
                if (after.rfind("link:outside/", 0) == 0)
                    after = "link:" + outsideDir() + after.substr(12);
                if (after == kGoneEntry)
                    expected.erase(name);
                else
                    expected[name] = after;
            }
            // A change that was made is on record; one refused left no line.
            if (answer == "written" || answer == saved || answer == "removed")
                expected[".tavora-journal"] = "journal of 1 lines";
            EXPECT_EQ(listing("."), expected);
            EXPECT_EQ(snapshot(outsideDir()), neighbour);
        }
    }
}

TEST_F(StoreHostileTest, LockKeptByAnotherProgramFailsTheWriteAfterAWhile) {
    freshShop();
    // As `flock .tavora.lock sleep 600` would: another open of the file holds it.
    int keeper = ::open(".tavora.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(keeper, 0);
    ASSERT_EQ(::flock(keeper, LOCK_EX), 0);
    for (auto* action : {sell, saveNewBook}) {
        double seconds = 0;
        std::string answer = answerWithin(action, false, &seconds, 8000);
        EXPECT_TRUE(answer == "write failed" || answer == "Not saved: write failed") << answer;
        EXPECT_GE(seconds, 4.5);
        EXPECT_LT(seconds, 8.0);
    }
    // The lock comes back to whoever asks once it is given up.
    ::close(keeper);
    EXPECT_EQ(answerWithin(sell, false), "written");
    EXPECT_EQ(fileBytes("111"), kSold);
    EXPECT_EQ(fileBytes("index.txt"), "111 ");
}

// An import's group waits for either of its locks as long as a sale waits for
// the shop lock, then takes nothing and writes nothing: the import stops there.
TEST_F(StoreHostileTest, ImportWhoseLockIsKeptStopsAfterTheLocksWait) {
    for (const char* kept : {".tavora.lock", ".tavora-import.lock"}) {
        SCOPED_TRACE(kept);
        freshShop();
        int keeper = ::open(kept, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        ASSERT_GE(keeper, 0);
        ASSERT_EQ(::flock(keeper, LOCK_EX), 0);
        double seconds = 0;
        EXPECT_EQ(answerWithin(importNewBook, false, &seconds, 12000), "stopped");
        EXPECT_GE(seconds, 4.5);
        EXPECT_LT(seconds, 7.0) << "the wait is the lock's, not more";
        EXPECT_EQ(listing("."),
                  (std::map<std::string, std::string>{{"111", kBook}, {"index.txt", "111 "}}));
        ::close(keeper);
        EXPECT_EQ(answerWithin(importNewBook, false), "File saved!");
        EXPECT_EQ(fileBytes("222"), kTide);
    }
}

// A file put in the book's place after the locked read (by a hand, not a
// program of the shop) is never replaced by a record it did not hold.
TEST_F(StoreHostileTest, SaveReplacesOnlyTheFileItRead) {
    struct Case {
        const char* label;
        const char* isbn;
        std::function<void()> swap;
        std::string after;  // the book afterwards, kGoneEntry when missing
    };
    const Case cases[] = {
        {"another file renamed over the book", "111",
         [] {
             putFile("other", kTide);
             ::rename("other", "111");
         },
         kTide},
        {"the book deleted", "111", [] { ::unlink("111"); }, kGoneEntry},
        {"a book made where there was none", "222", [] { putFile("222", kTide); }, kTide},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        freshShop();
        std::string answer = answerWithin(
            [&] {
                return statusText(updateBookRecord(c.isbn, [&](BookRecord& record, bool exists) {
                    c.swap();
                    record = storetest::makeRecord("New", "1", "1", "A", "P");
                    return exists ? UpdateAction::write : UpdateAction::writeAndIndex;
                }));
            },
            false);
        EXPECT_EQ(answer, "write failed");
        EXPECT_EQ(storetest::exists(c.isbn) ? fileBytes(c.isbn) : kGoneEntry, c.after);
        EXPECT_FALSE(storetest::exists(std::string(".") + c.isbn + ".tmp"));
    }
}

// A sale rewrites the book file and a remove the index, each as a new file
// renamed over the old: the new one keeps the old one's mode and owner, so the
// shop's user can still write it after a run by root.
TEST_F(StoreHostileTest, SaleAndRemoveKeepTheRewrittenFilesModeAndOwner) {
    struct Case {
        mode_t mode;
        mode_t umask;
        bool ownedByNobody;  // set by root only
    };
    const Case cases[] = {
        {0664, 022, false}, {0664, 077, false}, {0600, 022, false},
        {0640, 002, false}, {0644, 022, true},  {0600, 022, true},
    };
    struct Rewrite {
        const char* file;
        std::string (*run)();
        std::string answer;
        std::string after;
    };
    const Rewrite rewrites[] = {
        {"111", sell, "written", kSold},
        {"index.txt", [] { return removeText(removeBook("222")); }, "removed", "111 "}};
    for (const Case& c : cases) {
        for (const Rewrite& r : rewrites) {
            SCOPED_TRACE(std::string(r.file) + ", mode " + std::to_string(c.mode) + ", umask " +
                         std::to_string(c.umask) + (c.ownedByNobody ? ", owned by nobody" : ""));
            if (c.ownedByNobody && ::geteuid() != 0) continue;
            freshShop();
            putFile("index.txt", "111 222 ");
            ASSERT_EQ(::chmod(r.file, c.mode), 0);
            if (c.ownedByNobody) {
                ASSERT_EQ(::chown(r.file, 65534, 65534), 0);
            }
            struct stat before;
            ASSERT_EQ(::stat(r.file, &before), 0);
            mode_t old = ::umask(c.umask);
            EXPECT_EQ(answerWithin(r.run, false), r.answer);
            ::umask(old);
            struct stat after;
            ASSERT_EQ(::stat(r.file, &after), 0);
            EXPECT_EQ(after.st_mode & 07777, c.mode);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_gid, before.st_gid);
            EXPECT_EQ(fileBytes(r.file), r.after);
        }
    }
    // A new book gets 0666 less the umask.
    freshShop();
    mode_t old = ::umask(027);
    EXPECT_EQ(answerWithin(saveNewBook, false), "File saved!");
    ::umask(old);
    struct stat made;
    ASSERT_EQ(::stat("222", &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0640u);
}

// Writes that stop part way: a file size limit stands in for a disk that fills
// up, for any user. The index append is cut back to what it was, and a new book
// whose own write fails stays listed, to be completed by the next save.
const std::string kGone = "<gone>";

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldSignal_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, oldSignal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldSignal_)(int) = nullptr;
};

TEST_F(StoreHostileTest, WritesCutShortLeaveNoHalfEntryAndNoUnlistedBook) {
    // The limit is per file: the book's line (30 bytes) fits under 42, and the
    // 40-byte index then takes only the first 2 bytes of "222 ".
    const std::string longIndex = "111" + std::string(37, ' ');
    struct Case {
        const char* label;
        std::string index;
        rlim_t limit;
        std::string indexAfter;
        std::string book;  // "222" afterwards, kGone when missing
    };
    const Case cases[] = {
        {"the append is cut short", longIndex, 42, longIndex, kGone},
        {"the append fits, the book does not", "111 ", 10, "111 222 ", kGone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        freshShop();
        putFile("index.txt", c.index);
        std::string answer = answerWithin(
            [&] {
                FileSizeLimit limit(c.limit);
                return saveNewBook();
            },
            false);
        EXPECT_EQ(answer, "Not saved: write failed");
        EXPECT_EQ(fileBytes("index.txt"), c.indexAfter);
        EXPECT_EQ(storetest::exists("222") ? fileBytes("222") : kGone, c.book);
        EXPECT_FALSE(storetest::exists(".222.tmp"));
        // The next save completes the book and lists it once.
        EXPECT_EQ(answerWithin(saveNewBook, false), "File saved!");
        EXPECT_EQ(fileBytes("index.txt"), c.index == "111 " ? "111 222 " : c.index + "222 ");
        EXPECT_EQ(fileBytes("222"), kTide);
    }
}

// A real full disk: a small tmpfs as the shop, which only root can mount.
TEST_F(StoreHostileTest, FullDiskFailsTheSaveAndTheNextSaveCompletesIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    const std::string disk = parent() + "/disk";
    ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
    if (::mount("tavora", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs could be mounted here: " << std::strerror(errno);
    ASSERT_EQ(::chdir(disk.c_str()), 0);
    putFile("111", kBook);
    // An index that ends 3 bytes short of a page: the append's first bytes fit.
    const std::string index = std::string(4093 - 4, ' ') + "111 ";
    putFile("index.txt", index);
    {
        std::ofstream filler("filler", std::ios::binary);
        const std::string page(4096, 'f');
        while (filler.write(page.data(), page.size()) && filler.flush()) {}
    }
    EXPECT_EQ(answerWithin(saveNewBook, false), "Not saved: write failed");
    EXPECT_EQ(fileBytes("index.txt"), index) << "a half entry is left";
    EXPECT_FALSE(storetest::exists("222"));
    EXPECT_FALSE(storetest::exists(".222.tmp"));
    EXPECT_EQ(answerWithin(sell, false), "write failed");
    EXPECT_EQ(fileBytes("111"), kBook);

    ASSERT_EQ(::unlink("filler"), 0);
    EXPECT_EQ(answerWithin(saveNewBook, false), "File saved!");
    EXPECT_EQ(fileBytes("index.txt"), index + "222 ");
    EXPECT_EQ(fileBytes("222"), kTide);
    ASSERT_EQ(::chdir(shop().c_str()), 0);
    EXPECT_EQ(::umount(disk.c_str()), 0);
}

}  // namespace

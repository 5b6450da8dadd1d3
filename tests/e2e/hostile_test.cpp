// The three programs in a shop directory turned against them: each answers within
// a few seconds with a true status, and nothing outside the shop is created or
// changed. Cases about permissions run the program as nobody (root writes through
// permission bits).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>

#include "programs_support.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kBook = "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n";
const std::string kSold = "Sea|Birds 12.50 9. Lin|Ho Bay|Press\n";
const std::string kName60(60, 'n');
const std::string kHugeToken(100 * 1024, 'h');  // longer than a book file is ever read

// Every entry of a directory by kind, with a regular file's bytes; nothing that
// could block is opened.
std::map<std::string, std::string> entries(const std::string& dir) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        struct stat st;
        if (::lstat(entry.path().c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            found[name] = "link:" + fs::read_symlink(entry.path()).string();
        } else if (S_ISFIFO(st.st_mode)) {
            found[name] = "fifo";
        } else if (S_ISDIR(st.st_mode)) {
            found[name] = "dir";
        } else if (name != ".tavora.lock") {  // taking the lock may create it
            std::ifstream in(entry.path(), std::ios::binary);
            found[name] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return found;
}

// A shop with a neighbour directory beside it that nothing may touch.
class HostileShop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::create_directory(neighbour_.file("outside")));
        neighbour_.put("outside/victim", "precious\n");
        outside_ = neighbour_.file("outside");
        before_ = entries(outside_);
    }
    void TearDown() override {
        ::chmod(shop_.path().c_str(), 0755);
        EXPECT_EQ(entries(outside_), before_) << "a file outside the shop was touched";
    }

    // Starts the program in the shop, as nobody when asked and the test runs as root.
    void start(const char* binary, bool asNobody = false) {
        if (asNobody && ::geteuid() == 0) {
            ASSERT_EQ(::chmod(shop_.path().c_str(), 0777), 0);
            app_ = std::make_unique<App>("/usr/bin/setpriv", shop_.path(),
                                         std::vector<std::string>{"--reuid=65534", "--regid=65534",
                                                                  "--clear-groups", binary});
        } else {
            app_ = std::make_unique<App>(binary, shop_.path());
        }
        ASSERT_TRUE(app_->waitForWindow()) << app_->errorOutput();
    }

    // Types the five fields of a new book into the update screen.
    void typeNewBook() {
        fill(*app_, update::name, "Tide");
        fill(*app_, update::price, "3.00");
        fill(*app_, update::quantity, "5");
        fill(*app_, update::author, "Ann Ong");
        fill(*app_, update::publisher, "Bay Press");
    }

    void link(const std::string& target, const std::string& name) {
        ASSERT_EQ(::symlink(target.c_str(), shop_.file(name).c_str()), 0) << name;
    }
    void fifo(const std::string& name) {
        ASSERT_EQ(::mkfifo(shop_.file(name).c_str(), 0666), 0) << name;
    }

    // Presses the button and waits up to `answer` for the program to draw again,
    // which it does once the action has returned; false, with the failure told,
    // when it doesn't (a program stuck in its action answers nothing more, so the
    // caller ends the test). *seconds gets how long the answer took.
    bool press(const PushButton& b, Snapshot* shown, std::chrono::seconds answer = 4s,
               double* seconds = nullptr) {
        app_->move(b.cx(), b.cy());
        if (!waitUntil([&] { return detail::looksHighlighted(*app_, b); })) {
            ADD_FAILURE() << "the program does not answer the pointer";
            return false;
        }
        app_->press();
        if (!waitUntil([&] { return detail::looksPressed(*app_, b); })) {
            ADD_FAILURE() << "the program does not answer the press";
            return false;
        }
        const auto start = Clock::now();
        app_->release();
        if (!waitUntil([&] { return detail::looksHighlighted(*app_, b); }, answer)) {
            ADD_FAILURE() << "no answer within " << answer.count() << " s";
            return false;
        }
        if (seconds) *seconds = std::chrono::duration<double>(Clock::now() - start).count();
        *shown = app_->snapshot();
        return true;
    }

    ShopDir neighbour_;
    ShopDir shop_;
    std::string outside_;
    std::map<std::string, std::string> before_;
    std::unique_ptr<App> app_;
};

// Item IDs whose files would hang the till, lead it out of the shop, or be cut
// short by a sale; each answers at once, and no record changes.
TEST_F(HostileShop, TillAnswersEveryHostileBookAtOnceWithATrueStatus) {
    struct Case {
        const char* itemId;
        const char* verified;  // the name list after Verify
        const char* total;     // the total list after Total
    };
    const Case cases[] = {
        {"zero", "Book not found", "Sale not recorded"},  // a link to /dev/zero
        {"fifo", "Book not found", "Sale not recorded"},
        {"dangling", "Book not found", "Sale not recorded"},  // a link to outside/book
        {"linked", "Book not found", "Sale not recorded"},    // a link to 111
        {"alias", "Book not found", "Sale not recorded"},     // a second hard link of 111
        {"huge", nullptr, "Book record not valid"},           // a first token past the read limit
        {"dune", "Dune", "Book record incomplete"},
        {"long", nullptr, "Book record not valid"},
        {"six", "Sea Birds", "Book record not valid"},
        {"222", "Sea Birds", "12.50"},  // its temporary name a FIFO
        {"111", "Sea Birds", "12.50"},  // its temporary name hard-linked to outside/victim
    };
    ReferenceTexts texts({"Book not found", "Sale not recorded", "Book record incomplete",
                          "Book record not valid", "Sea Birds", "Dune", "12.50"});
    shop_.put("111", kBook);
    shop_.put("222", kBook);
    fifo(".222.tmp");
    link("/dev/zero", "zero");
    fifo("fifo");
    link(outside_ + "/book", "dangling");
    link("111", "linked");
    ASSERT_EQ(::link(shop_.file("111").c_str(), shop_.file("alias").c_str()), 0);
    shop_.put("dune", "Dune\n");
    shop_.put("long", kName60 + " 12.50 10 Lin|Ho Bay|Press\n");
    shop_.put("six", "Sea|Birds 12.50 10 Lin|Ho Bay|Press extra\n");
    shop_.put("huge", kHugeToken + " 12.50 10 Lin|Ho Bay|Press\n");
    start(kTavora);
    auto before = entries(shop_.path());

    fill(*app_, sale::quantity, "1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.itemId);
        if (std::string(c.itemId) == "111") {
            // Only now: the hard link gives 111 a second name until the sale of alias is refused.
            ASSERT_EQ(::unlink(shop_.file("alias").c_str()), 0);
            ASSERT_EQ(::link((outside_ + "/victim").c_str(), shop_.file(".111.tmp").c_str()), 0);
            before.erase("alias");
        }
        fill(*app_, sale::itemId, c.itemId);
        Snapshot s;
        ASSERT_TRUE(press(sale::verify, &s));
        if (c.verified) {
            EXPECT_TRUE(texts.shows(s, sale::name, c.verified));
        }
        ASSERT_TRUE(press(sale::total, &s));
        EXPECT_TRUE(texts.shows(s, sale::amount, c.total));
    }
    before.erase(".222.tmp");
    before["222"] = kSold;
    before["111"] = kSold;
    auto after = entries(shop_.path());
    // The two sales made, and no refused one, are on record (time and till aside).
    std::string journal;
    std::istringstream lines(after[".tavora-journal"]);
    for (std::string line; std::getline(lines, line);) {
        const size_t time = line.find('\t');
        const size_t kind = line.find('\t', line.find('\t', time + 1) + 1);
        journal += line.substr(0, time) + line.substr(kind) + "\n";
    }
    EXPECT_EQ(journal,
              "1\tsale\t222\t1\t12.50\t12.50\t10\t9.\tSea|Birds\t\t1\t\n"
              "2\tsale\t111\t1\t12.50\t12.50\t10\t9.\tSea|Birds\t\t1\t\n");
    after.erase(".tavora-journal");
    EXPECT_EQ(after, before);
}

// A lock that another program keeps (as `flock .tavora.lock sleep 600` would)
// fails the sale after a few seconds; the till goes on working.
TEST_F(HostileShop, TillWhoseLockIsKeptSaysSaleNotRecordedAndGoesOnWorking) {
    ReferenceTexts texts({"Sale not recorded", "12.50"});
    shop_.put("111", kBook);
    int keeper = ::open(shop_.file(".tavora.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(keeper, 0);
    ASSERT_EQ(::flock(keeper, LOCK_EX), 0);
    start(kTavora);
    fill(*app_, sale::itemId, "111");
    fill(*app_, sale::quantity, "1");
    double seconds = 0;
    Snapshot s;
    ASSERT_TRUE(press(sale::total, &s, 10s, &seconds));
    EXPECT_TRUE(texts.shows(s, sale::amount, "Sale not recorded"));
    EXPECT_GE(seconds, 4.0);
    EXPECT_LT(seconds, 9.0);
    EXPECT_EQ(shop_.read("111"), kBook);

    ::close(keeper);
    ASSERT_TRUE(press(sale::total, &s));
    EXPECT_TRUE(texts.shows(s, sale::amount, "12.50"));
    EXPECT_EQ(shop_.read("111"), kSold);
}

// The walk passes over what it can't read as a book, a second hard link of a
// file elsewhere included; an index that is a FIFO or a link reads as an index
// that can't be opened.
TEST_F(HostileShop, SearchPassesOverBooksAndIndexesThatAreNoRegularFiles) {
    ReferenceTexts texts({"No book found", "111"});
    shop_.put("111", kBook);
    // A second name of a book-like file outside the shop, listed before 111.
    neighbour_.put("outside/copy", kBook);
    before_ = entries(outside_);
    ASSERT_EQ(::link((outside_ + "/copy").c_str(), shop_.file("hard").c_str()), 0);
    shop_.put("index.txt", "zero fifo dangling hard 111 ");
    link("/dev/zero", "zero");
    fifo("fifo");
    link(outside_ + "/book", "dangling");
    start(kTavoraSearch);
    fill(*app_, search::name, "Sea Birds");
    Snapshot s;
    ASSERT_TRUE(press(search::byName, &s));
    EXPECT_TRUE(texts.shows(s, search::isbnList, "111"));

    for (const char* index : {"fifo", "zero"}) {
        SCOPED_TRACE(std::string("index.txt is ") + index);
        ASSERT_EQ(::unlink(shop_.file("index.txt").c_str()), 0);
        if (std::string(index) == "fifo") {
            fifo("index.txt");
        } else {
            link("/dev/zero", "index.txt");
        }
        ASSERT_TRUE(press(search::byName, &s));
        EXPECT_TRUE(texts.shows(s, search::nameList, "No book found"));
    }
}

// Records the save would cut short, names the shop keeps for itself, and an index
// that can't be written (as nobody): each refused with nothing written.
TEST_F(HostileShop, UpdateRefusesWhatItCannotSaveWholeAndWritesNothing) {
    ReferenceTexts texts(
        {"Not saved: book record not valid", "Not saved: invalid ISBN", "Not saved: write failed"});
    shop_.put("index.txt", "long six huge ");
    shop_.put("long", kName60 + " 12.50 10 Lin|Ho Bay|Press\n");
    shop_.put("six", "Sea|Birds 12.50 10 Lin|Ho Bay|Press extra\n");
    shop_.put("huge", kHugeToken + " 12.50 10 Lin|Ho Bay|Press\n");
    ASSERT_EQ(::chmod(shop_.file("index.txt").c_str(), 0444), 0);
    start(kTavoraUpdate, true);
    auto before = entries(shop_.path());
    struct Case {
        const char* isbn;
        const char* status;
    };
    const Case cases[] = {
        {"long", "Not saved: book record not valid"}, {"six", "Not saved: book record not valid"},
        {"huge", "Not saved: book record not valid"}, {"INDEX.TXT", "Not saved: invalid ISBN"},
        {"Index.Txt", "Not saved: invalid ISBN"},     {".TAVORA.LOCK", "Not saved: invalid ISBN"},
        {"222", "Not saved: write failed"},  // a new book, and the index is read-only
    };
    typeNewBook();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.isbn);
        fill(*app_, update::isbn, c.isbn);
        Snapshot s;
        ASSERT_TRUE(press(update::save, &s));
        EXPECT_TRUE(texts.shows(s, update::status, c.status));
    }
    EXPECT_EQ(entries(shop_.path()), before);
}

// An index that is a FIFO, a link (to a device, or to nothing, elsewhere) or a
// second hard link of a file elsewhere: a new book is neither listed nor written,
// and the screen says so at once.
TEST_F(HostileShop, UpdateWithAnIndexThatIsNoRegularFileSavesNothing) {
    ReferenceTexts texts({"Not saved: write failed", "File saved!"});
    shop_.put("111", kBook);
    start(kTavoraUpdate);
    typeNewBook();
    fill(*app_, update::isbn, "222");
    for (const char* index : {"fifo", "/dev/zero", "outside/index", "outside/victim"}) {
        SCOPED_TRACE(std::string("index.txt is ") + index);
        ::unlink(shop_.file("index.txt").c_str());
        if (std::string(index) == "fifo") {
            fifo("index.txt");
        } else if (std::string(index) == "/dev/zero") {
            link("/dev/zero", "index.txt");
        } else if (std::string(index) == "outside/index") {
            link(outside_ + "/index", "index.txt");
        } else {  // a second hard link of a file elsewhere, which no append may reach
            ASSERT_EQ(::link((outside_ + "/victim").c_str(), shop_.file("index.txt").c_str()), 0);
        }
        auto before = entries(shop_.path());
        Snapshot s;
        ASSERT_TRUE(press(update::save, &s));
        EXPECT_TRUE(texts.shows(s, update::status, "Not saved: write failed"));
        EXPECT_EQ(entries(shop_.path()), before);
    }
    ASSERT_EQ(::unlink(shop_.file("index.txt").c_str()), 0);
    Snapshot s;
    ASSERT_TRUE(press(update::save, &s));
    EXPECT_TRUE(texts.shows(s, update::status, "File saved!"));
    EXPECT_EQ(shop_.read("index.txt"), "222 ");
    EXPECT_EQ(shop_.read("222"), "Tide 3.00 5 Ann|Ong Bay|Press\n");

    // A stock typed "-0" is a zero, and is stored as one.
    fill(*app_, update::isbn, "333");
    fill(*app_, update::quantity, "-0");
    ASSERT_TRUE(press(update::save, &s));
    EXPECT_TRUE(texts.shows(s, update::status, "File saved!"));
    EXPECT_EQ(shop_.read("333"), "Tide 3.00 0 Ann|Ong Bay|Press\n");
}

// A shop directory that can't be read (so it can't be synced after the rename):
// the book is written, and the screens say so.
TEST_F(HostileShop, WriteIsReportedDoneWhenOnlyTheDirectorySyncFails) {
    ReferenceTexts texts({"12.50", "File saved!"});
    shop_.put("111", kBook);
    shop_.put("index.txt", "111 ");
    ASSERT_EQ(::chmod(shop_.file("111").c_str(), 0666), 0);
    ASSERT_EQ(::chmod(shop_.file("index.txt").c_str(), 0666), 0);
    start(kTavora, true);
    fill(*app_, sale::itemId, "111");
    fill(*app_, sale::quantity, "1");
    ASSERT_EQ(::chmod(shop_.path().c_str(), 0333), 0);
    Snapshot s;
    ASSERT_TRUE(press(sale::total, &s));
    EXPECT_TRUE(texts.shows(s, sale::amount, "12.50"));
    app_.reset();

    ASSERT_EQ(::chmod(shop_.path().c_str(), 0777), 0);
    start(kTavoraUpdate, true);
    fill(*app_, update::isbn, "222");
    typeNewBook();
    ASSERT_EQ(::chmod(shop_.path().c_str(), 0333), 0);
    ASSERT_TRUE(press(update::save, &s));
    EXPECT_TRUE(texts.shows(s, update::status, "File saved!"));
    ASSERT_EQ(::chmod(shop_.path().c_str(), 0755), 0);
    EXPECT_EQ(shop_.read("111"), kSold);
    EXPECT_EQ(shop_.read("222"), "Tide 3.00 5 Ann|Ong Bay|Press\n");
    EXPECT_EQ(shop_.read("index.txt"), "111 222 ");
}

// A remove run by root rewrites an index that belongs to the shop's user: the
// new index keeps its owner and mode, so the update screen, run as that user,
// still lists new books.
TEST_F(HostileShop, UpdateAsTheShopsUserStillSavesAfterARemoveByRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to remove as root and save as nobody";
    ReferenceTexts texts({"File saved!"});
    shop_.put("111", kBook);
    shop_.put("999", kBook);
    shop_.put("index.txt", "111 999 ");
    for (const char* name : {"111", "index.txt"}) {
        ASSERT_EQ(::chown(shop_.file(name).c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(shop_.file(name).c_str(), 0600), 0);
    }
    pid_t tool = ::fork();
    ASSERT_GE(tool, 0);
    if (tool == 0) {
        ::execl(TAVORA_SHOP_PROGRAM, TAVORA_SHOP_PROGRAM, "remove", "-C", shop_.path().c_str(),
                "999", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(tool, &status, 0), tool);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    struct stat index;
    ASSERT_EQ(::stat(shop_.file("index.txt").c_str(), &index), 0);
    EXPECT_EQ(index.st_uid, 65534u);
    EXPECT_EQ(index.st_mode & 07777, 0600u);

    start(kTavoraUpdate, true);
    fill(*app_, update::isbn, "222");
    typeNewBook();
    Snapshot s;
    ASSERT_TRUE(press(update::save, &s));
    EXPECT_TRUE(texts.shows(s, update::status, "File saved!"));
    EXPECT_EQ(shop_.read("index.txt"), "111 222 ");
}

}  // namespace

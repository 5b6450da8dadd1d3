// The shop's lock files removed or replaced while tills sell and imports run: the
// lock stays one lock, so every sale shown is on record and in the stock, and no
// line or book is torn.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "child_wait.h"
#include "store_support.h"

namespace {

using storetest::fileBytes;
using storetest::makeRecord;

class LockReplacementTest : public storetest::ShopTest {};

// What is done to a lock file, again and again, while the shop works.
struct Replacement {
    const char* what;
    void (*replace)(const char* name);
};

void removeIt(const char* name) { ::unlink(name); }

void renameOver(const char* name) {
    const std::string fresh = std::string(name) + ".new";
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) ::close(fd);
    ::rename(fresh.c_str(), name);
}

void removeAndMakeAgain(const char* name) {
    ::unlink(name);
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) ::close(fd);
}

const Replacement kReplacements[] = {
    {"removed", removeIt},
    {"renamed over", renameOver},
    {"removed and made again", removeAndMakeAgain},
};

// Forks a child that runs body and exits with its result (0 to 255).
pid_t runChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    return pid;
}

int exitCode(pid_t pid) {
    const int status = childwait::waitBounded(pid);
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr int kSellers = 3;
constexpr int kSales = 40;
constexpr int kStock = 1000;

// One sale of one copy, as the till makes it: true when it was written.
bool sellOne() {
    ChangeNote note;
    note.kind = JournalKind::sale;
    note.quantity = 1;
    note.cents = 1250;
    return updateBookRecord(
               "111",
               [](BookRecord& record, bool exists) {
                   if (!exists) return UpdateAction::keep;
                   std::snprintf(record.quantity, kFieldSize, "%d", std::atoi(record.quantity) - 1);
                   return UpdateAction::write;
               },
               &note) == UpdateStatus::written;
}

// Imports the same ISBNs under one name again and again, in groups.
int importAs(const char* name) {
    std::vector<TypedBook> books;
    for (int i = 0; i < 8; ++i)
        books.push_back({std::to_string(200 + i), {name, "3.00", "5", "Ann", "Kite"}});
    std::vector<SaveResult> results(books.size());
    for (int round = 0; round < 3; ++round)
        for (size_t done = 0; done < books.size();) {
            const size_t taken = saveTypedBooks(books.data() + done, books.size() - done, true,
                                                10000, results.data() + done);
            done += taken == 0 ? 1 : taken;
        }
    return 0;
}

TEST_F(LockReplacementTest, EachLockFileReplacedKeepsSalesRecordAndStockInAgreement) {
    for (const char* lockName : {".tavora.lock", ".tavora-import.lock"}) {
        for (const Replacement& r : kReplacements) {
            SCOPED_TRACE(std::string(lockName) + " " + r.what);
            ::unlink(kJournalName);
            ASSERT_TRUE(writeBookRecord(
                "111", makeRecord("Sea|Birds", "12.50", std::to_string(kStock).c_str(), "Lin|Ho",
                                  "Bay|Press")));
            ::unlink(kJournalName);  // the journal holds only what this case does

            std::atomic<bool> working{true};
            std::thread replacer([&] {
                while (working) {
                    r.replace(lockName);
                    std::this_thread::sleep_for(std::chrono::microseconds(500));
                }
            });
            std::vector<pid_t> sellers;
            for (int s = 0; s < kSellers; ++s)
                sellers.push_back(runChild([] {
                    int sold = 0;
                    for (int i = 0; i < kSales; ++i) sold += sellOne() ? 1 : 0;
                    return sold;
                }));
            const pid_t first = runChild([] { return importAs("First"); });
            const pid_t second = runChild([] { return importAs("Second"); });
            int shown = 0;
            for (pid_t seller : sellers) {
                const int sold = exitCode(seller);
                ASSERT_GE(sold, 0);
                shown += sold;
            }
            EXPECT_EQ(exitCode(first), 0);
            EXPECT_EQ(exitCode(second), 0);
            working = false;
            replacer.join();

            // Every line reads whole, once; the sales on record are the sales
            // shown, and each one starts from the stock the one before left.
            int sales = 0;
            int torn = 0;
            std::set<long long> numbers;
            std::string stock = std::to_string(kStock);
            bool chained = true;
            std::map<std::string, std::string> lastName;
            readJournal(
                [&](const JournalLine& line) {
                    EXPECT_TRUE(numbers.insert(line.seq).second) << "line " << line.seq;
                    if (line.kind == JournalKind::sale) {
                        ++sales;
                        chained = chained && line.before == stock;
                        stock = std::string(line.after);
                    } else {
                        lastName[std::string(line.isbn)] = std::string(line.name);
                    }
                },
                [&](long long, const char*) { ++torn; });
            EXPECT_EQ(torn, 0);
            EXPECT_EQ(sales, shown);
            EXPECT_TRUE(chained);
            EXPECT_EQ(fileBytes("111"),
                      "Sea|Birds 12.50 " + std::to_string(kStock - shown) + " Lin|Ho Bay|Press\n");
            // Each imported book holds one import's whole record, the one its last
            // line names.
            for (int i = 0; i < 8; ++i) {
                const std::string isbn = std::to_string(200 + i);
                const std::string bytes = fileBytes(isbn);
                EXPECT_TRUE(bytes == "First 3.00 5 Ann Kite\n" ||
                            bytes == "Second 3.00 5 Ann Kite\n")
                    << isbn << ": " << bytes;
                EXPECT_EQ(bytes.substr(0, bytes.find(' ')), lastName[isbn]) << isbn;
            }
        }
    }
}

}  // namespace

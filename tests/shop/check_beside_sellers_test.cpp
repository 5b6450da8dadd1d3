// check while tills sell: processes that sell through the store, as the till does,
// beside checks run one after another; no check names a sale in progress.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "bookstore.h"
#include "tool_support.h"

namespace {

using namespace tooltest;

// One copy of the book sold as the till sells it: the stock down by one and the
// sale's line on record, under the shop lock.
bool sellOne(const char* isbn) {
    ChangeNote note;
    note.kind = JournalKind::sale;
    note.quantity = 1;
    const auto status = updateBookRecord(
        isbn,
        [&](BookRecord& record, const StoredBook& stored) {
            if (!stored.exists || saleAmountCents(record.price, 1, &note.cents) != AmountStatus::ok)
                return UpdateAction::keep;
            std::snprintf(record.quantity, kFieldSize, "%d", std::atoi(record.quantity) - 1);
            return UpdateAction::write;
        },
        &note);
    return status == UpdateStatus::written;
}

class CheckBesideSellers : public ToolTest {};

TEST_F(CheckBesideSellers, EveryCheckIsClean) {
    constexpr int kSellers = 3, kChecks = 100;
    const char* const isbns[kSellers] = {"111", "222", "333"};
    std::string index;
    for (const char* isbn : isbns) {
        put(isbn, "Sea|Birds 12.50 1000000 Lin|Ho Bay|Press\n");
        index += std::string(isbn) + " ";
    }
    put("index.txt", index);
    // Each seller sells until the pipe closes; the first two sell the same book.
    int stop[2];
    ASSERT_EQ(::pipe(stop), 0);
    std::vector<pid_t> sellers;
    for (int s = 0; s < kSellers; ++s) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(stop[1]);
            if (::chdir(shop_.c_str()) != 0) ::_exit(2);
            long sold = 0;
            for (;;) {
                pollfd p{stop[0], POLLIN, 0};
                if (::poll(&p, 1, 0) != 0) break;
                if (!sellOne(isbns[s == 1 ? 0 : s])) ::_exit(1);
                ++sold;
                // A till far faster than any cashier, yet one that lets go of the
                // lock between sales as a person between customers does.
                ::usleep(2000);
            }
            ::_exit(sold > 0 ? 0 : 3);
        }
        sellers.push_back(pid);
    }
    ::close(stop[0]);
    int clean = 0;
    std::string firstUnclean;
    for (int c = 0; c < kChecks; ++c) {
        const Result r = run({"check"});
        if (r.status == 0)
            ++clean;
        else if (firstUnclean.empty())
            firstUnclean = r.err;
    }
    ::close(stop[1]);
    for (pid_t pid : sellers) EXPECT_EQ(waitFor(pid), 0) << "a seller failed";
    EXPECT_EQ(clean, kChecks) << firstUnclean;
    // Every copy sold is on record, and the last check finds the shop clean.
    const Result last = run({"check"});
    EXPECT_EQ(last.status, 0) << last.err;
}

}  // namespace

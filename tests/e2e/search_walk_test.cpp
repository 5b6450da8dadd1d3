// tavora_search over a big shop on a slow disk: 20,000 listed books, with every
// open of a book held up 200 us by a preloaded shim, as on a network disk. The
// walk shows the first match, and makes the missing books listed before it and
// none listed after it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "programs_support.h"

namespace {

using namespace e2e;

constexpr int kBooks = 20000;
constexpr int kMatch = 12000;       // the first book by the author
constexpr int kLaterMatch = 15000;  // another one, later in the index

std::string isbnOf(int book) {
    char isbn[16];
    std::snprintf(isbn, sizeof isbn, "B%05d", book);
    return isbn;
}

bool missing(int book) { return book % 1000 == 500; }

class SearchWalkOnSlowDisk : public ::testing::Test {
protected:
    void SetUp() override {
        std::string index;
        for (int book = 0; book < kBooks; ++book) {
            index += isbnOf(book) + " ";
            if (missing(book)) continue;
            bool match = book == kMatch || book == kLaterMatch;
            shop_.put(isbnOf(book), "Book|" + std::to_string(book) + " 1.00 1 " +
                                        (match ? "Lin|Ho" : "Ann|Ong") + " Bay|Press\n");
        }
        shop_.put("index.txt", index);

        // The shim goes to the program alone, after whatever the run already
        // preloads into the programs (a sanitized run's runtime comes first), never
        // into the X server; a sanitized build would otherwise also refuse a
        // library loaded ahead of its runtime.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string asanBefore = asan == nullptr ? "" : asan;
        const char* preload = std::getenv("E2E_PROGRAM_PRELOAD");
        const std::string preloadBefore = preload == nullptr ? "" : preload;
        ::setenv("ASAN_OPTIONS", (asanBefore + ":verify_asan_link_order=0").c_str(), 1);
        ::setenv(
            "E2E_PROGRAM_PRELOAD",
            (preloadBefore.empty() ? OPEN_WAIT_SHIM : preloadBefore + ":" + OPEN_WAIT_SHIM).c_str(),
            1);
        app_ = std::make_unique<App>(kTavoraSearch, shop_.path());
        if (preload == nullptr)
            ::unsetenv("E2E_PROGRAM_PRELOAD");
        else
            ::setenv("E2E_PROGRAM_PRELOAD", preloadBefore.c_str(), 1);
        if (asan == nullptr)
            ::unsetenv("ASAN_OPTIONS");
        else
            ::setenv("ASAN_OPTIONS", asanBefore.c_str(), 1);
        ASSERT_TRUE(app_->waitForWindow()) << app_->errorOutput();
    }

    Snapshot search(const TextBox& box, const PushButton& button, const std::string& text) {
        fill(*app_, box, text);
        EXPECT_TRUE(pressButton(*app_, button));
        return app_->snapshot();
    }

    ShopDir shop_;
    std::unique_ptr<App> app_;
};

TEST_F(SearchWalkOnSlowDisk, ShowsTheFirstMatchAndMakesTheMissingBooksBeforeItOnly) {
    Snapshot expected = search(search::isbn, search::byIsbn, isbnOf(kMatch));
    search(search::isbn, search::byIsbn, isbnOf(kLaterMatch));  // another book first
    Snapshot s = search(search::author, search::byAuthor, "Lin Ho");
    for (const TextList& l : search::results)
        EXPECT_TRUE(sameList(s, expected, l)) << "list at y " << l.ymin;

    for (int book = 500; book < kBooks; book += 1000) {
        if (book < kMatch) {
            EXPECT_TRUE(shop_.exists(isbnOf(book))) << book;
            EXPECT_EQ(shop_.read(isbnOf(book)), "") << book;
        } else {
            EXPECT_FALSE(shop_.exists(isbnOf(book))) << book;
        }
    }
}

}  // namespace

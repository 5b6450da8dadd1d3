// The table of changes a search catalog must see through: each change, made by
// the store or by another program to a shop whose catalog is current, after which
// every search through the catalog must give the walk's answer. Shared by the
// local disk's unit test and the shared-disk checks (changed through one mount,
// searched through the other).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bookstore.h"
#include "catalog.h"

namespace catalogcases {

inline void put(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_EQ(::close(fd), 0);
}

// Another program's edit that keeps the file: written over from its start, not
// truncated, as dd's notrunc does.
inline void overwrite(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    ASSERT_EQ(::close(fd), 0);
}

// Runs the change with the shop directory as the current one, as a program of
// the suite started there would.
inline void inShop(const std::string& dir, const std::function<void()>& change) {
    char home[PATH_MAX];
    ASSERT_NE(::getcwd(home, sizeof home), nullptr);
    ASSERT_EQ(::chdir(dir.c_str()), 0) << dir;
    change();
    ASSERT_EQ(::chdir(home), 0);
}

// Three books of one name, two publishers and an unlisted fourth.
inline void stockShop(const std::string& dir) {
    put(dir + "/index.txt", "111 222 333 444 ");
    put(dir + "/111", "Sea|Birds 12.50 10 Lin|Ho Bay|Press\n");
    put(dir + "/222", "Tide 5 3 Ann|Ong Bay|Press\n");
    put(dir + "/333", "Sea|Birds 9 1 Kim Kite|Books\n");
    put(dir + "/444", "Deep 7 2 Kim Bay|Press\n");
    put(dir + "/555", "Unlisted 1 1 Nobody Nowhere\n");
}

struct Change {
    const char* what;
    std::function<void(const std::string& dir)> make;  // dir: the shop, absolute
};

inline void saveTyped(const char* isbn, const char* name, const char* author) {
    const char* typed[kTypedBookFields] = {name, "", "", author, ""};
    ASSERT_EQ(saveTypedBook(isbn, typed), SaveStatus::saved) << isbn;
}

inline std::vector<Change> changes() {
    auto suite = [](const std::function<void()>& change) {
        return [change](const std::string& dir) { inShop(dir, change); };
    };
    return {
        {"a sale", suite([] {
             ASSERT_EQ(updateBookRecord("111",
                                        [](BookRecord& r, const StoredBook&) {
                                            std::snprintf(r.quantity, kFieldSize, "9.");
                                            return UpdateAction::write;
                                        }),
                       UpdateStatus::written);
         })},
        {"a save that renames a book", suite([] { saveTyped("222", "Sea Birds", ""); })},
        {"a save of a new book", suite([] {
             const char* typed[kTypedBookFields] = {"Deep", "1", "1", "Ann Ong", "New"};
             ASSERT_EQ(saveTypedBook("666", typed), SaveStatus::saved);
         })},
        {"an import", suite([] {
             TypedBook books[2] = {{"444", {"", "", "", "Ann Ong", ""}},
                                   {"777", {"Tide", "2", "2", "Kim", "Kite Books"}}};
             SaveResult results[2];
             ASSERT_EQ(saveTypedBooks(books, 2, true, 60000, results), 2u);
         })},
        {"a remove", suite([] { ASSERT_EQ(removeBook("111"), RemoveStatus::removed); })},
        {"a book rewritten in place, same size",
         [](const std::string& dir) {
             overwrite(dir + "/111", "Sea|Bards 12.50 10 Lin|Ho Bay|Press\n");
         }},
        {"a book rewritten in place, same size, its times set back",
         [](const std::string& dir) {
             struct stat before;
             ASSERT_EQ(::stat((dir + "/333").c_str(), &before), 0);
             overwrite(dir + "/333", "Sea|Birds 9 1 Kim Kite|Bolts\n");
             const struct timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, (dir + "/333").c_str(), times, 0), 0);
         }},
        {"a book written over with a longer line",
         [](const std::string& dir) { put(dir + "/444", "Sea|Birds 7 2 Kim|Lee Bay|Press\n"); }},
        {"a book renamed over",
         [](const std::string& dir) {
             put(dir + "/.new", "Sea|Birds 5 3 Ann|Ong Kite|Books\n");
             ASSERT_EQ(::rename((dir + "/.new").c_str(), (dir + "/222").c_str()), 0);
         }},
        {"a book deleted",
         [](const std::string& dir) { ASSERT_EQ(::unlink((dir + "/111").c_str()), 0); }},
        {"a book created unlisted",
         [](const std::string& dir) { put(dir + "/888", "Sea|Birds 1 1 Kim Bay|Press\n"); }},
        {"the index edited by hand: a new first entry, an order changed, one left out",
         [](const std::string& dir) {
             put(dir + "/888", "Tide 1 1 Kim Kite|Books\n");
             put(dir + "/index.txt", "888 333\n444 222 ");
         }},
        {"the index edited by hand: a missing book and a name that is no book",
         [](const std::string& dir) { put(dir + "/index.txt", "999 ../111 222 333 111 "); }},
        {"a book made a symbolic link",
         [](const std::string& dir) {
             ASSERT_EQ(::unlink((dir + "/111").c_str()), 0);
             ASSERT_EQ(::symlink("333", (dir + "/111").c_str()), 0);
         }},
        {"a book given a second name",
         [](const std::string& dir) {
             ASSERT_EQ(::link((dir + "/111").c_str(), (dir + "/.other").c_str()), 0);
         }},
        {"a book made a directory",
         [](const std::string& dir) {
             ASSERT_EQ(::unlink((dir + "/111").c_str()), 0);
             ASSERT_EQ(::mkdir((dir + "/111").c_str(), 0755), 0);
         }},
        {"the catalog deleted",
         [](const std::string& dir) {
             ASSERT_EQ(::unlink((dir + "/" + kCatalogName).c_str()), 0);
         }},
        {"the catalog cut short",
         [](const std::string& dir) {
             struct stat st;
             const std::string path = dir + "/" + kCatalogName;
             ASSERT_EQ(::stat(path.c_str(), &st), 0);
             ASSERT_EQ(::truncate(path.c_str(), st.st_size / 2), 0);
         }},
        {"the catalog replaced by garbage",
         [](const std::string& dir) {
             put(dir + "/" + kCatalogName, std::string("tavora-catalog 1\n\x01\x02\tzz\n"));
         }},
        {"the catalog replaced by a symbolic link",
         [](const std::string& dir) {
             const std::string path = dir + "/" + kCatalogName;
             ASSERT_EQ(::rename(path.c_str(), (dir + "/.kept").c_str()), 0);
             ASSERT_EQ(::symlink(".kept", path.c_str()), 0);
             // What the link leads to no longer holds: the books it vouches for changed.
             put(dir + "/111", "Tide 12.50 10 Lin|Ho Bay|Press\n");
         }},
        {"the catalog replaced by a FIFO",
         [](const std::string& dir) {
             const std::string path = dir + "/" + kCatalogName;
             ASSERT_EQ(::unlink(path.c_str()), 0);
             ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
         }},
        {"the catalog replaced by a directory",
         [](const std::string& dir) {
             const std::string path = dir + "/" + kCatalogName;
             ASSERT_EQ(::unlink(path.c_str()), 0);
             ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
         }},
        {"the catalog written by an older form",
         [](const std::string& dir) {
             put(dir + "/" + kCatalogName, "tavora-catalog 0\n111 Tide\nend 1 0\n");
         }},
        {"the catalog written by a newer form",
         [](const std::string& dir) {
             put(dir + "/" + kCatalogName,
                 "tavora-catalog 2\n111\t1\t1\t1\t1\tTide\tKim\tBay|Press\tw\t?\nend 1 0\n");
         }},
    };
}

struct Query {
    BookField field;
    const char* key;
};
inline const std::vector<Query>& queries() {
    static const std::vector<Query> all = {
        {BookField::name, "Sea|Birds"},
        {BookField::name, "Sea|Bards"},
        {BookField::name, "Tide"},
        {BookField::name, "Deep"},
        {BookField::name, "Unlisted"},
        {BookField::author, "Kim"},
        {BookField::author, "Ann|Ong"},
        {BookField::author, "Kim|Lee"},
        {BookField::publisher, "Bay|Press"},
        {BookField::publisher, "Kite|Books"},
        {BookField::publisher, "Kite|Bolts"},
        {BookField::publisher, "New"},
    };
    return all;
}

// A search's answer as one text: the ISBN and the five fields, or "none".
inline std::string answer(bool found, const char* isbn, const BookRecord& r) {
    if (!found) return "none";
    return std::string(isbn) + ": " + r.name + " " + r.price + " " + r.quantity + " " + r.author +
           " " + r.publisher;
}

// Every query through the catalog and by the walk, in the current directory,
// twice (the second after whatever the first wrote of the catalog): the answers
// must be equal. Where the disk may lag (a shared disk's client can still show a
// book's old bytes for a moment after another machine changed it), the walk is
// asked just before the catalog too, and the catalog, reading the same disk, must
// give what the walk gave on one side of it or the other.
inline void expectWalksAnswers(const std::string& what, bool diskMayLag = false) {
    for (int round = 1; round <= 2; ++round) {
        for (const Query& q : queries()) {
            char isbn[kFieldSize] = "";
            BookRecord record{};
            std::string before;
            if (diskMayLag)
                before = answer(findBookByField(q.field, q.key, isbn, &record), isbn, record);
            const bool found = findBookInCatalog(q.field, q.key, isbn, &record);
            const std::string catalog = answer(found, isbn, record);
            const bool walkFound = findBookByField(q.field, q.key, isbn, &record);
            if (diskMayLag && catalog == before) continue;
            EXPECT_EQ(catalog, answer(walkFound, isbn, record))
                << what << ", search " << round << " for " << q.key;
        }
    }
}

// The margin the tables run with, and the wait that makes a fresh shop's books
// old enough to be entered.
constexpr std::chrono::milliseconds kTestMargin{100};
inline void waitPastMargin() { std::this_thread::sleep_for(kTestMargin + kTestMargin / 2); }

}  // namespace catalogcases

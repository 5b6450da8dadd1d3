// Test support for the book record files: a fresh shop directory per test, small
// helpers to put bytes in files and take snapshots of directories, and a change
// made in another process while the test holds the shop lock.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bookstore.h"
#include "shop_support.h"

namespace storetest {

inline void putFile(const std::string& path, const std::string& bytes) {
    ASSERT_TRUE(shopsupport::putBytes(path, bytes)) << path;
}

// The file's bytes, or "<none>" when it can't be read as a file.
using shopsupport::fileBytes;

inline bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Every entry of a directory, hidden ones included, with its kind and, for a
// file, its bytes: two equal snapshots mean nothing was created or written.
inline std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (entry.is_symlink())
            entries[name] = "symlink";
        else if (entry.is_directory())
            entries[name] = "dir";
        else
            entries[name] = "file:" + fileBytes(entry.path().string());
    }
    return entries;
}

inline BookRecord makeRecord(const char* name, const char* price, const char* quantity,
                             const char* author, const char* publisher) {
    BookRecord record;
    std::memset(&record, 0, sizeof record);
    std::snprintf(record.name, kFieldSize, "%s", name);
    std::snprintf(record.price, kFieldSize, "%s", price);
    std::snprintf(record.quantity, kFieldSize, "%s", quantity);
    std::snprintf(record.author, kFieldSize, "%s", author);
    std::snprintf(record.publisher, kFieldSize, "%s", publisher);
    return record;
}

inline std::string fieldsOf(const BookRecord& r) {
    return std::string(r.name) + "/" + r.price + "/" + r.quantity + "/" + r.author + "/" +
           r.publisher;
}

// Each test runs in its own empty shop directory, "shop" inside a fresh
// temporary directory (its parent, for names that try to climb out), and
// goes back to the directory it came from afterwards.
class ShopTest : public ::testing::Test {
protected:
    void SetUp() override {
        char cwd[PATH_MAX];
        ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        home_ = cwd;
        std::string pattern = (std::filesystem::temp_directory_path() / "tavora_store.XXXXXX");
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        parent_ = pattern;
        shop_ = parent_ + "/shop";
        ASSERT_EQ(::mkdir(shop_.c_str(), 0755), 0);
        ASSERT_EQ(::chdir(shop_.c_str()), 0);
    }

    void TearDown() override {
        ASSERT_EQ(::chdir(home_.c_str()), 0);
        // Tests may leave directories read-only; open them up to remove them.
        std::error_code ignored;
        for (auto it = std::filesystem::recursive_directory_iterator(parent_, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
            if (it->is_directory(ignored) && !it->is_symlink(ignored))
                ::chmod(it->path().c_str(), 0755);
        ::chmod(parent_.c_str(), 0755);
        ::chmod(shop_.c_str(), 0755);
        std::filesystem::remove_all(parent_, ignored);
    }

    const std::string& parent() const { return parent_; }
    const std::string& shop() const { return shop_; }

private:
    std::string home_;
    std::string parent_;
    std::string shop_;
};

// Whether process pid has the shop's lock file open: a change does once it has
// read what it reads before the lock and goes for the lock.
inline bool opensTheLock(pid_t pid) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ignored;
    for (const auto& fd : std::filesystem::directory_iterator(fds, ignored)) {
        const std::string target = std::filesystem::read_symlink(fd.path(), ignored).string();
        if (target.size() >= 13 && target.compare(target.size() - 13, 13, "/.tavora.lock") == 0)
            return true;
    }
    return false;
}

// A change made in another process (action, which says how it went), which finds
// the shop lock held by this one: once it goes for the lock, having read what it
// reads before it, meanwhile() changes the shop and the lock is let go. What the
// action said.
inline std::string answerWhileLocked(const std::function<std::string()>& action,
                                     const std::function<void()>& meanwhile) {
    int go[2], answer[2];
    if (::pipe(go) != 0 || ::pipe(answer) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        char start;
        if (::read(go[0], &start, 1) != 1) ::_exit(1);
        const std::string said = action();
        const bool sent =
            ::write(answer[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(go[0]);
    ::close(answer[1]);
    // Locked after the fork, so that the child shares no descriptor of the lock.
    const int keeper = ::open(".tavora.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    EXPECT_EQ(::flock(keeper, LOCK_EX), 0);
    EXPECT_EQ(::write(go[1], "g", 1), 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    while (!opensTheLock(child) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(opensTheLock(child)) << "the change never went for the lock";
    meanwhile();
    ::close(keeper);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = ::read(answer[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
    ::close(answer[0]);
    ::close(go[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return said;
}

}  // namespace storetest

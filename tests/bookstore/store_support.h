// Test support for the book record files: a fresh shop directory per test, and
// small helpers to put bytes in files and take snapshots of directories.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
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

}  // namespace storetest

// Test support for the shop tool: a fresh shop directory per test, files put in
// and read back, and the real tavora-shop program run on it (over shop_support.h).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "child_wait.h"
#include "shop_support.h"

namespace tooltest {

struct Result {
    int status;  // the exit status, or 128 + signal
    std::string out;
    std::string err;
};

using shopsupport::fileBytes;

inline void putBytes(const std::string& path, const std::string& bytes) {
    ASSERT_TRUE(shopsupport::putBytes(path, bytes)) << path;
}

// Starts tavora-shop with the arguments, its output going to files in dir.
inline pid_t start(const std::vector<std::string>& args, const std::string& dir) {
    return shopsupport::startTool(args, dir + "/out", dir + "/err");
}

// The tool's exit status, 128 + the signal that ended it, or -1 when it hung
// and was killed.
inline int waitFor(pid_t pid) {
    return shopsupport::waitFor(pid, std::chrono::seconds(120)).status;
}

// A fresh temporary directory holding the shop ("shop") and the tool's output.
class ToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.emplace("tavora_tool");
        top_ = dir_->path();
        ASSERT_FALSE(top_.empty());
        shop_ = top_ + "/shop";
        ASSERT_EQ(::mkdir(shop_.c_str(), 0755), 0);
    }
    void TearDown() override { dir_.reset(); }

    // Runs tavora-shop; the shop directory is appended where dirLast is set.
    Result run(std::vector<std::string> args, bool dirLast = true) {
        if (dirLast) args.push_back(shop_);
        int status = waitFor(start(args, top_));
        return {status, fileBytes(top_ + "/out"), fileBytes(top_ + "/err")};
    }
    // Runs tavora-shop on the shop named with -C, for the commands that take no DIR.
    Result tool(std::vector<std::string> args) {
        args.push_back("-C");
        args.push_back(shop_);
        return run(args, false);
    }

    void put(const std::string& name, const std::string& bytes) {
        putBytes(shop_ + "/" + name, bytes);
    }
    std::string read(const std::string& name) const { return fileBytes(shop_ + "/" + name); }
    // A file beside the shop (a CSV to import).
    std::string beside(const std::string& name, const std::string& bytes) {
        putBytes(top_ + "/" + name, bytes);
        return top_ + "/" + name;
    }

    // Every entry of the shop: a file's bytes, or "<dir>" or "<link>".
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> entries;
        for (const auto& entry : std::filesystem::directory_iterator(shop_)) {
            auto kind = entry.symlink_status().type();
            entries[entry.path().filename().string()] =
                kind == std::filesystem::file_type::symlink     ? "<link>"
                : kind == std::filesystem::file_type::directory ? "<dir>"
                                                                : fileBytes(entry.path());
        }
        return entries;
    }

    // The shop's books and index: the snapshot without the lock files, which a
    // writing command leaves behind empty, and without the journal of the changes,
    // which the journal's own tests look at.
    std::map<std::string, std::string> books() const {
        std::map<std::string, std::string> entries = snapshot();
        entries.erase(".tavora-journal");
        for (auto e = entries.begin(); e != entries.end();)
            e = e->first[0] == '.' && e->first.size() > 5 &&
                        e->first.compare(e->first.size() - 5, 5, ".lock") == 0
                    ? entries.erase(e)
                    : std::next(e);
        return entries;
    }

    void copyDemoShop() {
        for (const auto& entry :
             std::filesystem::directory_iterator(std::string(TAVORA_SOURCE_DIR) + "/examples/shop"))
            std::filesystem::copy_file(entry.path(),
                                       shop_ + "/" + entry.path().filename().string());
    }

    std::optional<shopsupport::TempDir> dir_;
    std::string top_;
    std::string shop_;
};

// A ToolTest whose days are UTC days whatever the machine's zone, so that a line's
// time and its day agree; the zone the tests started with is put back after.
class UtcToolTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        const char* tz = std::getenv("TZ");
        hadTz_ = tz != nullptr;
        if (hadTz_) oldTz_ = tz;
        ::setenv("TZ", "UTC0", 1);
    }
    void TearDown() override {
        if (hadTz_)
            ::setenv("TZ", oldTz_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ToolTest::TearDown();
    }

private:
    std::string oldTz_;
    bool hadTz_ = false;
};

}  // namespace tooltest

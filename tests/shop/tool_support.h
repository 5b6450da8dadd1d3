// Test support for the shop tool: a fresh shop directory per test, files put in
// and read back, and the real tavora-shop program run on it.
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
#include <sstream>
#include <string>
#include <vector>

#include "child_wait.h"

namespace tooltest {

struct Result {
    int status;  // the exit status, or 128 + signal
    std::string out;
    std::string err;
};

inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<none>";
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void putBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

// Starts tavora-shop with the arguments, its output going to files in dir.
inline pid_t start(const std::vector<std::string>& args, const std::string& dir) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int out = ::open((dir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> argv{const_cast<char*>(TAVORA_SHOP_PROGRAM)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// The tool's exit status, 128 + the signal that ended it, or -1 when it hung
// and was killed.
inline int waitFor(pid_t pid) {
    const int status = childwait::waitBounded(pid);
    if (status < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A fresh temporary directory holding the shop ("shop") and the tool's output.
class ToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavora_tool.XXXXXX");
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        top_ = pattern;
        shop_ = top_ + "/shop";
        ASSERT_EQ(::mkdir(shop_.c_str(), 0755), 0);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(top_, ignored);
    }

    // Runs tavora-shop; the shop directory is appended where dirLast is set.
    Result run(std::vector<std::string> args, bool dirLast = true) {
        if (dirLast) args.push_back(shop_);
        int status = waitFor(start(args, top_));
        return {status, fileBytes(top_ + "/out"), fileBytes(top_ + "/err")};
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

    std::string top_;
    std::string shop_;
};

}  // namespace tooltest

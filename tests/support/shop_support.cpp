// Shop directories and runs of the shop tool for the tests and the benchmarks.
#include "shop_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

namespace shopsupport {

// Reads and writes whole files, makes temporary directories, and runs child programs while
// measuring their time and peak memory. A tool run goes from runTool to startTool, which puts the
// program's path before the arguments, then to startProgram, which forks and redirects, and ends
// in waitFor. A pid from startProgram or startTool has to be handed to waitFor, since that is what
// reaps the child and yields its Run.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    struct stat st;
    if (!in || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return kNoFile;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool putBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Closing flushes the buffer, so a write that fails late, on a full disk for example, still
    // shows in fail() below.
    out.close();
    return !out.fail();
}

TempDir::TempDir(const std::string& prefix, const std::string& under) {
    std::string top = under;
    if (top.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        top = tmp && *tmp ? tmp : "/tmp";
    }
    std::string pattern = top + "/" + prefix + ".XXXXXX";
    // mkdtemp fills in the X's in place, so pattern must be writable; on failure path_ stays empty
    // and the destructor removes nothing.
    if (::mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

const char* shopProgram() { return TAVORA_SHOP_PROGRAM; }

pid_t startProgram(const std::vector<std::string>& argv, const std::string& outPath,
                   const std::string& errPath) {
    pid_t pid = ::fork();
    if (pid == 0) {
        for (const auto& [path, fd] : {std::pair{&outPath, 1}, std::pair{&errPath, 2}}) {
            if (path->empty()) continue;
            const int file = ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // _exit skips the exit handlers and stream buffers copied from the parent, which would
            // otherwise run or be written twice.
            if (file < 0 || ::dup2(file, fd) < 0) ::_exit(127);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

pid_t startTool(const std::vector<std::string>& args, const std::string& outPath,
                const std::string& errPath) {
    std::vector<std::string> argv{shopProgram()};
    argv.insert(argv.end(), args.begin(), args.end());
    return startProgram(argv, outPath, errPath);
}

Run waitFor(pid_t pid, std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto deadline = start + limit;
    auto pause = std::chrono::microseconds(200);
    bool killed = false;
    int status = 0;
    rusage usage{};
    for (;;) {
        // WNOHANG returns 0 while the child runs, which leads to the deadline check; without a
        // limit the call blocks.
        const pid_t done = ::wait4(pid, &status, limit.count() > 0 ? WNOHANG : 0, &usage);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return {-1, 0, 0};
        if (done != 0) continue;
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            killed = true;
            // With the limit gone the next wait4 blocks until the killed child is reaped.
            limit = std::chrono::milliseconds::zero();
            continue;
        }
        std::this_thread::sleep_for(pause);
        // The pause doubles from 0.2 ms to 25.6 ms and stays there, so a limited run's time can be
        // that much too long.
        if (pause < std::chrono::milliseconds(20)) pause *= 2;
    }
    const double millis = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // For example, a child ended by signal 11 gives 139.
    const int code = killed ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {code, millis, usage.ru_maxrss / 1024.0};
}

Run runTool(const std::vector<std::string>& args, const std::string& outPath,
            const std::string& errPath, std::chrono::milliseconds limit) {
    return waitFor(startTool(args, outPath, errPath), limit);
}

}  // namespace shopsupport

// What the tests and the benchmarks share about shop directories and the shop tool:
// a fresh temporary directory, a file's bytes put and read back, and tavora-shop run.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace shopsupport {

// What fileBytes gives for a path that is no regular file it can read.
inline constexpr const char* kNoFile = "<none>";

// The file's bytes, or kNoFile.
std::string fileBytes(const std::string& path);
// Writes the bytes as the whole file; false when it could not.
bool putBytes(const std::string& path, const std::string& bytes);

// A fresh directory named PREFIX.XXXXXX under `under` (by default TMPDIR, else /tmp),
// removed with all it holds when the object goes. path() is empty when it could not
// be made.
class TempDir {
public:
    explicit TempDir(const std::string& prefix, const std::string& under = "");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The built tavora-shop.
const char* shopProgram();

struct Run {
    int status;      // the exit status, 128 + the signal that ended it, or -1 when killed
    double millis;   // from the start to the end
    double peakMiB;  // the child's peak resident memory
};

// Starts argv[0] (a path, or a name looked up in PATH) with its standard output and
// error going to the files named ("/dev/null" to drop them, "" to keep this process's).
pid_t startProgram(const std::vector<std::string>& argv, const std::string& outPath,
                   const std::string& errPath);
// tavora-shop with the arguments, likewise.
pid_t startTool(const std::vector<std::string>& args, const std::string& outPath,
                const std::string& errPath);
// Waits for the child. A limit kills a child still running when it passes (it is
// there for hangs, not to time work); with none the wait blocks, as timings need.
Run waitFor(pid_t pid, std::chrono::milliseconds limit = std::chrono::milliseconds::zero());
// startTool and waitFor in one.
Run runTool(const std::vector<std::string>& args, const std::string& outPath,
            const std::string& errPath,
            std::chrono::milliseconds limit = std::chrono::milliseconds::zero());

}  // namespace shopsupport

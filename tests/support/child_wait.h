// A bounded wait for a child process of a test: a child that has not ended when
// the limit passes is killed, so a hung child fails its test instead of holding
// the test process (and CTest, reading its output) for ever.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace childwait {

// The child's wait status once it ended, or -1 when it had to be killed (or was
// no child of ours). The limit is generous: it is there for hangs, not to time work.
inline int waitBounded(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(120)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        if (done < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(pause);
        if (pause < std::chrono::milliseconds(20)) pause *= 2;
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return -1;
}

// The exit status of a child that exited, -1 for one killed or ended by a signal.
inline int exitStatusBounded(pid_t pid,
                             std::chrono::milliseconds limit = std::chrono::seconds(120)) {
    const int status = waitBounded(pid, limit);
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace childwait

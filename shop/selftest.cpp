// selftest --shared: runs of the shop tool on several machines that mount one shop
// directory take turns under the shop lock, each turn reading and writing small
// files exactly as a sale reads and writes a book, and report every stale read,
// lost update, failed lock exclusion, out-of-date handle or torn file they meet.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <thread>

#include "selftest.h"

namespace shop {
namespace selftest {

// This machine's name and the process, as letters, digits and "-" only.
std::string runId() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) std::strcpy(host, "host");
    std::string id;
    for (const char* c = host; *c != '\0' && id.size() < 16; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)) || *c == '-') id += *c;
    if (id.empty()) id = "host";
    return id + "-" + std::to_string(::getpid());
}

void SelfTest::problem(const std::string& what) {
    if (problems_ < kShownProblems) std::printf("selftest: %s: %s\n", id_.c_str(), what.c_str());
    if (problems_ == kShownProblems) std::printf("selftest: %s: and more problems\n", id_.c_str());
    std::fflush(stdout);
    ++problems_;
}

bool SelfTest::announce(const char* state, long rounds, long heartbeat) {
    ShopLock lock;
    if (!lock.held()) {
        problem("the shop lock could not be had within the sale's wait");
        return false;
    }
    const std::string name = kRunPrefix + id_;
    if (!writeSelfTestFile(name.c_str(), recordOf({id_, state, std::to_string(rounds),
                                                   std::to_string(heartbeat), "-"}))) {
        problem(name + " could not be written: " + std::strerror(errno));
        return false;
    }
    return true;
}

std::map<std::string, RunState> SelfTest::otherRuns() {
    std::map<std::string, RunState> runs;
    std::vector<ShopEntry> entries;
    if (!listShopEntries(&entries)) return runs;
    for (const ShopEntry& entry : entries) {
        if (entry.name.compare(0, kRunPrefix.size(), kRunPrefix) != 0) continue;
        const std::string id = entry.name.substr(kRunPrefix.size());
        if (id == id_) continue;
        BookRecord record;
        int tokens;
        RunState state;
        if (readSelfTestFile(entry.name.c_str(), &record, &tokens) == FileState::ok &&
            tokens == kTypedBookFields) {
            state.state = record.price;
            readCount(record.quantity, &state.rounds);
            readCount(record.author, &state.heartbeat);
        }
        runs[id] = state;
    }
    return runs;
}

// Waits for the other runs: up to `wait` for the first, then kJoinTime for more.
// A run counts once its heartbeat has moved while this one watched: the file of
// a run that was cut off stays, but it stands still.
bool SelfTest::discover(milliseconds wait) {
    auto deadline = Clock::now() + wait;
    auto nextBeat = Clock::now();
    long beat = 0;
    std::map<std::string, long> firstBeat;
    std::vector<std::string> alive;
    while (Clock::now() < deadline) {
        if (Clock::now() >= nextBeat) {
            announce("waiting", 0, ++beat);
            nextBeat = Clock::now() + kBeat;
        }
        for (const auto& run : otherRuns()) {
            if (run.second.state != "waiting") continue;
            auto first = firstBeat.emplace(run.first, run.second.heartbeat).first;
            if (first->second == run.second.heartbeat ||
                std::find(alive.begin(), alive.end(), run.first) != alive.end())
                continue;
            if (alive.empty()) deadline = Clock::now() + kJoinTime;
            alive.push_back(run.first);
        }
        std::this_thread::sleep_for(kPoll);
    }
    peers_ = alive;
    if (alive.empty()) return false;
    const std::string first = std::min(id_, *std::min_element(alive.begin(), alive.end()));
    turnName_ = kTurnPrefix + first;
    insideName_ = kInsidePrefix + first;
    return !peers_.empty();
}

// Waits until every peer's file holds one of the states (or, for "checked", is
// gone: it left after it had seen this run checked).
bool SelfTest::waitForPeers(const std::vector<std::string>& states,
                            std::map<std::string, RunState>* seen) {
    const auto deadline = Clock::now() + kQuiet;
    for (;;) {
        const auto runs = otherRuns();
        bool all = true;
        for (const std::string& peer : peers_) {
            auto it = runs.find(peer);
            const bool gone = it == runs.end();
            const bool reached =
                !gone && std::find(states.begin(), states.end(), it->second.state) != states.end();
            if (reached) (*seen)[peer] = it->second;
            if (gone && std::find(states.begin(), states.end(), "gone") != states.end()) continue;
            if (!reached) all = false;
        }
        if (all) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPoll);
    }
}

void SelfTest::leave() {
    ShopLock lock;
    removeSelfTestFile((kProbePrefix + id_).c_str());
    removeSelfTestFile((kRunPrefix + id_).c_str());
    if (lock.held() && !turnName_.empty()) {
        bool others = false;
        for (const auto& run : otherRuns())
            others = others || std::find(peers_.begin(), peers_.end(), run.first) != peers_.end();
        if (!others) removeSelfTestFile(turnName_.c_str());
    }
}

bool SelfTest::run(bool* alone) {
    *alone = false;
    if (!announce("waiting", 0)) {
        leave();
        return false;
    }
    pid_t second = -1;
    if (!discover(milliseconds(forked ? 5000 : waitSeconds_ * 1000)) && !forked) {
        // Alone: a second process of this machine takes the other part.
        *alone = true;
        std::fflush(stdout);
        second = ::fork();
        if (second == 0) {
            SelfTest other(runId(), rounds_, waitSeconds_);
            other.forked = true;
            bool otherAlone;
            const bool ok = other.run(&otherAlone);
            std::fflush(stdout);
            ::_exit(ok ? 0 : 1);
        }
        if (second < 0 || !discover(milliseconds(5000))) {
            problem("no second process could take part");
            leave();
            return false;
        }
    }
    bool proven = announce("running", 0);

    std::mt19937 random(static_cast<unsigned>(::getpid()));
    std::uniform_int_distribution<int> pause(0, 3);
    for (long turn = 1; proven && turn <= rounds_; ++turn) {
        const auto start = Clock::now();
        while (!takeTurn(turn) && Clock::now() - start < kQuiet) std::this_thread::sleep_for(kPoll);
        // Turns of the runs interleave: now one, now another, after pauses of a
        // few milliseconds, as sales of two tills do.
        std::this_thread::sleep_for(milliseconds(pause(random)));
    }

    std::map<std::string, RunState> seen;
    proven = proven && announce("done", rounds_);
    if (proven && !waitForPeers({"done", "checked"}, &seen)) {
        problem("not proven: another run stopped before it had taken its turns");
        proven = false;
    }
    if (proven) {
        long total = rounds_;
        for (const auto& peer : seen) total += peer.second.rounds;
        turnsInAll_ = total;
        ShopLock lock;
        BookRecord record;
        int tokens;
        long count = -1;
        if (readSelfTestFile(turnName_.c_str(), &record, &tokens) == FileState::ok)
            readCount(record.name, &count);
        if (count != total)
            problem("lost update: the turn count is " + std::to_string(count) + " after " +
                    std::to_string(total) + " turns in all");
    }
    if (proven) proven = announce("checked", rounds_) && waitForPeers({"checked", "gone"}, &seen);
    leave();
    if (second > 0) {
        int status = 0;
        while (::waitpid(second, &status, 0) < 0 && errno == EINTR) {}
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++problems_;
    }
    return proven && problems_ == 0;
}

}  // namespace selftest

int selfTestShared(int rounds, int waitSeconds) {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) == nullptr) std::strcpy(cwd, ".");
    ShopDisk disk;
    if (findShopDisk(".", &disk)) {
        std::printf("selftest: %s is on %s (%s, %s at %s)\n", cwd,
                    disk.kind ? disk.kind->name : "a file system the suite does not know",
                    disk.type.c_str(), disk.source.c_str(), disk.mountPoint.c_str());
        if (disk.kind && disk.kind->needs)
            std::printf("selftest: %s needs %s\n", disk.kind->name, disk.kind->needs);
        const std::string note = sharedDiskNote(disk);
        if (!note.empty()) std::printf("selftest: %s\n", note.c_str());
        const std::string warning = sharedDiskWarning(disk);
        if (!warning.empty()) std::printf("selftest: warning: %s\n", warning.c_str());
    } else {
        std::printf("selftest: %s: the mount table does not tell its file system\n", cwd);
    }
    std::printf("selftest: waiting up to %d s for runs on other machines\n", waitSeconds);
    std::fflush(stdout);

    selftest::SelfTest test(selftest::runId(), rounds, waitSeconds);
    bool alone = false;
    const bool safe = test.run(&alone);
    const StaleOpens stale = staleOpens();
    if (stale.retried > 0)
        std::printf("selftest: %ld opens met an out-of-date handle (ESTALE) and were tried again\n",
                    stale.retried);
    if (alone)
        std::printf(
            "selftest: no other machine took part: two processes of this machine did, which "
            "proves nothing about other machines\n");
    else if (!test.peers().empty()) {
        std::string others;
        for (const std::string& peer : test.peers()) others += " " + peer;
        std::printf("selftest: runs that took part besides this one:%s\n", others.c_str());
    }
    if (safe)
        std::printf(
            "selftest: safe: %ld turns in all, no stale read, lost update, failed lock "
            "exclusion, ESTALE or torn file\n",
            test.turnsInAll());
    else
        std::printf("selftest: unsafe: tills sharing this directory can lose sales (see above)\n");
    return safe ? kExitOk : kExitProblem;
}

}  // namespace shop

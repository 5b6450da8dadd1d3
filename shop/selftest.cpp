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
#include <fstream>
#include <map>
#include <optional>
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

std::string machineId() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    const bool plain =
        !id.empty() && id.size() < kFieldSize && std::all_of(id.begin(), id.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
        });
    return plain ? id : "-";
}

SelfTest::SelfTest(std::string id, int rounds, int waitSeconds)
    : id_(std::move(id)),
      machine_(machineId()),
      rounds_(rounds),
      waitSeconds_(waitSeconds),
      deadline_(Clock::now() + bound(rounds, waitSeconds)) {}

std::chrono::seconds SelfTest::bound(int rounds, int waitSeconds) {
    // A turn takes a few milliseconds on any disk fit for tills; a quarter of a
    // second each is ample. Then the others may take kQuiet to be done and as
    // long again to check, and a last lock's wait.
    using std::chrono::duration_cast;
    using std::chrono::seconds;
    return seconds(waitSeconds) + duration_cast<seconds>(kJoinTime) + seconds(rounds / 4 + 1) +
           duration_cast<seconds>(2 * kQuiet) + seconds(kLockWaitSeconds);
}

Verdict SelfTest::verdict() const {
    if (problems_ > 0) return Verdict::unsafe;
    if (busy_) return Verdict::busy;
    if (!unproven_.empty()) return Verdict::notProven;
    return Verdict::safe;
}

bool SelfTest::oneMachine() const {
    return machine_ != "-" &&
           std::all_of(peers_.begin(), peers_.end(), [this](const std::string& peer) {
               auto it = peerMachines_.find(peer);
               return it != peerMachines_.end() && it->second == machine_;
           });
}

void SelfTest::problem(const std::string& what) {
    if (problems_ < kShownProblems) std::printf("selftest: %s: %s\n", id_.c_str(), what.c_str());
    if (problems_ == kShownProblems) std::printf("selftest: %s: and more problems\n", id_.c_str());
    std::fflush(stdout);
    ++problems_;
}

void SelfTest::notProven(const std::string& why) {
    if (unproven_.empty()) unproven_ = why;
}

bool SelfTest::locked(const ShopLock& lock) {
    if (!lock.held()) busy_ = true;
    return lock.held();
}

bool SelfTest::late() {
    if (Clock::now() < deadline_) return false;
    notProven("the run took longer than its bound of " +
              std::to_string(bound(rounds_, waitSeconds_).count()) +
              " s (a disk that slow, or a run that stalls)");
    return true;
}

bool SelfTest::announce(const char* state, long rounds, long heartbeat) {
    ShopLock lock;
    if (!locked(lock)) return false;
    const std::string name = kRunPrefix + id_;
    if (!writeSelfTestFile(name.c_str(), recordOf({id_, state, std::to_string(rounds),
                                                   std::to_string(heartbeat), machine_}))) {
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
            state.machine = record.publisher;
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
    std::map<std::string, long long> firstBeat;
    std::vector<std::string> alive;
    while (Clock::now() < deadline) {
        if (Clock::now() >= nextBeat) {
            announce("waiting", 0, ++beat);
            if (busy_) return false;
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
            peerMachines_[run.first] = run.second.machine;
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
        if (Clock::now() >= deadline || late()) return false;
        std::this_thread::sleep_for(kPoll);
    }
}

void SelfTest::leave() {
    // A run stopped by a busy lock leaves its own files without waiting for it again.
    std::optional<ShopLock> lock;
    if (!busy_) lock.emplace();
    removeSelfTestFile((kProbePrefix + id_).c_str());
    removeSelfTestFile((kRunPrefix + id_).c_str());
    if (lock && lock->held() && !turnName_.empty()) {
        bool others = false;
        for (const auto& run : otherRuns())
            others = others || std::find(peers_.begin(), peers_.end(), run.first) != peers_.end();
        if (!others) removeSelfTestFile(turnName_.c_str());
    }
}

// The count against the turns of every run, under the lock once all are done. A
// peer counts only for turns it took while this run took its own (its probe seen
// moving) and that its probe shows now; a run that only says it took part is named
// and left out, and with no other run's turns seen nothing is proven.
void SelfTest::checkCount(const std::map<std::string, RunState>& seen) {
    ShopLock lock;
    if (!locked(lock)) return;
    long long total = rounds_;
    long long unseen = 0;  // turns that peers not counted show they took
    bool counted = false;
    for (const std::string& peer : peers_) {
        const auto said = seen.find(peer);
        BookRecord probe;
        int tokens = 0;
        long long last = 0;
        const std::string name = kProbePrefix + peer;
        const bool read = readSelfTestFile(name.c_str(), &probe, &tokens) == FileState::ok &&
                          tokens == kTypedBookFields && std::string(probe.name) == peer &&
                          readCount(probe.price, &last);
        if (probeSeen_[peer] == 0 || !read) {
            std::printf("selftest: %s: %s took no turn this run saw: not counted\n", id_.c_str(),
                        peer.c_str());
            // Its turns are still in the count, or the count would be lost.
            if (read) unseen += last;
            continue;
        }
        if (said == seen.end() || said->second.rounds != last)
            problem("stale read: " + name + " shows turn " + std::to_string(last) +
                    std::string(" where ").append(peer).append(" says it took ") +
                    std::to_string(said == seen.end() ? 0 : said->second.rounds));
        total += last;
        counted = true;
    }
    turnsInAll_ = total;
    // Still checked with no other run counted: a count beyond this run's own turns
    // was written by turns this run never saw, which is a stale read.
    if (!counted) notProven("no other run took a turn this run saw");
    BookRecord record;
    int tokens;
    long long count = -1;
    if (readSelfTestFile(turnName_.c_str(), &record, &tokens) == FileState::ok)
        readCount(record.name, &count);
    if (count != total + unseen)
        problem("lost update: the turn count is " + std::to_string(count) + " after " +
                std::to_string(total + unseen) + " turns in all");
}

void SelfTest::run() {
    if (!announce("waiting", 0)) {
        leave();
        return;
    }
    pid_t second = -1;
    if (!discover(milliseconds(forked ? 5000 : waitSeconds_ * 1000)) && !forked && !busy_) {
        // Alone: a second process of this machine takes the other part.
        alone_ = true;
        std::fflush(stdout);
        second = ::fork();
        if (second == 0) {
            SelfTest other(runId(), rounds_, waitSeconds_);
            other.forked = true;
            other.run();
            std::fflush(stdout);
            ::_exit(static_cast<int>(other.verdict()));
        }
        if (second < 0 || !discover(milliseconds(5000))) {
            if (!busy_) notProven("no second process could take part");
            leave();
            return;
        }
    }
    if (peers_.empty()) {
        if (!busy_) notProven("no other run came");
        leave();
        return;
    }
    bool going = announce("running", 0);
    // The turns start once every run has come to its own, so that they interleave:
    // a run whose turns all came before another's first sees none of the other's,
    // and proves nothing. A run that never comes is told later, by its count.
    std::map<std::string, RunState> started;
    if (going) waitForPeers({"running", "done", "checked"}, &started);

    std::mt19937 random(static_cast<unsigned>(::getpid()));
    std::uniform_int_distribution<int> pause(0, 3);
    for (long turn = 1; going && turn <= rounds_; ++turn) {
        while (!takeTurn(turn) && !busy_ && !late()) std::this_thread::sleep_for(kPoll);
        going = !busy_ && !late();
        // Turns of the runs interleave: now one, now another, after pauses of a
        // few milliseconds, as sales of two tills do.
        std::this_thread::sleep_for(milliseconds(pause(random)));
    }

    std::map<std::string, RunState> seen;
    going = going && announce("done", rounds_);
    if (going && !waitForPeers({"done", "checked"}, &seen)) {
        // Stale reads of its file look the same as a run that stopped: counted
        // against the disk, as they always were.
        problem("not proven: another run stopped before it had taken its turns");
        going = false;
    }
    if (going) checkCount(seen);
    if (going && verdict() == Verdict::safe)
        announce("checked", rounds_) && waitForPeers({"checked", "gone"}, &seen);
    leave();
    if (second > 0) {
        int status = 0;
        while (::waitpid(second, &status, 0) < 0 && errno == EINTR) {}
        const int verdict = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
        if (verdict == static_cast<int>(Verdict::unsafe)) ++problems_;
        if (verdict == static_cast<int>(Verdict::busy)) busy_ = true;
        if (verdict == static_cast<int>(Verdict::notProven))
            notProven("the second process of this machine proved nothing");
    }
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
    std::printf(
        "selftest: waiting up to %d s for runs on other machines; the run ends within %lld s\n",
        waitSeconds,
        static_cast<long long>(selftest::SelfTest::bound(rounds, waitSeconds).count()));
    std::fflush(stdout);

    selftest::SelfTest test(selftest::runId(), rounds, waitSeconds);
    test.run();
    const StaleOpens stale = staleOpens();
    if (stale.retried > 0)
        std::printf("selftest: %ld opens met an out-of-date handle (ESTALE) and were tried again\n",
                    stale.retried);
    if (test.alone()) {
        std::printf(
            "selftest: no other machine took part: two processes of this machine did, which "
            "proves nothing about other machines\n");
    } else if (!test.peers().empty()) {
        std::string others;
        for (const std::string& peer : test.peers()) others += " " + peer;
        std::printf("selftest: runs that took part besides this one:%s\n", others.c_str());
        // Two mounts of one disk on one machine lock and cache through one kernel.
        if (test.oneMachine())
            std::printf(
                "selftest: every run that took part ran on this machine, which proves nothing "
                "about other machines\n");
    }
    switch (test.verdict()) {
        case selftest::Verdict::safe:
            std::printf(
                "selftest: safe: %lld turns in all, no stale read, lost update, failed lock "
                "exclusion, ESTALE or torn file\n",
                test.turnsInAll());
            return kExitOk;
        case selftest::Verdict::unsafe:
            std::printf(
                "selftest: unsafe: tills sharing this directory can lose sales (see above)\n");
            break;
        case selftest::Verdict::busy:
            std::printf(
                "selftest: busy: another program kept the shop lock past a sale's wait (%d s); "
                "nothing proven: run it again when none does\n",
                selftest::kLockWaitSeconds);
            break;
        case selftest::Verdict::notProven:
            std::printf("selftest: not proven: %s\n", test.unproven().c_str());
            break;
    }
    return kExitProblem;
}

}  // namespace shop

// The self-test's run: its files in the shop directory, the state it keeps of the
// other runs, and the turns it takes; shared by the run and its turn.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "shop.h"

namespace shop {
namespace selftest {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A run that shows no progress for this long has stopped (or never was).
constexpr milliseconds kQuiet{20000};
// After the first other run shows up, how long more the others may take to come.
constexpr milliseconds kJoinTime{2000};
constexpr milliseconds kPoll{50};
// How often a waiting run shows it is there.
constexpr milliseconds kBeat{300};
// How long a sale waits for the shop lock before it gives up.
constexpr int kLockWaitSeconds = shopfile::kLockWaitMillis / 1000;
// Problems beyond this many are counted, not shown.
constexpr int kShownProblems = 20;

// Each run's own file, which the others find it by; its probe, written every
// turn; the shared turn count; the mark of the run inside the lock.
inline const std::string kRunPrefix = std::string(kSelfTestPrefix) + "run.";
inline const std::string kProbePrefix = std::string(kSelfTestPrefix) + "probe.";
// The count and the mark are the session's, named after the first of its runs
// by name, so that those of a run that was cut off are never taken up again.
inline const std::string kTurnPrefix = std::string(kSelfTestPrefix) + "turn.";
inline const std::string kInsidePrefix = std::string(kSelfTestPrefix) + "inside.";

// A self-test file's five fields.
BookRecord recordOf(std::initializer_list<std::string> fields);

struct RunState {
    std::string state;        // "waiting", "running", "done", "checked"
    long long rounds = 0;     // turns taken, once done
    long long heartbeat = 0;  // counts up while the run waits for the others
    std::string machine;      // the machine's boot id, "-" when its run did not say
};

// The machine this process runs on: the kernel's boot id, which two mounts of one
// disk on one machine share and two machines never do; "-" when it can't be read.
std::string machineId();

// How a run ended, worst first.
enum class Verdict {
    unsafe,     // a turn met a stale read, a lost update, a failed exclusion, ESTALE or a torn file
    busy,       // another program kept the shop lock past a sale's wait
    notProven,  // no other run's turns were seen, or a run stopped or took too long
    safe,
};

class SelfTest {
public:
    SelfTest(std::string id, int rounds, int waitSeconds);

    // Takes part: waits for the others, takes its turns, checks the count.
    void run();
    Verdict verdict() const;
    const std::string& unproven() const { return unproven_; }
    // No run of another machine came, so a second process of this one took part.
    bool alone() const { return alone_; }
    // Every run that took part shares this one's machine.
    bool oneMachine() const;
    std::vector<std::string> peers() const { return peers_; }
    long long turnsInAll() const { return turnsInAll_; }
    // The longest a run may take: its wait for the others, its turns, and the
    // waits for them to end.
    static std::chrono::seconds bound(int rounds, int waitSeconds);

    bool forked = false;  // the second process of a run alone on its machine

private:
    void problem(const std::string& what);
    void notProven(const std::string& why);
    // The shop lock for a step; when another program keeps it past a sale's wait
    // the run is busy and stops.
    bool locked(const ShopLock& lock);
    bool late();
    bool announce(const char* state, long rounds, long heartbeat = 0);
    std::map<std::string, RunState> otherRuns();
    bool discover(milliseconds wait);
    bool takeTurn(long turn);
    bool waitForPeers(const std::vector<std::string>& states,
                      std::map<std::string, RunState>* seen);
    void checkCount(const std::map<std::string, RunState>& seen);
    void leave();

    std::string id_;
    std::string machine_;
    int rounds_;
    int waitSeconds_;
    Clock::time_point deadline_;
    std::vector<std::string> peers_;
    std::map<std::string, std::string> peerMachines_;
    std::string turnName_, insideName_;
    int problems_ = 0;
    bool busy_ = false;
    bool alone_ = false;
    std::string unproven_;
    long long highestCount_ = 0;  // the highest turn count read or written
    long long lastWritten_ = -1;  // the turn count this run wrote last
    // Each peer's highest turn seen in its probe during this run's turns.
    std::map<std::string, long long> probeSeen_;
    long long turnsInAll_ = 0;
};

}  // namespace selftest
}  // namespace shop

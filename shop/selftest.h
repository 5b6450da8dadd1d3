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
// A count written in a self-test file; false for anything else.
// TODO(merge): take the store's count scanner once bookstore/ has it.
bool readCount(const char* text, long* value);

struct RunState {
    std::string state;   // "waiting", "running", "done", "checked"
    long rounds = 0;     // turns taken, once done
    long heartbeat = 0;  // counts up while the run waits for the others
};

class SelfTest {
public:
    SelfTest(std::string id, int rounds, int waitSeconds)
        : id_(std::move(id)), rounds_(rounds), waitSeconds_(waitSeconds) {}

    // Takes part; true when every turn went as it must. *alone: no run of another
    // machine came, so a second process of this one took the other part.
    bool run(bool* alone);
    std::vector<std::string> peers() const { return peers_; }
    long turnsInAll() const { return turnsInAll_; }

    bool forked = false;  // the second process of a run alone on its machine

private:
    void problem(const std::string& what);
    bool announce(const char* state, long rounds, long heartbeat = 0);
    std::map<std::string, RunState> otherRuns();
    bool discover(milliseconds wait);
    bool takeTurn(long turn);
    bool waitForPeers(const std::vector<std::string>& states,
                      std::map<std::string, RunState>* seen);
    void leave();

    std::string id_;
    int rounds_;
    int waitSeconds_;
    std::vector<std::string> peers_;
    std::string turnName_, insideName_;
    int problems_ = 0;
    long highestCount_ = 0;  // the highest turn count read or written
    long lastWritten_ = -1;  // the turn count this run wrote last
    std::map<std::string, long> probeSeen_;
    long turnsInAll_ = 0;
};

}  // namespace selftest
}  // namespace shop

// One turn of the self-test under the shop lock: what it reads, what it must
// find there after the turns before it, and what it writes.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "selftest.h"

namespace shop {
namespace selftest {

// Fields fill name, price, quantity, author and publisher in that order, so writers and the reads
// in takeTurn and checkCount must agree on positions. Takes at most five; those left out stay
// empty, and a longer one is cut to kFieldSize - 1 bytes.
BookRecord recordOf(std::initializer_list<std::string> fields) {
    BookRecord record{};
    char* targets[] = {record.name, record.price, record.quantity, record.author, record.publisher};
    size_t i = 0;
    for (const std::string& field : fields) {
        std::snprintf(targets[i], kFieldSize, "%s", field.c_str());
        ++i;
    }
    return record;
}

// One turn under the shop lock: the shared count and every other run's probe
// read as a sale reads a book, then this run's probe and the count written as a
// sale writes one.
bool SelfTest::takeTurn(long turn) {
    ShopLock lock;
    // A lock not got sets busy_, which ends run()'s loop; after any other false, run() tries the
    // same turn number again until the deadline.
    if (!locked(lock)) return false;
    // The mark exists only while its run holds the lock, so EEXIST means two runs overlap or a
    // removal is not seen yet. The turn goes on either way, and marked keeps it from removing
    // another run's mark.
    const bool marked = createSelfTestFile(insideName_.c_str());
    if (!marked)
        problem(errno == EEXIST
                    ? "failed lock exclusion: another run's mark was found inside the shop lock "
                      "(the lock let two runs in, or the disk showed a removed file)"
                    : "the lock's mark could not be made: " + std::string(std::strerror(errno)));

    BookRecord record;
    int tokens = 0;
    long long count = 0, writerTurn = 0;
    std::string writer = "-";
    switch (readSelfTestFile(turnName_.c_str(), &record, &tokens)) {
        case FileState::ok:
            if (tokens != kTypedBookFields || !readCount(record.name, &count) ||
                !readCount(record.quantity, &writerTurn)) {
                problem("torn file: " + turnName_ + " held \"" + record.name + " " + record.price +
                        " " + record.quantity + "\"");
                // Stands in for the unreadable count, so that the torn file is not also reported
                // as a count gone backwards.
                count = highestCount_;
            }
            writer = record.price;
            break;
        case FileState::missing:
            // Missing is normal until a first count has been seen; count then stays 0 and this
            // turn writes 1.
            if (highestCount_ > 0)
                problem("stale read: " + turnName_ + " was missing after count " +
                        std::to_string(highestCount_));
            break;
        case FileState::notRegular:
        case FileState::linked:
        case FileState::unreadable:
            problem(std::string(errno == ESTALE ? "ESTALE" : "read failed") + ": " + turnName_ +
                    ": " + std::strerror(errno));
            // Without this the retry would meet this run's own mark and report a failed exclusion.
            if (marked) removeSelfTestFile(insideName_.c_str());
            return false;
    }
    // Counts only rise, and each is written once. If this run wrote 7 and 7 now carries a peer's
    // name, that peer had still read 6; had it seen the 7 it would have written 8.
    if (count < highestCount_)
        problem("stale read: the turn count read " + std::to_string(count) + " after " +
                std::to_string(highestCount_) + " was seen");
    else if (count == lastWritten_ && writer != id_)
        problem("lost update: count " + std::to_string(count) +
                " written by this run was written " + "again by " + writer +
                ", which did not see it");

    for (const std::string& peer : peers_) {
        const std::string name = kProbePrefix + peer;
        BookRecord probe;
        int probeTokens = 0;
        FileState state = readSelfTestFile(name.c_str(), &probe, &probeTokens);
        long long seq = 0;
        if (state == FileState::missing) {
            if (probeSeen_[peer] > 0)
                problem("stale read: " + name + " missing after turn " +
                        std::to_string(probeSeen_[peer]));
            continue;
        }
        if (state != FileState::ok) {
            problem(std::string(errno == ESTALE ? "ESTALE" : "read failed") + ": " + name + ": " +
                    std::strerror(errno));
            continue;
        }
        if (probeTokens != kTypedBookFields || !readCount(probe.price, &seq) ||
            std::string(probe.name) != peer) {
            problem("torn file: " + name + " held \"" + probe.name + " " + probe.price + "\"");
            continue;
        }
        // A turn writes its probe before the count, so a count naming this peer at turn 5 means
        // its probe must show at least 5; reading 4 is stale.
        if (seq < probeSeen_[peer])
            problem("stale read: " + name + " read turn " + std::to_string(seq) + " after turn " +
                    std::to_string(probeSeen_[peer]) + " was seen");
        else if (writer == peer && seq < writerTurn)
            problem("stale read: " + name + " read turn " + std::to_string(seq) +
                    std::string(" where the count says ").append(peer).append(" wrote turn ") +
                    std::to_string(writerTurn));
        // Keeps the turn the count vouches for even when the probe lagged. A peer still at 0 after
        // the last turn is left out by checkCount.
        probeSeen_[peer] =
            std::max(probeSeen_[peer], std::max(seq, writer == peer ? writerTurn : 0));
    }

    const std::string probeName = kProbePrefix + id_;
    // After a stale read of 7 with 9 already seen, the next count is 10, not 8, so no number is
    // used twice.
    const std::string next = std::to_string(std::max(count, highestCount_) + 1);
    bool ok = writeSelfTestFile(probeName.c_str(),
                                recordOf({id_, std::to_string(turn), next, "probe", "-"}));
    ok = ok && writeSelfTestFile(turnName_.c_str(),
                                 recordOf({next, id_, std::to_string(turn), "turn", "-"}));
    if (!ok) problem("a turn could not be written: " + std::string(std::strerror(errno)));
    highestCount_ = lastWritten_ = std::max(count, highestCount_) + 1;
    if (marked && !removeSelfTestFile(insideName_.c_str()))
        problem("the lock's mark could not be removed: " + std::string(std::strerror(errno)));
    return ok;
}

}  // namespace selftest
}  // namespace shop

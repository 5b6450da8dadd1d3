// The index walk's read-ahead: a window of entries in flight, the reader
// threads that read their books, and the walk's side that takes the entries
// back in index order.
#include "readahead.h"

#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "bookfile.h"

namespace {

// The window is topped up this many entries at a time, so that sleeping
// readers are woken once a batch rather than once a book.
constexpr long kBatch = 8;

// How long a reader may take over a book before the walk, waiting for it,
// reads the book itself: twice a typical read and a little more. A reader the
// scheduler has put aside on a busy machine can hold its book for milliseconds,
// while the walk's own read takes one typical read.
constexpr long kPatience = 2;
constexpr long kSlackMicros = 5;
constexpr long kFirstGuessMicros = 100;  // until the readers have timed a read

// A wait shorter than this is spun where there is more than one core, and not
// waited at all on one: a sleep and a wake-up cost about as much.
constexpr long kSpinMicros = 50;

// How many cores this process may run on; taskset and cgroups narrow the mask.
int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? static_cast<int>(count) : 1;
}

void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

struct Slot {
    char entry[kFieldSize] = {};
    BookRecord record = {};
    bool usable = false;            // written by the reader before done
    std::atomic<bool> done{false};  // the reader has finished with the slot
    bool passed = false;            // the walk went on without its reader (walk's own)
    std::atomic<long> started{0};   // when the reader took it, in microseconds
};

using Clock = std::chrono::steady_clock;

// A counting semaphore: a post is never lost, and waking a sleeper takes no
// lock that a sleeper put aside by the scheduler could hold.
class Semaphore {
public:
    Semaphore() { ::sem_init(&sem_, 0, 0); }
    ~Semaphore() { ::sem_destroy(&sem_); }
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void post() { ::sem_post(&sem_); }
    void wait() {
        while (::sem_wait(&sem_) != 0 && errno == EINTR) {}
    }
    // False when the deadline, on the steady clock in microseconds, came first.
    bool waitUntil(long deadlineMicros) {
        timespec until{deadlineMicros / 1000000, (deadlineMicros % 1000000) * 1000};
        int rc;
        while ((rc = ::sem_clockwait(&sem_, CLOCK_MONOTONIC, &until)) != 0 && errno == EINTR) {}
        return rc == 0;
    }

private:
    sem_t sem_;
};

long nowMicros() {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
            .count());
}

}  // namespace

int ReadAhead::poolSize() { return std::clamp(4 * usableCores(), 8, kMaxReaders); }

struct ReadAhead::Shared {
    EntrySource source;
    bool ahead;   // false: the walk reads every book itself
    int readers;  // threads that may be started
    bool spin;    // more than one core: a reader can finish while the walk spins
    Slot slots[kWindow];

    // The walk's thread alone.
    long head = 0;  // the entry the walk takes next
    long read = 0;  // entries [0, read) came from the source
    bool ended = false;
    std::vector<std::thread> threads;
    long lastNext = 0;     // when the walk last asked for an entry
    long entryMicros = 0;  // a running mean of the walk's time for one entry

    // Entry n lives in slots[n % kWindow] from the moment the walk reads it
    // from the source until the walk has taken it. Entries [taken, filled) wait
    // for a reader; the walk takes its own next entry when no reader has.
    std::atomic<long> filled{0};
    std::atomic<long> taken{0};
    std::atomic<bool> stopping{false};

    // Sleeping and waking only; the hand-over of entries needs no lock.
    Semaphore work;                    // readers wait for entries
    Semaphore finished;                // the walk waits for a reader
    std::atomic<int> idle{0};          // readers asleep or about to be
    std::atomic<bool> waiting{false};  // the walk sleeps until a reader finishes
    // A running mean of the readers' read times, each counted at most at twice
    // the mean, so that a read put aside by the scheduler weighs little.
    std::atomic<long> typicalMicros{kFirstGuessMicros};

    Shared(EntrySource from, int count)
        : source(std::move(from)), ahead(count > 0), readers(count), spin(usableCores() > 1) {}

    void readerLoop();
    void wakeReader();
    void topUp();
    void startReader();
    bool waitFor(const Slot& slot, bool patient);
};

// A reader and the walk each publish first and then look whether the other side
// sleeps, while a sleeper announces itself first and then looks for work, so
// one of the two always sees the other: no wake-up is lost.
void ReadAhead::Shared::wakeReader() {
    if (idle.load() == 0) return;
    work.post();
}

void ReadAhead::Shared::readerLoop() {
    // On one core a reader would only take turns with the walk, and each turn
    // costs a switch: there it reads in the time the walk spends waiting (for
    // a network disk), and never in the walk's place.
    if (!spin) {
        sched_param param{};
        ::sched_setscheduler(0, SCHED_IDLE, &param);
    }
    for (;;) {
        if (stopping.load()) return;
        long next = taken.load();
        if (next < filled.load()) {
            if (!taken.compare_exchange_weak(next, next + 1)) continue;
            // More waiting: the next sleeper is woken here, not by the walk.
            if (next + 1 < filled.load()) wakeReader();
            Slot& slot = slots[next % kWindow];
            long start = nowMicros();
            slot.started.store(start, std::memory_order_relaxed);
            // Without create: a missing book is the walk's to create, when it gets there.
            slot.usable = readBookRecord(slot.entry, &slot.record, false);
            long typical = typicalMicros.load(std::memory_order_relaxed);
            long micros = std::min(nowMicros() - start, 2 * typical + 1);
            typicalMicros.store(typical + (micros - typical) / 8, std::memory_order_relaxed);
            slot.done.store(true);
            if (waiting.load()) finished.post();
            continue;
        }
        idle.fetch_add(1);
        if (!stopping.load() && taken.load() >= filled.load()) work.wait();
        idle.fetch_sub(1);
    }
}

// Reads entries from the source into the free slots, once a batch is free,
// and hands them to the readers.
void ReadAhead::Shared::topUp() {
    if (ended || read - head > kWindow - kBatch) return;
    while (read < head + kWindow) {
        Slot& slot = slots[read % kWindow];
        // A slot whose reader the walk went on without is free once it is done;
        // with nothing else left to take, the walk waits for it.
        if (slot.passed && !slot.done.load(std::memory_order_acquire) &&
            !(read == head && waitFor(slot, true)))
            break;
        slot.passed = false;
        if (!source(slot.entry)) {
            ended = true;
            break;
        }
        slot.done.store(false, std::memory_order_relaxed);
        slot.started.store(0, std::memory_order_relaxed);
        ++read;
    }
    if (read == filled.load(std::memory_order_relaxed)) return;
    filled.store(read);
    wakeReader();
}

// One more reader, while entries wait and every reader is busy: the pool
// grows only as far as the reads keep it busy.
void ReadAhead::Shared::startReader() {
    if (static_cast<int>(threads.size()) >= readers || idle.load() > 0 ||
        taken.load() >= filled.load())
        return;
    // On one core a reader pays only where the walk waits for its disk: a
    // second thread alone makes every file call of the process dearer.
    if (!spin && entryMicros < kSpinMicros) return;
    // Readers take no signal, so a handler of the program still runs on the
    // program's own thread.
    sigset_t all;
    sigset_t old;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
        threads.emplace_back([this] { readerLoop(); });
    } catch (const std::system_error&) {
        // No more threads to be had: the walk reads what no reader takes.
        readers = static_cast<int>(threads.size());
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// Waits for the reader of the slot: until it is done when `patient`, else only
// until the reader has had a few typical reads' time. Whether it is done.
bool ReadAhead::Shared::waitFor(const Slot& slot, bool patient) {
    if (slot.done.load(std::memory_order_acquire)) return true;
    long deadline = 0;
    if (!patient) {
        long now = nowMicros();
        // A reader that has taken the slot but not stamped it yet has just begun.
        long started = slot.started.load(std::memory_order_relaxed);
        if (started == 0) started = now;
        deadline =
            started + kPatience * typicalMicros.load(std::memory_order_relaxed) + kSlackMicros;
        if (deadline <= now) return false;
        if (deadline - now <= kSpinMicros) {
            // On one core the reader gets on only while the walk sleeps, and
            // a sleep costs more than the walk's own read of a local book.
            if (!spin) return false;
            while (nowMicros() < deadline) {
                if (slot.done.load(std::memory_order_acquire)) return true;
                cpuRelax();
            }
            return slot.done.load(std::memory_order_acquire);
        }
    }
    // Posts left from earlier waits only make the loop look again.
    waiting.store(true);
    while (!slot.done.load()) {
        if (patient) {
            finished.wait();
        } else if (!finished.waitUntil(deadline)) {
            break;
        }
    }
    waiting.store(false);
    return slot.done.load();
}

ReadAhead::ReadAhead(EntrySource source, int readers)
    : shared_(std::make_unique<Shared>(std::move(source), std::max(readers, 0))) {}

ReadAhead::~ReadAhead() {
    Shared& s = *shared_;
    s.stopping.store(true);
    for (size_t i = 0; i < s.threads.size(); ++i) s.work.post();
    for (std::thread& thread : s.threads) thread.join();
}

bool ReadAhead::next(char entry[kFieldSize], BookRecord* record, bool* read) {
    Shared& s = *shared_;
    *read = false;
    if (!s.ahead) return s.source(entry);

    long now = nowMicros();
    if (s.lastNext != 0) s.entryMicros += (now - s.lastNext - s.entryMicros) / 4;
    s.lastNext = now;
    s.topUp();
    if (s.head == s.read) return false;
    s.startReader();
    Slot& slot = s.slots[s.head % kWindow];
    // An entry no reader has taken is the walk's own: reading it now costs no
    // more than waiting for a reader would.
    long head = s.head;
    if (!s.taken.compare_exchange_strong(head, head + 1)) {
        if (s.waitFor(slot, false)) {
            *read = slot.usable;
            if (slot.usable) *record = slot.record;
        } else {
            // The walk reads the book itself; the slot waits for its reader.
            slot.passed = true;
        }
    }
    std::memcpy(entry, slot.entry, kFieldSize);
    ++s.head;
    return true;
}

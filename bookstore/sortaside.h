// Items sorted in a fixed memory however many there are: runs sorted in memory and
// put aside in a temporary file, then merged back a small buffer a run; and a
// queue that gives its least item first, held the same way.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <queue>
#include <type_traits>
#include <utility>
#include <vector>

// The temporary file runs are put aside in, made at the first write and gone
// when closed. A read that can't give the whole block it asks for keeps why.
class AsideFile {
public:
    AsideFile() = default;
    ~AsideFile() {
        if (file_ != nullptr) std::fclose(file_);
    }
    AsideFile(const AsideFile&) = delete;
    AsideFile& operator=(const AsideFile&) = delete;

    // The bytes at the offset; false unless all of them reached the file.
    bool write(off_t at, const void* data, size_t bytes) {
        if (file_ == nullptr) file_ = std::tmpfile();
        if (file_ == nullptr) return false;
        const char* from = static_cast<const char*>(data);
        while (bytes > 0) {
            const ssize_t n = ::pwrite(::fileno(file_), from, bytes, at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            from += n;
            at += n;
            bytes -= static_cast<size_t>(n);
        }
        return true;
    }
    // The bytes at the offset; false, with readError() saying why, unless the
    // file gave all of them.
    bool read(off_t at, void* data, size_t bytes) {
        if (file_ == nullptr) return fail(0);
        if (++reads_ == cutAtRead_ && ::ftruncate(::fileno(file_), at) != 0) return fail(errno);
        char* to = static_cast<char*>(data);
        while (bytes > 0) {
            const ssize_t n = ::pread(::fileno(file_), to, bytes, at);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return fail(errno);
            if (n == 0) return fail(0);
            to += n;
            at += n;
            bytes -= static_cast<size_t>(n);
        }
        return true;
    }
    // The errno of the last read that failed, or 0 when it found the file cut short.
    int readError() const { return readError_; }
    // For tests of a file that can't be read back: the nth read (from 1) finds
    // the file cut where it begins.
    void cutAtRead(size_t n) { cutAtRead_ = n; }

private:
    bool fail(int error) {
        readError_ = error;
        return false;
    }

    FILE* file_ = nullptr;
    size_t reads_ = 0;
    size_t cutAtRead_ = 0;
    int readError_ = 0;
};

// A sorted run put aside in a file, read back a buffer at a time.
template <typename T>
struct RunAside {
    long begin, end;  // item offsets in the file: the next to read, and the end
    std::vector<T> buf;
    size_t at = 0;

    // The run's next item; false at its end, or with *failed set when it could
    // not be read. A run at its end lets its buffer go.
    bool take(AsideFile& file, size_t bufferItems, T* item, bool* failed) {
        if (at == buf.size()) {
            const long left = end - begin;
            if (left == 0 || *failed) {
                buf = std::vector<T>();
                return false;
            }
            buf.resize(std::min<size_t>(bufferItems, static_cast<size_t>(left)));
            if (!file.read(static_cast<off_t>(begin) * static_cast<off_t>(sizeof(T)), buf.data(),
                           buf.size() * sizeof(T))) {
                *failed = true;
                buf = std::vector<T>();
                return false;
            }
            begin += static_cast<long>(buf.size());
            at = 0;
        }
        *item = buf[at++];
        return true;
    }
};

template <typename T>
class SortAside {
    static_assert(std::is_trivially_copyable<T>::value, "items are put aside as bytes");

public:
    // runItems: how many are held (and sorted) at a time before they are put aside.
    explicit SortAside(size_t runItems = size_t{1} << 20)
        : runItems_(std::max<size_t>(runItems, 2)) {}
    SortAside(const SortAside&) = delete;
    SortAside& operator=(const SortAside&) = delete;

    // Before the first next().
    void add(const T& item) {
        run_.push_back(item);
        if (run_.size() == runItems_) putAside();
    }
    // The items in order, one a call; false after the last (or when the file
    // put aside failed: failed() then says so).
    bool next(T* item) {
        if (!merging_) startMerge();
        if (runs_.empty()) {
            if (at_ == run_.size()) return false;
            *item = run_[at_++];
            return true;
        }
        if (heads_.empty()) return false;
        const std::pair<T, size_t> head = heads_.top();
        heads_.pop();
        *item = head.first;
        T following;
        if (take(head.second, &following)) heads_.push({following, head.second});
        return true;
    }
    bool failed() const { return failed_; }
    // For tests: see AsideFile::cutAtRead.
    void cutAtRead(size_t n) { file_.cutAtRead(n); }

private:
    static constexpr size_t kBufferItems = 4096;

    void putAside() {
        std::sort(run_.begin(), run_.end());
        const long begin = written_;
        if (!file_.write(static_cast<off_t>(begin) * static_cast<off_t>(sizeof(T)), run_.data(),
                         run_.size() * sizeof(T)))
            failed_ = true;
        written_ += static_cast<long>(run_.size());
        runs_.push_back({begin, written_, {}, 0});
        run_.clear();
        run_.shrink_to_fit();
    }

    void startMerge() {
        merging_ = true;
        if (runs_.empty()) {
            std::sort(run_.begin(), run_.end());
            return;
        }
        if (!run_.empty()) putAside();
        if (failed_) {
            runs_.clear();
            return;
        }
        for (size_t r = 0; r < runs_.size(); ++r) {
            T first;
            if (take(r, &first)) heads_.push({first, r});
        }
    }

    bool take(size_t r, T* item) { return runs_[r].take(file_, kBufferItems, item, &failed_); }

    struct Later {
        bool operator()(const std::pair<T, size_t>& a, const std::pair<T, size_t>& b) const {
            return b.first < a.first;
        }
    };

    size_t runItems_;
    std::vector<T> run_;
    size_t at_ = 0;  // of run_, when nothing was put aside
    AsideFile file_;
    long written_ = 0;
    std::vector<RunAside<T>> runs_;
    std::priority_queue<std::pair<T, size_t>, std::vector<std::pair<T, size_t>>, Later> heads_;
    bool merging_ = false;
    bool failed_ = false;
};

// A queue giving its least item first, in a fixed memory however many wait: a
// heap in memory up to heldItems, put aside in a temporary file as a sorted run
// each time it is full; the least is the heap's or one of the runs' heads (a
// small buffer a run). An item pushed is never less than the last one taken,
// so a run, read from its start, never falls behind. When a run can't be put
// aside the heap grows instead, and nothing is lost; one that can't be read
// back is (failed() then says so).
template <typename T>
class QueueAside {
    static_assert(std::is_trivially_copyable<T>::value, "items are put aside as bytes");

public:
    explicit QueueAside(size_t heldItems = size_t{1} << 14)
        : heldItems_(std::max<size_t>(heldItems, 1)) {}
    QueueAside(const QueueAside&) = delete;
    QueueAside& operator=(const QueueAside&) = delete;

    void push(const T& item) {
        if (heap_.size() >= heldItems_ && !cannotPutAside_) putAside();
        heap_.push_back(item);
        std::push_heap(heap_.begin(), heap_.end(), Later{});
    }
    // The least item, left in the queue; false when it is empty.
    bool top(T* item) const {
        const bool inHeap = !heap_.empty();
        const bool inRuns = !heads_.empty();
        if (!inHeap && !inRuns) return false;
        if (inHeap && (!inRuns || !(heads_.top().first < heap_.front())))
            *item = heap_.front();
        else
            *item = heads_.top().first;
        return true;
    }
    // Takes the least item away (after top() gave one).
    void pop() {
        if (!heap_.empty() && (heads_.empty() || !(heads_.top().first < heap_.front()))) {
            std::pop_heap(heap_.begin(), heap_.end(), Later{});
            heap_.pop_back();
            return;
        }
        if (heads_.empty()) return;
        const size_t r = heads_.top().second;
        heads_.pop();
        T following;
        if (take(r, &following)) heads_.push({following, r});
    }
    // Whether items were lost, a run having failed to be read back, and why:
    // the read's errno, or 0 when the file was found cut short.
    bool failed() const { return lost_; }
    int readError() const { return file_.readError(); }
    size_t runsPutAside() const { return runs_.size(); }
    // For tests: see AsideFile::cutAtRead.
    void cutAtRead(size_t n) { file_.cutAtRead(n); }

private:
    // A run's read buffer, small: there is one for every run.
    static constexpr size_t kBufferItems = std::max<size_t>(8192 / sizeof(T), 1);

    void putAside() {
        std::sort(heap_.begin(), heap_.end());
        const long begin = written_;
        if (!file_.write(static_cast<off_t>(begin) * static_cast<off_t>(sizeof(T)), heap_.data(),
                         heap_.size() * sizeof(T))) {
            // Held in memory from now on.
            cannotPutAside_ = true;
            std::make_heap(heap_.begin(), heap_.end(), Later{});
            return;
        }
        written_ += static_cast<long>(heap_.size());
        heap_.clear();
        runs_.push_back({begin, written_, {}, 0});
        T first;
        if (take(runs_.size() - 1, &first)) heads_.push({first, runs_.size() - 1});
    }

    // A run that can't be read loses its own items only.
    bool take(size_t r, T* item) {
        bool failed = false;
        const bool taken = runs_[r].take(file_, kBufferItems, item, &failed);
        lost_ = lost_ || failed;
        return taken;
    }

    struct Later {
        bool operator()(const T& a, const T& b) const { return b < a; }
        bool operator()(const std::pair<T, size_t>& a, const std::pair<T, size_t>& b) const {
            return b.first < a.first;
        }
    };

    size_t heldItems_;
    std::vector<T> heap_;  // a heap by Later: its least in front
    AsideFile file_;
    long written_ = 0;
    std::vector<RunAside<T>> runs_;
    std::priority_queue<std::pair<T, size_t>, std::vector<std::pair<T, size_t>>, Later> heads_;
    bool cannotPutAside_ = false;
    bool lost_ = false;
};

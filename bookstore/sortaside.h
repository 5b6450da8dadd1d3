// Items sorted in a fixed memory however many there are: runs sorted in memory and
// put aside in a temporary file, then merged back a small buffer a run.
#pragma once

#include <algorithm>
#include <cstdio>
#include <functional>
#include <queue>
#include <type_traits>
#include <utility>
#include <vector>

template <typename T>
class SortAside {
    static_assert(std::is_trivially_copyable<T>::value, "items are put aside as bytes");

public:
    // runItems: how many are held (and sorted) at a time before they are put aside.
    explicit SortAside(size_t runItems = size_t{1} << 20)
        : runItems_(std::max<size_t>(runItems, 2)) {}
    ~SortAside() {
        if (file_ != nullptr) std::fclose(file_);
    }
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

private:
    struct Run {
        long begin, end;     // item offsets in the file
        std::vector<T> buf;  // read ahead from begin
        size_t at = 0;
    };
    static constexpr size_t kBufferItems = 4096;

    void putAside() {
        std::sort(run_.begin(), run_.end());
        if (file_ == nullptr) file_ = std::tmpfile();
        if (file_ == nullptr) {
            failed_ = true;
        } else {
            const long begin = written_;
            if (std::fwrite(run_.data(), sizeof(T), run_.size(), file_) != run_.size())
                failed_ = true;
            written_ += static_cast<long>(run_.size());
            runs_.push_back({begin, written_, {}, 0});
        }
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
        if (failed_ || std::fflush(file_) != 0) {
            failed_ = true;
            runs_.clear();
            return;
        }
        for (size_t r = 0; r < runs_.size(); ++r) {
            T first;
            if (take(r, &first)) heads_.push({first, r});
        }
    }

    // The next item of run r, read a buffer at a time.
    bool take(size_t r, T* item) {
        Run& run = runs_[r];
        if (run.at == run.buf.size()) {
            const long left = run.end - run.begin;
            if (left == 0 || failed_) return false;
            run.buf.resize(std::min<size_t>(kBufferItems, static_cast<size_t>(left)));
            if (std::fseek(file_, run.begin * static_cast<long>(sizeof(T)), SEEK_SET) != 0 ||
                std::fread(run.buf.data(), sizeof(T), run.buf.size(), file_) != run.buf.size()) {
                failed_ = true;
                return false;
            }
            run.begin += static_cast<long>(run.buf.size());
            run.at = 0;
        }
        *item = run.buf[run.at++];
        return true;
    }

    struct Later {
        bool operator()(const std::pair<T, size_t>& a, const std::pair<T, size_t>& b) const {
            return b.first < a.first;
        }
    };

    size_t runItems_;
    std::vector<T> run_;
    size_t at_ = 0;  // of run_, when nothing was put aside
    FILE* file_ = nullptr;
    long written_ = 0;
    std::vector<Run> runs_;
    std::priority_queue<std::pair<T, size_t>, std::vector<std::pair<T, size_t>>, Later> heads_;
    bool merging_ = false;
    bool failed_ = false;
};

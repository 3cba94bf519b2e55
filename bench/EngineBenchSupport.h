#pragma once

// What the engine's benchmarks share: a main thread whose work is timed,
// and the collaborators the view model needs that are not measured.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <time.h>

#include "engine/ChatStore.h"
#include "foundation/Toaster.h"
#include "platform/Scheduler.h"

namespace morlane::bench {

using Clock = std::chrono::steady_clock;

// The processor time of the calling thread, in seconds.
inline double threadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The main thread as a queue that the benchmark drains itself, timing only
// the work it runs. Asked to, it also times each piece, to find the longest
// (a stall the user would see), by the clock and by the processor time it
// took (on a busy machine the clock also counts time the thread was made to
// wait); that costs four clock reads a piece, so it is off by default.
class TimedQueue final : public Scheduler {
public:
    explicit TimedQueue(bool timeEachPiece = false) : timeEachPiece_(timeEachPiece) {}

    void post(Work work) override {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
        changed_.notify_all();
    }
    Cancellable after(double, Work) override { return {}; }
    Cancellable every(double, Work) override { return {}; }
    bool isMainThread() const override { return std::this_thread::get_id() == main_; }

    // Runs posted work until `done`; returns the seconds spent running it.
    template <class Done>
    double runUntil(Done done) {
        double busy = 0;
        while (!done()) {
            std::deque<Work> batch;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return !queue_.empty(); });
                batch.swap(queue_);
            }
            busy += timeEachPiece_ ? runEach(batch) : runAll(batch);
        }
        return busy;
    }

    // The longest piece of work run so far, in seconds; reset by `resetLongest`.
    double longest() const { return longest_; }
    double longestCpu() const { return longestCpu_; }
    void resetLongest() { longest_ = longestCpu_ = 0; }

private:
    static double runAll(std::deque<Work>& batch) {
        const auto start = Clock::now();
        for (auto& work : batch) work();
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    double runEach(std::deque<Work>& batch) {
        double busy = 0;
        for (auto& work : batch) {
            const auto start = Clock::now();
            const double cpuStart = threadSeconds();
            work();
            const double took = std::chrono::duration<double>(Clock::now() - start).count();
            busy += took;
            longest_ = std::max(longest_, took);
            longestCpu_ = std::max(longestCpu_, threadSeconds() - cpuStart);
        }
        return busy;
    }

    const bool timeEachPiece_;
    std::thread::id main_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Work> queue_;
    double longest_ = 0;
    double longestCpu_ = 0;
};

class QuietToaster final : public Toaster {
public:
    void show(const Toast&) override {}
    void showError(std::exception_ptr) override {}
};

// Storing is not what is measured.
class NoStore final : public ChatStore {
public:
    std::vector<ChatAssistant> fetchAllAssistants() override { return {}; }
    SaveResult saveDefaultAssistant() override { return true; }
    SaveResult saveConversation(const ChatConversation&) override { return true; }
    SaveResult saveMessageWithFiles(const ChatMessage&) override { return true; }
    void deleteMessage(const std::string&) override {}
    void deleteConversation(const std::string&) override {}
    SaveResult saveAssistantWithFiles(const ChatAssistant&) override { return true; }
    void deleteAssistant(const ChatAssistant&) override {}
    void deleteAssistantFile(const ChatAssistantFile&) override {}
};

}  // namespace morlane::bench

/*
 * Runs jobs on a fixed number of threads that share one deque under mutex_: run adds at the back,
 * work takes from the front, and the destructor sets stopping_ and joins.
 */
#include "platform/BackgroundQueue.h"

#include <exception>
#include <string>

#include "platform/Console.h"

namespace morlane {

// With zero threads jobs would wait forever, so the count is at least one.
BackgroundQueue::BackgroundQueue(std::size_t threadCount)
    : threadCount_(threadCount == 0 ? 1 : threadCount) {}

BackgroundQueue::~BackgroundQueue() {
    // Declared outside the lock's scope, so the dropped jobs are destroyed only after the mutex is
    // released.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(jobs_);
    }
    ready_.notify_all();
    for (auto& thread : threads_) thread.join();
}

void BackgroundQueue::run(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        jobs_.push_back(std::move(job));
        if (threads_.empty())
            for (std::size_t i = 0; i < threadCount_; ++i)
                threads_.emplace_back([this] { work(); });
    }
    ready_.notify_one();
}

void BackgroundQueue::work() {
    for (;;) {
        // Declared inside the loop, so a finished job and its captures are released before the
        // next wait.
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        try {
            job();
        } catch (const std::exception& error) {
            consoleLine(std::string("A background job failed: ") + error.what());
        } catch (...) {
            consoleLine("A background job failed");
        }
    }
}

}  // namespace morlane

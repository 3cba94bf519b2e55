#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace morlane {

// A few threads of its own for work that must stay off the main thread, such
// as reading and writing whole files: jobs run first come, first served, up
// to one per thread at a time. The threads start with the first job.
//
// When the queue goes, the jobs still waiting are dropped unrun (and released
// on the thread that lets the queue go) and the running ones are waited for.
class BackgroundQueue {
public:
    explicit BackgroundQueue(std::size_t threadCount);
    ~BackgroundQueue();
    BackgroundQueue(const BackgroundQueue&) = delete;
    BackgroundQueue& operator=(const BackgroundQueue&) = delete;

    // Safe from any thread. A job that throws is written to the console. A
    // job is released on the thread that ran it.
    void run(std::function<void()> job);

private:
    void work();

    const std::size_t threadCount_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

}  // namespace morlane

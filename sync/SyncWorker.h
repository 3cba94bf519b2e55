#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace morlane {

// The one thread on which sync keeps its state and talks to the server:
// jobs run one at a time, in posting order.
class SyncWorker {
public:
    using Job = std::function<void()>;

    SyncWorker();
    ~SyncWorker();
    SyncWorker(const SyncWorker&) = delete;
    SyncWorker& operator=(const SyncWorker&) = delete;

    // From any thread; a job posted after `stop` never runs.
    void post(Job job);

    // Lets the job under way finish, drops the rest and joins the thread.
    // Not from the worker itself.
    void stop();

    bool isWorkerThread() const { return std::this_thread::get_id() == thread_.get_id(); }

    // True once no job runs and none waits, within the limit.
    bool waitUntilIdle(std::chrono::milliseconds limit);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace morlane

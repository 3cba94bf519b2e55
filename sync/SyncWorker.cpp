/*
 * Runs posted jobs in order on one thread. One mutex guards the queue and both flags, and one
 * condition variable serves the thread waiting for jobs as well as callers waiting for idleness.
 * Stopping is final.
 */
#include "sync/SyncWorker.h"

namespace morlane {

SyncWorker::SyncWorker() : thread_([this] { run(); }) {}

SyncWorker::~SyncWorker() {
    stop();
}

void SyncWorker::post(Job job) {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    jobs_.push_back(std::move(job));
    changed_.notify_all();
}

void SyncWorker::stop() {
    std::deque<Job> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(jobs_);
        changed_.notify_all();
    }
    dropped.clear();  // outside the lock: what a job holds may post on its way out
    if (thread_.joinable()) thread_.join();
}

bool SyncWorker::waitUntilIdle(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return jobs_.empty() && !busy_; });
}

void SyncWorker::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (stopping_) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        lock.unlock();
        job();
        // Destroyed while unlocked, since what the job holds may post, and before busy_ is
        // cleared, so idle also means that its captures are gone.
        job = nullptr;
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

}  // namespace morlane

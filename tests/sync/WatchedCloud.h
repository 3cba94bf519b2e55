/*
 * Wraps a cloud database so that a test can see what a device asks of it and steer the answers.
 * WatchedCloud notes each fetch and batch in a CloudCalls, then passes the call to the inner
 * database, unless the batch is due to fail. The test holds the same CloudCalls by shared pointer:
 * it sets holdFetches, starts a sync, calls waitUntilHeld(), acts while the fetch is stopped, and
 * then calls release().
 */
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "sync/CloudDatabase.h"
#include "sync/CloudSync.h"
#include "sync/MemoryCloud.h"

namespace morlane::test {

// What a device asked of its cloud database, and a few ways to get in the
// way: failing the next batches, holding a fetch until the test lets it go.
struct CloudCalls {
    std::mutex mutex;
    // Serves both directions: a fetch announces fetchHeld and the test announces the end of
    // holdFetches, hence notify_all with a predicate on each wait.
    std::condition_variable changed;
    int fetches = 0;
    std::vector<std::optional<CloudToken>> fetchTokens;
    std::vector<std::size_t> batchSizes;
    std::vector<std::vector<CloudWrite>> batches;
    // The next batches fail with a server error, one per entry; an entry
    // that is false lets its batch through.
    std::vector<bool> failBatches;
    bool holdFetches = false;
    bool fetchHeld = false;

    void release() {
        std::lock_guard lock(mutex);
        holdFetches = false;
        changed.notify_all();
    }
    // False if no fetch was held within 20 seconds, so a sync that never fetches fails the test
    // instead of hanging it.
    [[nodiscard]] bool waitUntilHeld() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return fetchHeld; });
    }
    int fetchCount() {
        std::lock_guard lock(mutex);
        return fetches;
    }
};

class WatchedCloud final : public CloudDatabase {
public:
    // calls must not be null, since fetchChanges() and modify() use it unchecked; memoryClouds()
    // wraps only when it has one.
    WatchedCloud(std::unique_ptr<CloudDatabase> inner, std::shared_ptr<CloudCalls> calls)
        : inner_(std::move(inner)), calls_(std::move(calls)) {}

    std::optional<CloudProblem> checkAccount() override { return inner_->checkAccount(); }
    std::optional<CloudProblem> createZone(const std::string& zone) override {
        return inner_->createZone(zone);
    }
    CloudResult<CloudZoneChanges> fetchChanges(const std::string& zone,
                                               const std::optional<CloudToken>& since,
                                               std::size_t limit) override {
        {
            std::unique_lock lock(calls_->mutex);
            ++calls_->fetches;
            calls_->fetchTokens.push_back(since);
            calls_->fetchHeld = calls_->holdFetches;
            calls_->changed.notify_all();
            // The wait gives up the mutex, which release() needs. After 20 seconds the fetch goes
            // on even if nobody released it.
            calls_->changed.wait_for(lock, std::chrono::seconds(20),
                                     [&] { return !calls_->holdFetches; });
            calls_->fetchHeld = false;
        }
        return inner_->fetchChanges(zone, since, limit);
    }
    CloudResult<CloudModifyOutcome> modify(const std::string& zone,
                                           const std::vector<CloudWrite>& writes) override {
        {
            std::lock_guard lock(calls_->mutex);
            // Noted before the outcome is chosen, so failed batches are counted too.
            calls_->batchSizes.push_back(writes.size());
            calls_->batches.push_back(writes);
            if (!calls_->failBatches.empty()) {
                const bool fail = calls_->failBatches.front();
                // Each batch uses up one entry: with {false, true} the first passes, the second
                // fails without reaching inner_, and the third passes.
                calls_->failBatches.erase(calls_->failBatches.begin());
                if (fail) return CloudProblem{CloudProblem::Kind::server, "disk full"};
            }
        }
        return inner_->modify(zone, writes);
    }
    std::unique_ptr<CloudPushListener> listen(CloudPushHandlers handlers) override {
        return inner_->listen(std::move(handlers));
    }
    void interrupt() override { inner_->interrupt(); }

private:
    std::unique_ptr<CloudDatabase> inner_;
    std::shared_ptr<CloudCalls> calls_;
};

// Devices of one in-memory server, each user signing in with the password
// its settings give.
inline CloudSync::DatabaseFactory memoryClouds(std::shared_ptr<MemoryCloudServer> server,
                                               std::shared_ptr<CloudCalls> calls = nullptr) {
    // Every database made by one factory reports to the same calls, so counts from several devices
    // add up.
    return [server, calls](
               const CloudServerSettings& settings,
               const std::optional<std::string>& password) -> std::unique_ptr<CloudDatabase> {
        auto cloud = std::make_unique<MemoryCloud>(server, settings.user, password.value_or(""));
        if (!calls) return cloud;
        return std::make_unique<WatchedCloud>(std::move(cloud), calls);
    };
}

}  // namespace morlane::test

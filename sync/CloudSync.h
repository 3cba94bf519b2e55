#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/EventBus.h"
#include "platform/Cancellable.h"
#include "platform/Defaults.h"
#include "platform/Published.h"
#include "platform/Scheduler.h"
#include "platform/SecretStore.h"
#include "store/CloudService.h"
#include "store/CloudTokenItem.h"
#include "sync/CloudAccountStatus.h"
#include "sync/CloudDatabase.h"
#include "sync/CloudDefaultsKeys.h"
#include "sync/CloudServerSettings.h"
#include "sync/SyncWorker.h"

namespace morlane {

class AppDatabase;

// Cloud sync: mirrors assistants, their files and prompts of the local store
// in the user's own cloud database, in one zone ("pri-app"). It checks the
// account whenever the settings change, listens for change pushes, fetches
// the zone's changes after every push and every (re)connection, publishes
// them as events on its bus for the store to merge, and saves and deletes
// records for the rest of the program.
//
// Its state lives on one worker thread, which is also where it talks to the
// server and where bus events are published; the account status is
// published on the main thread. One fetch chain runs at a time: a push
// meanwhile queues one more. Uploads queue behind the chain, so they go
// after its merge has been written.
class CloudSync final : public CloudService, public std::enable_shared_from_this<CloudSync> {
public:
    using DatabaseFactory = std::function<std::unique_ptr<CloudDatabase>(
        const CloudServerSettings&, const std::optional<std::string>& password)>;

    struct Services {
        Scheduler& scheduler;
        Defaults& defaults;
        SecretStore& secrets;
        // Makes the client of the configured server.
        DatabaseFactory databases;
    };

    struct Options {
        // Records per fetch; a larger zone is fetched in a chain of fetches.
        std::size_t fetchLimit = 1000;
        // Waits before reconnecting to an unreachable server: the first,
        // doubled each time up to the last.
        double firstRetrySeconds = 1;
        double lastRetrySeconds = 60;
        // Where diagnostics of dropped records and ignored pushes go; none:
        // nowhere.
        std::function<void(std::string_view)> debugLog;
    };

    static constexpr std::string_view zoneName = "pri-app";

    static std::shared_ptr<CloudSync> make(Services services, Options options);
    static std::shared_ptr<CloudSync> make(Services services) { return make(services, {}); }
    // The application's factory: PostgreSQL through libpq.
    static DatabaseFactory postgres();

    ~CloudSync() override;
    CloudSync(const CloudSync&) = delete;
    CloudSync& operator=(const CloudSync&) = delete;

    CloudEventBus& eventBus() { return bus_; }

    // The account as the "Cloud" tab shows it; changed on the main thread.
    const Published<CloudAccountStatus>& accountStatus() const { return accountStatus_; }
    // Readable from any thread.
    bool accountAvailable() const { return available_; }
    bool isLoading() const { return isLoading_; }

    // Starts sync on the current file's store (main thread, once): reads
    // the stored token, the settings and the password, and checks the account.
    void startSync(std::shared_ptr<AppDatabase> store);
    // The settings or the password changed (main thread): an account change.
    void settingsChanged();
    // Fetches the zone's changes (any thread).
    void fetchZoneChanges();
    // Ends every connection and the worker (main thread). Completions of
    // work not done by then are not called. Also done by the destructor.
    void stop();

    // For tests: true once the worker has nothing to do, within the limit.
    bool waitUntilIdle(std::chrono::milliseconds limit) { return worker_.waitUntilIdle(limit); }

    // CloudService, from any thread.
    void updateItems(Database database, std::vector<CloudItem> items,
                     BatchCompletion completion) override;
    void deleteItems(Database database, std::vector<CloudItem> items,
                     BatchCompletion completion) override;
    void deleteItem(Database database, CloudItem item, ItemCompletion completion) override;
    void subscribe(std::weak_ptr<CloudSubscriber> subscriber) override;

private:
    CloudSync(Services services, Options options);

    // Main thread.
    void readSettingsThen(std::function<void(CloudServerSettings, std::optional<std::string>)> job);
    void onMain(std::function<void(CloudSync&)> work);

    // Worker: account and connections (CloudSync.cpp).
    void applySettings(CloudServerSettings settings, std::optional<std::string> password);
    void refreshAccount();
    void setAccount(CloudAccountStatus status);
    void goOffline(const CloudProblem& problem);
    void scheduleRetry();
    void startListener();
    void dropListener();
    void dropConnections();
    bool createZoneIfNeeded();
    std::shared_ptr<AppDatabase> store() const;

    // Worker: fetching (CloudSyncFetch.cpp).
    void requestFetch();
    void onPush(const CloudPush& push);
    void runChain();
    void publishRecord(const CloudRecordChange& change);
    void loadChangeToken();
    std::optional<CloudToken> cachedToken() const;
    bool sendPendingDeletes();

    // Saving and deleting (CloudSyncModify.cpp).
    void modifyLater(std::vector<CloudItem> items, bool deleting, BatchCompletion completion);
    CloudBatchResult runBatch(const std::vector<CloudItem>& items, bool deleting);

    Services services_;
    Options options_;
    Published<CloudAccountStatus> accountStatus_;
    CloudEventBus bus_;
    std::atomic<bool> available_ = false;
    std::atomic<bool> isLoading_ = false;
    std::atomic<bool> fetchQueued_ = false;
    std::atomic<bool> stopped_ = false;

    mutable std::mutex storeMutex_;
    std::shared_ptr<AppDatabase> store_;

    // Worker only.
    CloudServerSettings settings_;
    std::optional<std::string> password_;
    std::unique_ptr<CloudPushListener> listener_;
    std::uint64_t listenerGeneration_ = 0;
    std::optional<CloudTokenItem> tokenCache_;
    double nextRetry_;
    bool retryPending_ = false;
    // Numbers of this device's own batches whose pushes have not come yet:
    // those pushes bring nothing new here.
    std::set<std::int64_t> ownPushes_;

    // Replaced on the worker, interrupted from the main thread.
    std::mutex databaseMutex_;
    std::unique_ptr<CloudDatabase> database_;

    // Main thread only.
    Cancellable retryTimer_;
    // Counts the settings read; an account answer shows only while no newer
    // settings were read, so an answer about replaced settings on its way to
    // the main thread cannot overwrite "checking" for the new ones.
    std::uint64_t settingsRead_ = 0;
    // Worker only: the reading the worker's settings came from.
    std::uint64_t settingsApplied_ = 0;

    // Last: stopped first, while everything its jobs use is still there.
    SyncWorker worker_;
};

}  // namespace morlane

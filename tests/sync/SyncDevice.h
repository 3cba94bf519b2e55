#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/InMemoryDefaults.h"
#include "platform/InMemorySecretStore.h"
#include "store/AppDatabase.h"
#include "store/ChatAssistant.h"
#include "sync/CloudSync.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/TempDir.h"

namespace morlane::test {

// The events of a device's bus, as a subscriber saw them.
class BusRecorder final : public CloudSubscriber {
public:
    void handleCloudAction(const CloudAction& action) override;

    std::vector<bool> accountAnswers();
    int fetchCompletes();
    std::vector<CloudAction::FetchComplete> completes();

private:
    std::mutex mutex_;
    std::vector<CloudAction> events_;
};

// One machine of the user: its own database file, settings, keychain and
// main thread (virtual time), and cloud sync started on them as the
// application starts it.
class SyncDevice {
public:
    SyncDevice(CloudSync::DatabaseFactory databases, CloudSync::Options options = {});
    ~SyncDevice();

    void configure(const CloudServerSettings& settings, const std::string& password);
    // Subscribes the store, gives it the service and starts sync.
    void start();
    // Sync and the store as after a restart of the program on the same file.
    void restart();

    // Lets the worker and the main thread run until neither has work left;
    // false when that takes longer than the limit.
    [[nodiscard]] bool settle(std::chrono::milliseconds limit = std::chrono::seconds(20));

    // Saves an assistant (and its files) as the assistant editor does.
    ChatAssistant saveAssistant(const std::string& id, const std::string& name,
                                const std::vector<std::string>& fileIds = {});
    // Deletes an assistant as the user's deletion does: the row, and the
    // cloud record through sync.
    void deleteAssistant(const std::string& id);
    void addConversation(const std::string& id, const std::string& assistantId);

    std::vector<std::string> assistantIds();
    std::optional<std::string> assistantName(const std::string& id);
    std::vector<std::string> fileIds();
    // Rows not marked as in the cloud, as "table:id".
    std::vector<std::string> notInCloud();
    std::string conversationAssistant(const std::string& conversationId);
    int databaseChanges() const { return databaseChanges_; }

    ManualScheduler scheduler;
    TempDir folder;
    InMemoryDefaults defaults;
    InMemorySecretStore secrets;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<CloudSync> sync;
    ChatAssistant defaultAssistant;
    std::shared_ptr<BusRecorder> events = std::make_shared<BusRecorder>();

private:
    CloudSync::DatabaseFactory databases_;
    CloudSync::Options options_;
    std::atomic<int> databaseChanges_ = 0;
};

// Lets every device settle until the condition holds, for at most the
// limit (pushes travel through the server on threads of their own).
[[nodiscard]] bool eventually(const std::vector<SyncDevice*>& devices,
                              const std::function<bool()>& condition,
                              std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace morlane::test

#pragma once

#include <memory>
#include <string_view>

#include "sync/CloudSync.h"

namespace morlane {

class AppDatabase;
class Defaults;
class Scheduler;
class SecretStore;
class SettingsWindowController;
class Toast;

// Cloud sync as the application runs it: made with the application (the
// store and the engine take its service and its bus), started once the
// panel is up, its settings edited in the "Cloud" tab of the account pane,
// stopped when quitting before the databases close. Without settings it
// tells the engine that no account is there, and uploads fail at once as
// unavailable; the rows keep waiting for an account.
//
// Sync talks to the server on a thread of its own: starting, saving
// settings and stopping never wait for the network (stopping interrupts
// whatever call is under way).
class CloudWiring {
public:
    struct Services {
        Scheduler& scheduler;
        Defaults& defaults;
        SecretStore& secrets;
        Toast& toast;
    };

    // The keychain item sync reads at start-up, among the application's.
    static constexpr std::string_view passwordItem = CloudServerSettings::passwordItem;

    explicit CloudWiring(Services services,
                         CloudSync::DatabaseFactory databases = CloudSync::postgres());
    ~CloudWiring();
    CloudWiring(const CloudWiring&) = delete;
    CloudWiring& operator=(const CloudWiring&) = delete;

    CloudService& service() { return *sync_; }
    CloudEventBus& bus() { return sync_->eventBus(); }
    CloudSync& sync() { return *sync_; }

    // Adds the "Cloud" tab to the account pane.
    void addTab(SettingsWindowController& settings);
    // Starts sync on the current database file (main thread, once).
    void start(std::shared_ptr<AppDatabase> store);
    // Ends sync's connections and its thread; uploads not sent by then stay
    // marked as not in the cloud and go at the next start.
    void stop();

private:
    Services services_;
    std::shared_ptr<CloudSync> sync_;
};

}  // namespace morlane

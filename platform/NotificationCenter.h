#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>

#include "platform/Cancellable.h"

namespace morlane {

class Scheduler;

// One posted notification: its name ("NotificationDatabaseChanges", ...) and
// an optional object (the new font size, an OAuth callback URL, ...).
struct Notification {
    std::string name;
    std::any object;
};

// Named notifications between subsystems that do not know each other.
// Observers always run on the main thread: a post from the main thread
// reaches them before `post` returns, a post from another thread is handed
// to the main thread through the scheduler.
class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;

    explicit NotificationCenter(Scheduler& scheduler);
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Observes every notification named `name` until the handle goes.
    Cancellable addObserver(std::string name, Observer observer);

    void post(std::string name, std::any object = {});

private:
    struct Registry;

    Scheduler& scheduler_;
    std::shared_ptr<Registry> registry_;
};

}  // namespace morlane

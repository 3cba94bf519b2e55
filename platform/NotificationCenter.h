#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/Cancellable.h"

namespace morlane {

class Scheduler;

// The key of one notification: its name ("NotificationDatabaseChanges", ...)
// and, as its type, the object it carries (`void`: none). Each key is
// declared once, beside the service that owns the fact it tells, so a post
// and its observers meet through the compiler rather than through a string.
template <class T = void>
struct Notification {
    std::string_view name;
};

// Notifications between subsystems that do not know each other.
// Observers always run on the main thread: a post from the main thread
// reaches them before `post` returns, a post from another thread is handed
// to the main thread through the scheduler.
class NotificationCenter {
public:
    explicit NotificationCenter(Scheduler& scheduler);
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Observes every post of `key` until the handle goes.
    template <class T>
    requires(!std::is_void_v<T>) Cancellable
        observe(const Notification<T>& key,
                std::type_identity_t<std::function<void(const T&)>> observer) {
        return addObserver(key.name, [observer = std::move(observer)](const std::any& object) {
            observer(std::any_cast<const T&>(object));
        });
    }
    Cancellable observe(const Notification<>& key, std::function<void()> observer) {
        return addObserver(key.name,
                           [observer = std::move(observer)](const std::any&) { observer(); });
    }

    template <class T>
    requires(!std::is_void_v<T>) void post(const Notification<T>& key,
                                           std::type_identity_t<T> object) {
        postObject(key.name, std::any(std::move(object)));
    }
    void post(const Notification<>& key) { postObject(key.name, {}); }

private:
    using Observer = std::function<void(const std::any&)>;
    struct Registry;

    Cancellable addObserver(std::string_view name, Observer observer);
    void postObject(std::string_view name, std::any object);

    Scheduler& scheduler_;
    std::shared_ptr<Registry> registry_;
};

}  // namespace morlane

/*
 * Keeps a list of named observers and calls those whose name matches a post. A post on the main
 * thread is delivered directly, one from elsewhere through the scheduler. The list lives in a
 * shared Registry, to which handles and queued posts hold only weak references, so both do nothing
 * once the centre is gone.
 */
#include "platform/NotificationCenter.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/Scheduler.h"

namespace morlane {

struct NotificationCenter::Registry {
    struct Entry {
        std::string name;
        Observer observer;
        // Atomic because deliver reads it without holding the mutex.
        std::atomic<bool> active = true;
    };

    // Delivery works on this copy with the mutex released, so an observer may add or cancel
    // observers without deadlock. The shared pointers keep a cancelled entry alive until the round
    // ends.
    std::vector<std::shared_ptr<Entry>> snapshot() const {
        std::lock_guard lock(mutex);
        return entries;
    }

    void deliver(const std::string& name, const std::any& object) const {
        // Observers added or removed by an observer take effect from the next
        // post; one removed meanwhile is not called.
        for (const auto& entry : snapshot()) {
            if (entry->active && entry->name == name) entry->observer(object);
        }
    }

    mutable std::mutex mutex;
    std::vector<std::shared_ptr<Entry>> entries;
};

NotificationCenter::NotificationCenter(Scheduler& scheduler)
    : scheduler_(scheduler), registry_(std::make_shared<Registry>()) {}

NotificationCenter::~NotificationCenter() = default;

Cancellable NotificationCenter::addObserver(std::string_view name, Observer observer) {
    auto entry = std::make_shared<Registry::Entry>();
    entry->name = std::string(name);
    entry->observer = std::move(observer);
    {
        std::lock_guard lock(registry_->mutex);
        registry_->entries.push_back(entry);
    }
    std::weak_ptr<Registry> registry = registry_;
    std::weak_ptr<Registry::Entry> weakEntry = entry;
    return Cancellable([registry, weakEntry] {
        auto alive = registry.lock();
        auto target = weakEntry.lock();
        if (!alive || !target) return;
        std::lock_guard lock(alive->mutex);
        // Erasing alone would not stop a delivery that already holds a snapshot; the flag does.
        // The lock is declared after target, so it is released before target lets go of the entry
        // and perhaps destroys the observer.
        target->active = false;
        std::erase(alive->entries, target);
    });
}

void NotificationCenter::postObject(std::string_view name, std::any object) {
    if (scheduler_.isMainThread()) {
        registry_->deliver(std::string(name), object);
        return;
    }
    // The centre may be gone by the time the main thread gets to it.
    std::weak_ptr<Registry> registry = registry_;
    // The name is copied into a string because the view's text may be gone when the task runs.
    scheduler_.post([registry, name = std::string(name), object = std::move(object)] {
        if (auto alive = registry.lock()) alive->deliver(name, object);
    });
}

}  // namespace morlane

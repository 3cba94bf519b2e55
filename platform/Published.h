#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/Cancellable.h"

namespace morlane {

// An observable value. Subscribers see each new value before it is stored,
// so reading `value()` inside a subscriber still gives the old one; a new
// subscriber gets the current value at once. Used on the main thread; only
// the subscriber list is locked, so a handle may be dropped anywhere.
template <typename T>
class Published {
public:
    using Subscriber = std::function<void(const T&)>;

    explicit Published(T initial = T{}) : value_(std::move(initial)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& value() const { return value_; }

    void set(T newValue) {
        // A snapshot, so subscribers may subscribe or unsubscribe while being
        // told; one that is unsubscribed meanwhile is skipped.
        for (const auto& entry : subscribers_->snapshot()) {
            if (entry->active) entry->call(newValue);
        }
        value_ = std::move(newValue);
    }

    // Changes a copy of the value and publishes it (for containers).
    template <typename Change>
    void update(Change&& change) {
        T copy = value_;
        std::forward<Change>(change)(copy);
        set(std::move(copy));
    }

    Cancellable subscribe(Subscriber subscriber) const {
        auto entry = std::make_shared<Entry>(std::move(subscriber));
        entry->call(value_);
        subscribers_->add(entry);
        std::weak_ptr<List> list = subscribers_;
        std::weak_ptr<Entry> weakEntry = entry;
        return Cancellable([list, weakEntry] {
            // The published value may already be gone; then there is nothing to undo.
            if (auto alive = list.lock()) alive->remove(weakEntry.lock());
        });
    }

    std::size_t subscriberCount() const { return subscribers_->snapshot().size(); }

private:
    struct Entry {
        explicit Entry(Subscriber s) : call(std::move(s)) {}
        Subscriber call;
        std::atomic<bool> active = true;
    };

    struct List {
        std::vector<std::shared_ptr<Entry>> snapshot() const {
            std::lock_guard lock(mutex);
            return entries;
        }
        void add(std::shared_ptr<Entry> entry) {
            std::lock_guard lock(mutex);
            entries.push_back(std::move(entry));
        }
        void remove(const std::shared_ptr<Entry>& entry) {
            if (!entry) return;
            std::lock_guard lock(mutex);
            entry->active = false;
            std::erase(entries, entry);
        }
        mutable std::mutex mutex;
        std::vector<std::shared_ptr<Entry>> entries;
    };

    T value_;
    std::shared_ptr<List> subscribers_ = std::make_shared<List>();
};

}  // namespace morlane

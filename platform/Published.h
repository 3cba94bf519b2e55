#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/Cancellable.h"

namespace morlane {

// An observable value. Subscribers see each new value before it is stored,
// so reading `value()` inside a subscriber still gives the old one; a new
// subscriber gets the current value at once. Used on the main thread; only
// the subscriber list is locked, so a handle may be dropped anywhere.
//
// A set made by a subscriber while a value is being told (a clamp, say)
// waits until every subscriber has heard that value and it is stored; then
// it is told and stored in turn. So every subscriber hears the values in the
// order they were set, and the last set is the one that stays. An `update`
// made meanwhile starts from the newest value set, not from the stored one,
// so it loses nothing.
template <typename T>
class Published {
public:
    using Subscriber = std::function<void(const T&)>;

    explicit Published(T initial = T{}) : value_(std::move(initial)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& value() const { return value_; }

    void set(T newValue) {
        if (telling_) {
            queued_.push_back(std::move(newValue));
            return;
        }
        // A subscriber that throws ends the round: neither its value nor
        // what was queued behind it is stored, and the next set starts afresh.
        struct Round {
            Published& owner;
            ~Round() {
                owner.telling_ = nullptr;
                owner.queued_.clear();
            }
        } round{*this};
        T current = std::move(newValue);
        for (;;) {
            telling_ = &current;
            tell(current);
            value_ = std::move(current);
            if (queued_.empty()) break;
            current = std::move(queued_.front());
            queued_.pop_front();
        }
    }

    // Changes a copy of the newest value and publishes it (for containers).
    // A change that returns false has found nothing to change: nothing is
    // published.
    template <typename Change>
    void update(Change&& change) {
        T copy = newest();
        if constexpr (std::is_same_v<std::invoke_result_t<Change, T&>, bool>) {
            if (!std::forward<Change>(change)(copy)) return;
        } else {
            std::forward<Change>(change)(copy);
        }
        set(std::move(copy));
    }

    // Subscribing reads the value, so a read-only holder may subscribe.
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
    // The value of the last set, whether stored, being told or queued.
    const T& newest() const {
        if (!queued_.empty()) return queued_.back();
        return telling_ ? *telling_ : value_;
    }

    void tell(const T& newValue) {
        // A snapshot, so subscribers may subscribe or unsubscribe while being
        // told; one that is unsubscribed meanwhile is skipped.
        for (const auto& entry : subscribers_->snapshot()) {
            if (entry->active) entry->call(newValue);
        }
    }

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
    // The value being told, while a round is under way.
    const T* telling_ = nullptr;
    // Sets made by subscribers during the round, in order.
    std::deque<T> queued_;
    std::shared_ptr<List> subscribers_ = std::make_shared<List>();
};

}  // namespace morlane

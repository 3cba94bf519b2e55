#pragma once

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/Cancellable.h"

namespace morlane {

// The subscribers of one publisher. Emitting works on a snapshot taken under
// the publisher's lock and calls out without it, so a subscriber may
// subscribe or cancel from inside a callback; one cancelled meanwhile is
// skipped.
template <class Output>
class PublisherSubscribers {
public:
    struct Entry {
        std::function<void(const Output&)> onValue;
        std::function<void(std::exception_ptr)> onCompletion;
        std::atomic<bool> active = true;

        void value(const Output& output) const {
            if (active && onValue) onValue(output);
        }
        void complete(std::exception_ptr error) const {
            if (active && onCompletion) onCompletion(error);
        }
    };
    using Snapshot = std::vector<std::shared_ptr<Entry>>;

    // With the publisher's lock held.
    std::shared_ptr<Entry> add(std::function<void(const Output&)> onValue,
                               std::function<void(std::exception_ptr)> onCompletion) {
        auto entry = std::make_shared<Entry>();
        entry->onValue = std::move(onValue);
        entry->onCompletion = std::move(onCompletion);
        entries_.push_back(entry);
        return entry;
    }
    Snapshot snapshot() const { return entries_; }
    Snapshot takeAll() { return std::exchange(entries_, {}); }

    // A handle that detaches the entry from its publisher's state (a struct
    // with `mutex` and `subscribers`), held weakly so the handle may outlive
    // the publisher.
    template <class Owner>
    static Cancellable handle(std::weak_ptr<Owner> owner, std::weak_ptr<Entry> entry) {
        return Cancellable([owner, entry] {
            auto alive = entry.lock();
            if (!alive) return;
            alive->active = false;
            if (auto state = owner.lock()) {
                std::lock_guard lock(state->mutex);
                std::erase(state->subscribers.entries_, alive);
            }
        });
    }

private:
    Snapshot entries_;
};

}  // namespace morlane

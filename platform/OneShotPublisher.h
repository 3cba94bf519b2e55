/*
 * Delivers one outcome to callbacks, whether they subscribe before or after it is known. Publisher
 * copies and erased publishers share one State, whose mutex guards the subscriber list and the
 * outcome. Settling stores the outcome and takes the list in one locked step, then calls out
 * unlocked. Subscribing under the same lock either joins that list or finds the outcome stored, so
 * no subscriber is missed or told twice.
 */
#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/AnyPublisher.h"
#include "platform/PublisherSubscribers.h"

namespace morlane {

// A publisher of one value that it keeps: the first outcome (a value or a
// failure) is stored, and every subscriber, also one that comes after it,
// gets the value followed by "finished", or the failure. Later outcomes
// change nothing.
template <class Output>
class OneShotPublisher {
public:
    OneShotPublisher() : state_(std::make_shared<State>()) {}

    void succeed(Output value) { settle(std::move(value), nullptr); }
    void fail(std::exception_ptr error) { settle(std::nullopt, std::move(error)); }

    AnyPublisher<Output> eraseToAnyPublisher() const {
        // The closure shares the state, so the erased publisher still works after this object is
        // gone.
        return AnyPublisher<Output>([state = state_](auto onValue, auto onCompletion) {
            return subscribe(state, std::move(onValue), std::move(onCompletion));
        });
    }

private:
    struct State {
        std::mutex mutex;
        PublisherSubscribers<Output> subscribers;
        bool settled = false;
        std::optional<Output> value;
        std::exception_ptr error;
    };
    using Entry = typename PublisherSubscribers<Output>::Entry;

    static void deliver(const Entry& entry, const std::optional<Output>& value,
                        std::exception_ptr error) {
        // Both calls check `active`, so a registered subscriber that cancels while taking the
        // value gets no completion.
        if (value) entry.value(*value);
        entry.complete(error);
    }

    static Cancellable subscribe(const std::shared_ptr<State>& state,
                                 typename AnyPublisher<Output>::OnValue onValue,
                                 typename AnyPublisher<Output>::OnCompletion onCompletion) {
        std::unique_lock lock(state->mutex);
        if (!state->settled) {
            auto entry = state->subscribers.add(std::move(onValue), std::move(onCompletion));
            return PublisherSubscribers<Output>::handle(std::weak_ptr<State>(state),
                                                        std::weak_ptr<Entry>(entry));
        }
        const std::optional<Output> value = state->value;
        const std::exception_ptr error = state->error;
        // Unlocked before the callbacks, since one that subscribes again would lock the same
        // non-recursive mutex.
        lock.unlock();
        Entry entry;
        entry.onValue = std::move(onValue);
        entry.onCompletion = std::move(onCompletion);
        deliver(entry, value, error);
        // The entry was never listed, so there is nothing to cancel.
        return {};
    }

    void settle(std::optional<Output> value, std::exception_ptr error) {
        typename PublisherSubscribers<Output>::Snapshot subscribers;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->settled) return;
            state_->settled = true;
            state_->value = value;
            state_->error = error;
            // Emptying the list also lets go of the callbacks once they have been told.
            subscribers = state_->subscribers.takeAll();
        }
        for (const auto& entry : subscribers) deliver(*entry, value, error);
    }

    std::shared_ptr<State> state_;
};

}  // namespace morlane

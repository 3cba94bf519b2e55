#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/AnyPublisher.h"
#include "platform/PublisherSubscribers.h"

namespace morlane {

// A publisher that keeps no values: a subscriber gets only what is sent after
// it subscribed. It completes once (finished or failed); after that nothing
// more is sent, and a subscriber that comes later gets the completion at once.
template <class Output>
class PassthroughSubject {
public:
    PassthroughSubject() : state_(std::make_shared<State>()) {}

    void send(const Output& value) {
        typename PublisherSubscribers<Output>::Snapshot subscribers;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->completed) return;
            subscribers = state_->subscribers.snapshot();
        }
        for (const auto& entry : subscribers) entry->value(value);
    }

    // Null for "finished".
    void sendCompletion(std::exception_ptr error) {
        typename PublisherSubscribers<Output>::Snapshot subscribers;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->completed) return;
            state_->completed = true;
            state_->error = error;
            subscribers = state_->subscribers.takeAll();
        }
        for (const auto& entry : subscribers) entry->complete(error);
    }

    AnyPublisher<Output> eraseToAnyPublisher() const {
        return AnyPublisher<Output>([state = state_](auto onValue, auto onCompletion) {
            std::unique_lock lock(state->mutex);
            if (!state->completed) {
                auto entry = state->subscribers.add(std::move(onValue), std::move(onCompletion));
                return PublisherSubscribers<Output>::handle(std::weak_ptr<State>(state),
                                                            std::weak_ptr<Entry>(entry));
            }
            const std::exception_ptr error = state->error;
            lock.unlock();
            if (onCompletion) onCompletion(error);
            return Cancellable();
        });
    }

private:
    struct State {
        std::mutex mutex;
        PublisherSubscribers<Output> subscribers;
        bool completed = false;
        std::exception_ptr error;
    };
    using Entry = typename PublisherSubscribers<Output>::Entry;

    std::shared_ptr<State> state_;
};

}  // namespace morlane

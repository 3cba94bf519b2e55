#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "ai-client/Result.h"
#include "platform/Scheduler.h"

namespace morlane {

// The callback form of an operation let go of its completion without ever
// calling it: a fault of the client, reported instead of a wait forever.
class AbandonedRequestError : public std::logic_error {
public:
    explicit AbandonedRequestError(const std::string& label)
        : std::logic_error(label + " ended without an answer"), label_(label) {}
    // The operation's form, such as "retrieveThreadRun(threadId:runId:)".
    const std::string& label() const noexcept { return label_; }

private:
    std::string label_;
};

// The single answer of an operation, still to come. The request is already
// under way; dropping the Pending stops nothing, and a continuation set
// before still runs.
//
// Made with the completion that settles it. The first result settles it;
// later ones are ignored. A completion released without being called
// settles it with AbandonedRequestError.
template <class T>
class Pending {
public:
    using Continuation = std::function<void(Result<T>)>;
    using Completion = std::function<void(Result<T>)>;

    // A pending answer labelled with its operation's form, and the completion
    // to hand to the callback form.
    static std::pair<Pending, Completion> make(std::string label) {
        auto state = std::make_shared<State>(std::move(label));
        auto settler = std::make_shared<Settler>(state);
        return {Pending(state),
                [settler](Result<T> result) { settler->settle(std::move(result)); }};
    }

    // Waits for the answer (on any thread but the transport's) and returns
    // the value or throws the error.
    T get() const {
        std::unique_lock lock(state_->mutex);
        state_->settled.wait(lock, [&] { return state_->result.has_value(); });
        return state_->result->value();
    }

    // Waits at most `limit`; false when the answer has not come yet.
    template <class Rep, class Period>
    bool waitFor(std::chrono::duration<Rep, Period> limit) const {
        std::unique_lock lock(state_->mutex);
        return state_->settled.wait_for(lock, limit, [&] { return state_->result.has_value(); });
    }

    bool isReady() const {
        std::lock_guard lock(state_->mutex);
        return state_->result.has_value();
    }

    // Runs `continuation` with the result on the scheduler's thread, posted
    // once the answer is there (at once when it already is). One
    // continuation per answer. The scheduler must outlive the request.
    void then(Scheduler& scheduler, Continuation continuation) const {
        std::unique_lock lock(state_->mutex);
        if (std::exchange(state_->continued, true))
            throw std::logic_error("a continuation is already set");
        if (!state_->result) {
            state_->scheduler = &scheduler;
            state_->continuation = std::move(continuation);
            return;
        }
        Result<T> result = *state_->result;
        lock.unlock();
        scheduler.post([continuation = std::move(continuation), result = std::move(result)] {
            continuation(result);
        });
    }

    const std::string& label() const { return state_->label; }

private:
    struct State {
        explicit State(std::string l) : label(std::move(l)) {}
        const std::string label;
        mutable std::mutex mutex;
        std::condition_variable settled;
        std::optional<Result<T>> result;
        Scheduler* scheduler = nullptr;
        Continuation continuation;
        bool continued = false;
    };

    // Shared by every copy of the completion; the last copy to go settles an
    // unanswered request.
    struct Settler {
        explicit Settler(std::shared_ptr<State> s) : state(std::move(s)) {}
        ~Settler() { settle(Result<T>::failure(AbandonedRequestError(state->label))); }
        Settler(const Settler&) = delete;
        Settler& operator=(const Settler&) = delete;

        void settle(Result<T> result) {
            std::unique_lock lock(state->mutex);
            if (state->result) return;
            state->result = result;
            Scheduler* scheduler = std::exchange(state->scheduler, nullptr);
            Continuation continuation = std::exchange(state->continuation, {});
            lock.unlock();
            state->settled.notify_all();
            if (continuation)
                scheduler->post([continuation = std::move(continuation),
                                 result = std::move(result)] { continuation(result); });
        }

        std::shared_ptr<State> state;
    };

    explicit Pending(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::shared_ptr<State> state_;
};

}  // namespace morlane

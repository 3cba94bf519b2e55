#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include "ai-client/RequestTask.h"
#include "ai-client/Result.h"
#include "platform/Scheduler.h"

namespace morlane {

// The chunks of a streamed reply, read in arrival order. The request starts
// when the stream is made, not when reading starts; chunks wait in an
// unbounded buffer until read. The stream ends normally when the request
// does, or with the first failure: a chunk that failed (the service's error
// object, an event that is no chunk, bytes that are not text) or the error
// that ended the request. After the end nothing more is delivered.
//
// Destroying the stream (or cancel()) stops its request: the server sees the
// connection close, and nothing reaches the reader afterwards.
//
// Read it either by pulling (next(), which blocks) or by handing it
// callbacks that run on a scheduler (forEach()), not both.
template <class T>
class Stream {
public:
    using OnResult = std::function<void(Result<T>)>;
    using OnComplete = std::function<void(std::exception_ptr)>;
    // Starts the request with the callbacks that feed the stream.
    using Start = std::function<RequestTask(OnResult, OnComplete)>;

    static Stream start(const Start& begin) {
        auto state = std::make_shared<State>();
        Stream stream(state);
        RequestTask task =
            begin([state](Result<T> result) { state->receive(std::move(result)); },
                  [state](std::exception_ptr error) { state->end(std::move(error)); });
        std::lock_guard lock(state->mutex);
        state->task = std::move(task);
        return stream;
    }

    Stream(Stream&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
    Stream& operator=(Stream&& other) noexcept {
        if (this != &other) {
            cancel();
            state_ = std::exchange(other.state_, nullptr);
        }
        return *this;
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream() { cancel(); }

    // The next chunk, waiting for it when none is buffered; none once the
    // stream has ended normally. A stream that ended with an error throws it
    // once, after the chunks that came before it, and then reports the end.
    std::optional<T> next() {
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, [&] { return !state_->buffer.empty() || state_->ended; });
        if (!state_->buffer.empty()) {
            T chunk = std::move(state_->buffer.front());
            state_->buffer.pop_front();
            return chunk;
        }
        if (auto error = std::exchange(state_->error, nullptr)) std::rethrow_exception(error);
        return std::nullopt;
    }

    // Waits at most `limit` for a chunk or the end; false when neither came,
    // so a reader can give up instead of blocking for good.
    template <class Rep, class Period>
    bool waitFor(std::chrono::duration<Rep, Period> limit) const {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, limit,
                                        [&] { return !state_->buffer.empty() || state_->ended; });
    }

    // Hands every chunk, then the end (null for a normal one), to the
    // callbacks on the scheduler's thread, chunks buffered so far included.
    // Destroy or cancel the stream on that thread: then no callback runs
    // afterwards. The scheduler must outlive the request.
    void forEach(Scheduler& scheduler, std::function<void(T)> onChunk, OnComplete onEnd) {
        std::lock_guard lock(state_->mutex);
        if (state_->scheduler) throw std::logic_error("the stream is already being read");
        state_->scheduler = &scheduler;
        state_->onChunk = std::move(onChunk);
        state_->onEnd = std::move(onEnd);
        state_->scheduleDelivery();
    }

    // Stops reading and stops the request. Harmless when it has ended.
    void cancel() {
        if (!state_) return;
        RequestTask task;
        {
            std::lock_guard lock(state_->mutex);
            state_->cancelled = true;
            state_->ended = true;
            state_->buffer.clear();
            state_->error = nullptr;
            task = std::move(state_->task);
        }
        state_->changed.notify_all();
        task.cancel();
    }

private:
    // Shared with the request's callbacks, which keep it until the request ends.
    struct State : std::enable_shared_from_this<State> {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<T> buffer;
        bool ended = false;
        bool cancelled = false;
        std::exception_ptr error;  // the failure still to be reported
        bool endDelivered = false;
        RequestTask task;
        // Reading through callbacks.
        Scheduler* scheduler = nullptr;
        std::function<void(T)> onChunk;
        OnComplete onEnd;
        bool deliveryPosted = false;

        void receive(Result<T> result) {
            if (!result.isSuccess()) return end(result.error());
            {
                std::lock_guard lock(mutex);
                if (ended) return;
                buffer.push_back(std::move(result).value());
                scheduleDelivery();
            }
            changed.notify_all();
        }

        void end(std::exception_ptr failure) {
            {
                std::lock_guard lock(mutex);
                if (ended) return;
                ended = true;
                error = failure;
                scheduleDelivery();
            }
            changed.notify_all();
        }

        // With the lock held: one delivery at a time is waiting to run, and
        // it takes everything that has arrived by then.
        void scheduleDelivery() {
            if (!scheduler || deliveryPosted) return;
            deliveryPosted = true;
            scheduler->post([self = this->shared_from_this()] { self->deliver(); });
        }

        void deliver() {
            std::deque<T> chunks;
            bool deliverEnd = false;
            std::exception_ptr failure;
            {
                std::lock_guard lock(mutex);
                deliveryPosted = false;
                chunks.swap(buffer);
                if (ended && !endDelivered && !cancelled) {
                    deliverEnd = endDelivered = true;
                    failure = std::exchange(error, nullptr);
                }
            }
            for (auto& chunk : chunks) {
                if (isCancelled()) return;
                if (onChunk) onChunk(std::move(chunk));
            }
            if (deliverEnd && !isCancelled() && onEnd) onEnd(failure);
        }

        bool isCancelled() {
            std::lock_guard lock(mutex);
            return cancelled;
        }
    };

    explicit Stream(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::shared_ptr<State> state_;
};

}  // namespace morlane

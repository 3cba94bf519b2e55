/*
 * Records what a raw transfer reports so that a test can wait for it and inspect it afterwards.
 * The delegate's three callbacks write to one shared state under a mutex, from whatever thread the
 * transfer uses, and the accessors return copies taken under the same mutex. A test passes the
 * delegate to a transfer, waits for data or completion, and then reads the results. The waits give
 * up after answerLimit, so a stuck transfer fails the test instead of hanging it.
 */
#pragma once

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ClientTestSupport.h"
#include "ai-client/URLSessionProtocol.h"
#include "platform/TransportError.h"

namespace morlane::test {

// Everything a raw transfer reports, in order, with the reporting thread.
class TransferRecorder {
public:
    URLSessionDataDelegate delegate() {
        return {
            .onResponse =
                [s = state_](const HTTPResponse& r) {
                    std::lock_guard lock(s->mutex);
                    s->events.push_back("response " + std::to_string(r.statusCode));
                    s->response = r;
                    // No wake-up follows, because neither wait looks at the response.
                    s->threads.push_back(std::this_thread::get_id());
                },
            .onData =
                [s = state_](std::string_view bytes) {
                    std::lock_guard lock(s->mutex);
                    s->events.push_back("data");
                    // The view is copied into a string of its own, so the record does not depend
                    // on the transfer's buffer after the callback returns.
                    s->pieces.emplace_back(bytes);
                    s->threads.push_back(std::this_thread::get_id());
                    s->changed.notify_all();
                },
            .onComplete =
                [s = state_](std::exception_ptr error) {
                    std::lock_guard lock(s->mutex);
                    s->events.push_back("complete");
                    s->error = std::move(error);
                    // Counted rather than flagged, so a test can detect a second completion.
                    ++s->completions;
                    s->threads.push_back(std::this_thread::get_id());
                    s->changed.notify_all();
                },
        };
    }

    [[nodiscard]] bool waitForCompletion() {
        std::unique_lock lock(state_->mutex);
        // The predicate is checked before sleeping, so a completion that came earlier is not
        // missed, and a spurious wake-up does not end the wait. False means the time ran out.
        return state_->changed.wait_for(lock, answerLimit, [&] { return state_->completions > 0; });
    }
    [[nodiscard]] bool waitForData() {
        std::unique_lock lock(state_->mutex);
        // Returns at the first piece, while the transfer may still be running; body and pieceCount
        // can therefore grow between two calls.
        return state_->changed.wait_for(lock, answerLimit, [&] { return !state_->pieces.empty(); });
    }

    std::string body() const {
        std::lock_guard lock(state_->mutex);
        std::string out;
        // Joins the pieces in order of arrival, so the result does not depend on how the transfer
        // cut the body.
        for (const auto& p : state_->pieces) out += p;
        return out;
    }
    std::size_t pieceCount() const {
        std::lock_guard lock(state_->mutex);
        return state_->pieces.size();
    }
    std::vector<std::string> events() const {
        std::lock_guard lock(state_->mutex);
        return state_->events;
    }
    HTTPResponse response() const {
        std::lock_guard lock(state_->mutex);
        return state_->response;
    }
    int completions() const {
        std::lock_guard lock(state_->mutex);
        return state_->completions;
    }
    std::optional<TransportError::Kind> errorKind() const {
        std::lock_guard lock(state_->mutex);
        // Absent both when there was no error and when the error is of another type; failed tells
        // these two apart.
        if (auto e = errorAs<TransportError>(state_->error)) return e->kind();
        return std::nullopt;
    }
    std::exception_ptr error() const {
        std::lock_guard lock(state_->mutex);
        return state_->error;
    }
    bool failed() const {
        std::lock_guard lock(state_->mutex);
        return state_->error != nullptr;
    }
    std::vector<std::thread::id> threads() const {
        std::lock_guard lock(state_->mutex);
        return state_->threads;
    }

private:
    // Every callback adds one entry to events and one to threads under the same lock, so
    // threads[i] is the thread that reported events[i]. The pieces list grows with data only and
    // does not share that index.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> events;
        std::vector<std::string> pieces;
        HTTPResponse response;
        std::exception_ptr error;
        int completions = 0;
        std::vector<std::thread::id> threads;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace morlane::test

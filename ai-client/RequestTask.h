#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace morlane {

// A handle to one started request or stream, for stopping it. Dropping the
// handle stops nothing; cancel() stops the transfer at once (the server sees
// the connection close) and the operation then ends with a cancelled
// TransportError, unless it had already ended. An operation that failed
// before sending returns an empty handle.
class RequestTask {
public:
    RequestTask() = default;

    // A handle on anything with cancel(), held weakly: what has ended and
    // been released needs no stopping.
    template <class T>
    static RequestTask of(const std::shared_ptr<T>& target) {
        return RequestTask([weak = std::weak_ptr<T>(target)] {
            if (auto strong = weak.lock()) strong->cancel();
        });
    }

    void cancel() const {
        if (cancel_) cancel_();
    }
    // False for the handle of an operation that never sent anything.
    bool wasStarted() const { return static_cast<bool>(cancel_); }

private:
    explicit RequestTask(std::function<void()> cancel) : cancel_(std::move(cancel)) {}

    std::function<void()> cancel_;
};

}  // namespace morlane

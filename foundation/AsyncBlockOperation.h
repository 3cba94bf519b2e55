#pragma once

#include <functional>
#include <memory>

#include "foundation/AsyncOperation.h"

namespace morlane {

// An operation around a closure that gets the operation and ends it, by
// itself or through the work it starts.
class AsyncBlockOperation final : public AsyncOperation {
public:
    using Closure = std::function<void(AsyncBlockOperation& operation)>;

    static std::shared_ptr<AsyncBlockOperation> make(Closure closure) {
        return std::shared_ptr<AsyncBlockOperation>(new AsyncBlockOperation(std::move(closure)));
    }

protected:
    // A cancel that lands between `start` and here skips the closure; the
    // operation then finishes at once, since nothing else would end it.
    void main() override {
        if (isCancelled()) {
            finish();
            return;
        }
        closure_(*this);
    }

private:
    explicit AsyncBlockOperation(Closure closure) : closure_(std::move(closure)) {}

    Closure closure_;
};

}  // namespace morlane

#pragma once

#include <exception>
#include <functional>
#include <utility>

#include "platform/Cancellable.h"

namespace morlane {

// A source of values that ends once, finished or failed, seen through its
// subscribe operation only. A subscriber gets values, then at most one
// completion: a null error for "finished", else the failure. Dropping or
// cancelling the subscription stops delivery to that subscriber alone.
// Values and completions arrive on whatever thread the source emits on.
template <class Output>
class AnyPublisher {
public:
    using OnValue = std::function<void(const Output&)>;
    using OnCompletion = std::function<void(std::exception_ptr)>;
    using Subscribe = std::function<Cancellable(OnValue, OnCompletion)>;

    explicit AnyPublisher(Subscribe subscribe) : subscribe_(std::move(subscribe)) {}

    Cancellable subscribe(OnValue onValue, OnCompletion onCompletion = {}) const {
        return subscribe_(std::move(onValue), std::move(onCompletion));
    }

private:
    Subscribe subscribe_;
};

}  // namespace morlane

#pragma once

#include <mutex>
#include <utility>

namespace morlane {

// A value with its own lock: read and replaced only while holding it. The
// lock is not recursive, so code given the value in `mutate` must not touch
// the same Atomic again.
template <class T>
class Atomic {
public:
    explicit Atomic(T value = T{}) : value_(std::move(value)) {}
    Atomic(const Atomic&) = delete;
    Atomic& operator=(const Atomic&) = delete;

    T value() const {
        std::lock_guard lock(lock_);
        return value_;
    }

    void setValue(T value) {
        std::lock_guard lock(lock_);
        value_ = std::move(value);
    }

    // Reads and changes the value under one hold of the lock, so two threads
    // adding to a map cannot lose one of the additions.
    template <class F>
    decltype(auto) mutate(F&& change) {
        std::lock_guard lock(lock_);
        return std::forward<F>(change)(value_);
    }

private:
    T value_;
    mutable std::mutex lock_;
};

}  // namespace morlane

#pragma once

#include <memory>

#include "ai-records/JsonCodec.h"

namespace morlane {

// A value kept on the heap so that records can nest themselves (a schema's
// items hold properties that hold items). Copies are deep; equality compares
// the values.
template <class T>
class Indirect {
public:
    Indirect() : value_(std::make_unique<T>()) {}
    Indirect(T value) : value_(std::make_unique<T>(std::move(value))) {}
    Indirect(const Indirect& other) : value_(std::make_unique<T>(*other.value_)) {}
    Indirect(Indirect&&) noexcept = default;
    Indirect& operator=(const Indirect& other) {
        if (this != &other) value_ = std::make_unique<T>(*other.value_);
        return *this;
    }
    Indirect& operator=(Indirect&&) noexcept = default;

    const T& operator*() const { return *value_; }
    T& operator*() { return *value_; }
    const T* operator->() const { return value_.get(); }
    T* operator->() { return value_.get(); }

    friend bool operator==(const Indirect& a, const Indirect& b) { return *a.value_ == *b.value_; }

private:
    std::unique_ptr<T> value_;
};

template <class T>
struct Coding<Indirect<T>> {
    static Json encode(const Indirect<T>& value, CodingPath& path) {
        return encodeValue(*value, path);
    }
    static Indirect<T> decode(const Json& json, CodingPath& path) {
        return decodeValue<T>(json, path);
    }
};

}  // namespace morlane

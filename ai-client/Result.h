#pragma once

#include <exception>
#include <optional>
#include <utility>
#include <variant>

namespace morlane {

// The outcome of one request: the decoded value or the error that stopped it.
// Errors travel as exception pointers so that transport, decoding and service
// errors keep their own types all the way to the caller.
template <class T>
class Result {
public:
    static Result success(T value) { return Result(std::move(value)); }
    static Result failure(std::exception_ptr error) { return Result(std::move(error)); }
    template <class E>
    static Result failure(E error) {
        return Result(std::make_exception_ptr(std::move(error)));
    }

    bool isSuccess() const { return state_.index() == 0; }

    // The value; rethrows the error of a failure.
    const T& value() const& {
        if (!isSuccess()) std::rethrow_exception(error());
        return std::get<0>(state_);
    }
    T value() && {
        if (!isSuccess()) std::rethrow_exception(error());
        return std::get<0>(std::move(state_));
    }

    // Null for a success.
    std::exception_ptr error() const {
        const auto* error = std::get_if<1>(&state_);
        return error ? *error : nullptr;
    }

    // The error when it is an E (or derives from one).
    template <class E>
    std::optional<E> errorAs() const {
        if (isSuccess()) return std::nullopt;
        try {
            std::rethrow_exception(error());
        } catch (const E& e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
    }

private:
    explicit Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    explicit Result(std::exception_ptr error) : state_(std::in_place_index<1>, std::move(error)) {}

    std::variant<T, std::exception_ptr> state_;
};

}  // namespace morlane

#pragma once

#include <cstddef>
#include <exception>
#include <functional>

namespace morlane {

// A request finished without a transport error but also without a body.
class OpenAIError : public std::exception {
public:
    enum class Case { emptyData };

    explicit OpenAIError(Case c = Case::emptyData) : case_(c) {}
    static OpenAIError emptyData() { return OpenAIError(Case::emptyData); }

    Case errorCase() const noexcept { return case_; }
    // No description of its own: the generic text for an undescribed error.
    const char* what() const noexcept override { return "The operation couldn't be completed."; }

    bool operator==(const OpenAIError& other) const { return case_ == other.case_; }

private:
    Case case_;
};

}  // namespace morlane

template <>
struct std::hash<morlane::OpenAIError> {
    std::size_t operator()(const morlane::OpenAIError& error) const noexcept {
        return std::hash<int>{}(static_cast<int>(error.errorCase()));
    }
};

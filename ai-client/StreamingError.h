#pragma once

#include <cstddef>
#include <exception>
#include <functional>

namespace morlane {

// A streamed event that could not be read (`StreamingSession::StreamingError`).
class StreamingError : public std::exception {
public:
    enum class Case {
        unknownContent,  // the event's bytes are not UTF-8 text
        emptyContent,    // part of the type; nothing raises it
    };

    explicit StreamingError(Case c) : case_(c) {}
    static StreamingError unknownContent() { return StreamingError(Case::unknownContent); }
    static StreamingError emptyContent() { return StreamingError(Case::emptyContent); }

    Case errorCase() const noexcept { return case_; }
    const char* what() const noexcept override {
        return case_ == Case::unknownContent ? "The streamed content could not be read."
                                             : "The streamed content was empty.";
    }

    bool operator==(const StreamingError& other) const { return case_ == other.case_; }

private:
    Case case_;
};

}  // namespace morlane

template <>
struct std::hash<morlane::StreamingError> {
    std::size_t operator()(const morlane::StreamingError& error) const noexcept {
        return std::hash<int>{}(static_cast<int>(error.errorCase()));
    }
};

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
        eventTooLong,    // a line or an event passed the decoder's limit; the stream stops
    };

    explicit StreamingError(Case c) : case_(c) {}
    static StreamingError unknownContent() { return StreamingError(Case::unknownContent); }
    static StreamingError emptyContent() { return StreamingError(Case::emptyContent); }
    static StreamingError eventTooLong() { return StreamingError(Case::eventTooLong); }

    Case errorCase() const noexcept { return case_; }
    const char* what() const noexcept override {
        switch (case_) {
            case Case::unknownContent:
                return "The streamed content could not be read.";
            case Case::emptyContent:
                return "The streamed content was empty.";
            case Case::eventTooLong:
                return "The server sent a streamed event too long to read; the reply was stopped.";
        }
        return "";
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

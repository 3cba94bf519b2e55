#pragma once

#include <exception>
#include <string>

#include "foundation/AppError.h"

namespace morlane {

// Why the assistant editor refuses to save what its form holds. The checks
// run in this order and the first failing one is the error.
class ChatPromoptError : public std::exception, public AppError {
public:
    enum class Kind {
        chooseIcon,   // no tab icon chosen
        nameEmpty,    // the name field is empty
        promptEmpty,  // the instructions are empty
        apiDiff,      // an edit would turn a chat assistant into an API one, or back
    };

    explicit ChatPromoptError(Kind kind);

    Kind kind() const noexcept { return kind_; }
    std::string message() const override { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }
    bool operator==(const ChatPromoptError& other) const { return kind_ == other.kind_; }

private:
    Kind kind_;
    std::string message_;
};

}  // namespace morlane

#pragma once

#include <exception>
#include <string>

#include "foundation/AppError.h"

namespace morlane {

// How an icon upload or the icon list failed, as the completions of the
// hosted backend's icon operations report it.
class MorlaneIconError : public std::exception, public AppError {
public:
    enum class Kind {
        fail,              // with a message of its own
        fileDoesNotExist,  // the chosen file cannot be read
    };

    static MorlaneIconError fail(std::string message);
    static MorlaneIconError fileDoesNotExist();

    Kind kind() const noexcept { return kind_; }
    std::string message() const override { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    MorlaneIconError(Kind kind, std::string message);

    Kind kind_;
    std::string message_;
};

}  // namespace morlane

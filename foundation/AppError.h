#pragma once

#include <string>

namespace morlane {

// A failure meant for the user's eyes. The toasts show `message()` and
// nothing else, so it must read as a finished sentence in the user's
// language.
class AppError {
public:
    virtual ~AppError() = default;
    virtual std::string message() const = 0;
};

}  // namespace morlane

#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace morlane {

// The transient messages shown over the panel. The engine only asks for
// them; the toolkit draws them. Called on the main thread.
class Toaster {
public:
    enum class Kind { success, warning, error, info };

    struct Toast {
        Kind kind = Kind::info;
        std::string title;
        std::string subtitle;
        double duration = 3;
        bool operator==(const Toast&) const = default;
    };

    virtual ~Toaster() = default;

    virtual void show(const Toast& toast) = 0;
    // An error toast with the error's message; a cancelled request shows
    // nothing.
    virtual void showError(std::exception_ptr error) = 0;
};

// The sentence an error toast shows for a failure, from whoever knows the
// failures; none for one that is the user's own doing (a stopped request),
// which shows nothing.
using FailureWording = std::function<std::optional<std::string>(std::exception_ptr)>;

}  // namespace morlane

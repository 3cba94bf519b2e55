/*
 * Writes toasts and errors to the console, one line per toast. Errors are reduced to a title first
 * and then take the same path as ordinary toasts.
 */
#include "app/ConsoleToaster.h"

#include <string>

#include "engine/ChatError.h"
#include "platform/Console.h"
#include "ui-kit/core/AppError.h"

namespace morlane {

namespace {

const char* kindName(Toaster::Kind kind) {
    switch (kind) {
        case Toaster::Kind::success:
            return "success";
        case Toaster::Kind::warning:
            return "warning";
        case Toaster::Kind::error:
            return "error";
        case Toaster::Kind::info:
            return "info";
    }
    // Reached only by a value outside the enumerators.
    return "info";
}

}  // namespace

void ConsoleToaster::show(const Toast& toast) {
    // A warning titled "Offline" with the subtitle "Retrying" reads "[warning] Offline —
    // Retrying".
    std::string line = std::string("[") + kindName(toast.kind) + "] " + toast.title;
    if (!toast.subtitle.empty()) line += " — " + toast.subtitle;
    consoleLine(line);
}

void ConsoleToaster::showError(std::exception_ptr error) {
    // The null test must come first: rethrowing a null exception pointer is undefined. Cancelled
    // requests are dropped silently.
    if (!error || isURLCancelled(error)) return;
    std::string message;
    // An exception_ptr can't be inspected directly, so it is rethrown to tell an AppError, which
    // carries its own message, from the rest.
    try {
        std::rethrow_exception(error);
    } catch (const AppError& appError) {
        message = appError.message();
    } catch (...) {
        message = localizedDescription(error);
    }
    show({.kind = Kind::error, .title = message});
}

}  // namespace morlane

/*
 * Sorts failures of many types into the chat engine's own error and into wording for users or the
 * console. An exception pointer hides its type, so the functions that take one rethrow it and
 * catch it by reference, which keeps the dynamic type for the casts that follow. User wording
 * comes together in describe(), reached from ChatError::from and, through localizedDescription,
 * from toastWording. textDescription goes around it and reads what() directly.
 */
#include "engine/ChatError.h"

#include <optional>

#include "ai-records/APIErrorResponse.h"
#include "ai-records/CodingError.h"
#include "foundation/LocalizedText.h"
#include "platform/Console.h"
#include "platform/TransportError.h"

namespace morlane {

namespace {

// What the platform says of an error that says nothing itself.
constexpr const char* undescribed = "The operation couldn't be completed.";

// Gives nothing for a null pointer or an error of another type, so the comparisons in the three
// predicates below are then simply false.
std::optional<TransportError::Kind> transportKind(const std::exception_ptr& error) {
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const TransportError& e) {
        return e.kind();
    } catch (...) {
        return std::nullopt;
    }
}

// The typed checks come before what() because these errors carry wording of their own. A ChatError
// is both a std::exception and an AppError, so it is caught by the last cast and gives its
// message().
std::string describe(const std::exception& error) {
    if (const auto* e = dynamic_cast<const TransportError*>(&error))
        return std::string(e->localizedDescription());
    if (const auto* e = dynamic_cast<const DecodingError*>(&error))
        return e->localizedDescription();
    if (const auto* e = dynamic_cast<const EncodingError*>(&error))
        return e->localizedDescription();
    if (const auto* e = dynamic_cast<const AppError*>(&error)) return e->message();
    // The service's error objects, the HTTP status errors and the client's
    // own errors describe themselves in what().
    const char* text = error.what();
    return text && *text ? text : undescribed;
}

}  // namespace

ChatError::ChatError(Case c, std::string failMessage, std::string backEnd)
    : case_(c), failMessage_(std::move(failMessage)), backEnd_(std::move(backEnd)) {}

// Null tells message() and what() to use the stored payload instead. The switch has no default, so
// a compiler can warn when a new case is left out.
const LocalizedText* ChatError::text() const noexcept {
    switch (case_) {
        case Case::fail:
        case Case::notSetUp:
            return nullptr;
        case Case::cancel:
            return &LocalizedText::cancel;
        case Case::timeout:
            return &LocalizedText::requestTimeout;
        case Case::networkUnReaceable:
            return &LocalizedText::networkUnreaceable;
        case Case::unauthorized:
            return &LocalizedText::notLoggedIn;
        case Case::placeholderNil:
            return &LocalizedText::messagePlaceholderNil;
    }
    return nullptr;
}

std::string ChatError::message() const {
    const auto* localized = text();
    return localized ? localized->value() : failMessage_;
}

const char* ChatError::what() const noexcept {
    // A text keeps its value for the life of the process, so the pointer
    // stays good.
    const auto* localized = text();
    // For a payload case the pointer reaches into this object and is valid only as long as the
    // object lives and is not assigned to.
    return localized ? localized->value().c_str() : failMessage_.c_str();
}

ChatError ChatError::from(std::exception_ptr error) {
    if (!error) {
        consoleLine(std::string("请求失败:") + undescribed);
        return fail(undescribed);
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        // The result is returned by value, so it does not depend on the exception, which may be
        // gone after the handler.
        return from(e);
    } catch (...) {
        consoleLine(std::string("请求失败:") + undescribed);
        return fail(undescribed);
    }
}

ChatError ChatError::from(const std::exception& error) {
    if (const auto* chatError = dynamic_cast<const ChatError*>(&error)) return *chatError;
    if (const auto* transport = dynamic_cast<const TransportError*>(&error)) {
        switch (transport->kind()) {
            case TransportError::Kind::cancelled:
                return cancel();
            case TransportError::Kind::timedOut:
                return timeout();
            case TransportError::Kind::notConnectedToInternet:
                return networkUnReaceable();
            // Other transport kinds leave the switch and are handled like any remaining failure.
            default:
                break;
        }
    }
    // The console gets the raw what(), while the returned error carries the user wording. The
    // cases returned above are not logged.
    consoleLine(std::string("请求失败:") + error.what());
    return fail(describe(error));
}

bool isURLCancelled(std::exception_ptr error) {
    return transportKind(error) == TransportError::Kind::cancelled;
}

bool isURLTimedOut(std::exception_ptr error) {
    return transportKind(error) == TransportError::Kind::timedOut;
}

bool isNotConnectedToInternet(std::exception_ptr error) {
    return transportKind(error) == TransportError::Kind::notConnectedToInternet;
}

std::string localizedDescription(std::exception_ptr error) {
    if (!error) return undescribed;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return describe(e);
    } catch (const AppError& e) {
        // The panes' own refusals are AppErrors that are no std::exception.
        return e.message();
    } catch (...) {
        return undescribed;
    }
}

std::optional<std::string> toastWording(std::exception_ptr error) {
    // A stopped chat is a ChatError, not a TransportError, so isURLCancelled is false for it and
    // the rethrow below has to look for Case::cancel.
    if (!error || isURLCancelled(error)) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const ChatError& chatError) {
        if (chatError.errorCase() == ChatError::Case::cancel) return std::nullopt;
    } catch (...) {
    }
    // Reached by all other failures, since the empty handler above swallows types that are no
    // ChatError. A ChatError::timeout(), for example, passes both checks and comes back as its
    // localized text.
    return localizedDescription(error);
}

std::string textDescription(std::exception_ptr error) {
    if (!error) return undescribed;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        const char* text = e.what();
        return text && *text ? text : undescribed;
    } catch (...) {
        return undescribed;
    }
}

}  // namespace morlane

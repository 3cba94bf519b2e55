#pragma once

#include <exception>
#include <string>

#include "foundation/AppError.h"

namespace morlane {

// A failure of the hosted backend's sign-in, rows or storage that is not the
// transport's own (those stay TransportError). Its message is what the pane
// shows; it never holds a password, token, code or verifier, nor the body of
// an answer the app could not read.
class HostedBackendError : public std::exception, public AppError {
public:
    enum class Kind {
        notConfigured,        // no address or public key in the settings
        invalidAddress,       // the address is not https (or http to this computer)
        invalidPublicKey,     // the key cannot be sent as a header
        addressMissing,       // a key was typed without an address
        publicKeyMissing,     // an address was typed without a key
        service,              // the backend refused, with a message of its own
        unreadableAnswer,     // an answer that is not the expected JSON
        sessionEnded,         // the backend no longer accepts the session
        signOutNotReached,    // signed out here, the server was not told
        invalidCallback,      // not an address of the app's callback scheme
        callbackNotPending,   // no sign-in started here matches it, or it was used
        callbackExpired,      // its sign-in is older than the time allowed
        callbackWithTokens,   // it carries tokens where a code belongs
        callbackWithoutCode,  // neither a code nor an error
        callbackFailed,       // the provider or the backend reported an error
        randomUnavailable,    // no random bytes for the sign-in's secrets
    };

    explicit HostedBackendError(Kind kind);
    // The backend's own refusal: its status, its error code ("" when none) and
    // its message.
    static HostedBackendError service(int statusCode, std::string code, std::string text);
    static HostedBackendError unreadableAnswer(int statusCode);
    // An error carried back by a sign-in callback, with its description.
    static HostedBackendError callbackFailed(std::string description);

    Kind kind() const noexcept { return kind_; }
    // The HTTP status of `service` and `unreadableAnswer`, else 0.
    int statusCode() const noexcept { return statusCode_; }
    // The backend's error code of `service` ("invalid_grant"), else "".
    const std::string& code() const noexcept { return code_; }

    std::string message() const override { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    HostedBackendError(Kind kind, int statusCode, std::string code, std::string message);

    Kind kind_;
    int statusCode_ = 0;
    std::string code_;
    std::string message_;
};

// The HTTP status of a backend's answer that failed as a HostedBackendError;
// 0 for anything else (a transport failure, no error at all).
int backendStatusOf(std::exception_ptr error);

// Text from outside (a server's message, a callback's description) made fit
// for a toast: valid UTF-8, control characters dropped, white space runs
// folded, cut to a few hundred bytes on a character boundary.
std::string displayableText(std::string_view text);

}  // namespace morlane

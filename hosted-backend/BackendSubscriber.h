#pragma once

#include <string_view>

#include "engine/EventBus.h"

namespace morlane {

// What happened to the sign-in of the hosted backend. The service reports
// `signedIn` or `signedOut` once when it starts, then one event per change.
enum class AuthEvent {
    passwordRecovery,
    signedIn,
    signedOut,
    tokenRefreshed,
    userUpdated,
    userDeleted,
};

// The event's name as the console line and the tests spell it.
constexpr std::string_view authEventName(AuthEvent event) {
    switch (event) {
        case AuthEvent::passwordRecovery:
            return "passwordRecovery";
        case AuthEvent::signedIn:
            return "signedIn";
        case AuthEvent::signedOut:
            return "signedOut";
        case AuthEvent::tokenRefreshed:
            return "tokenRefreshed";
        case AuthEvent::userUpdated:
            return "userUpdated";
        case AuthEvent::userDeleted:
            return "userDeleted";
    }
    return "unknown";
}

// Anything that wants to hear of sign-in changes subscribes to the service's
// bus with this role. Events arrive on the main thread, after the service's
// `user` already shows the change.
class BackendSubscriber {
public:
    virtual ~BackendSubscriber() = default;
    virtual void authStateChanged(AuthEvent event) = 0;
};

// The bus on which the hosted-backend service announces auth events.
class BackendEventBus : public EventBus<BackendSubscriber> {
public:
    using EventBus::EventBus;
    void publish(AuthEvent event) {
        EventBus::publish([event](BackendSubscriber& s) { s.authStateChanged(event); });
    }
};

}  // namespace morlane

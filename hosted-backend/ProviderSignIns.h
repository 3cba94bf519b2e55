#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hosted-backend/OAuthCallback.h"

namespace morlane {

// The provider sign-ins started from this app and not yet finished. A
// callback is only taken when it names one of them by its random state, and
// only once, so an address crafted elsewhere cannot sign the app in to
// someone else's account. Each sign-in carries the proof-key verifier that
// the code exchange must present.
class ProviderSignIns {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    // How long the user has to finish a sign-in in the browser.
    static constexpr std::chrono::seconds lifetime{600};

    struct Pending {
        std::string state;
        std::string verifier;
        // The redirect address sent with it (the callback address with the
        // state), which the code exchange repeats.
        std::string redirect;
        TimePoint expiresAt;
    };

    struct Accepted {
        Pending signIn;
        std::string code;
    };

    // Starts a sign-in with a new state and verifier. Throws HostedBackendError
    // (`randomUnavailable`).
    const Pending& begin(TimePoint now);

    // Checks a callback against the pending sign-ins and uses up the one it
    // names. Throws HostedBackendError: `callbackWithTokens`,
    // `callbackNotPending` (no state, an unknown or used one),
    // `callbackExpired`, `callbackFailed` (the callback reports an error; its
    // sign-in is used up) or `callbackWithoutCode`.
    Accepted accept(const OAuthCallback& callback, TimePoint now);

    // A sign-in succeeded: the others are over too.
    void endAll();

    // Ends the sign-ins whose time ran out by `now`; their callbacks are then
    // refused as expired.
    void expire(TimePoint now);

    bool hasPending() const { return !pending_.empty(); }
    // The earliest time a pending sign-in runs out.
    std::optional<TimePoint> nextExpiry() const;

private:
    enum class Ended { used, expired };

    std::vector<Pending> pending_;
    std::map<std::string, Ended> ended_;
};

}  // namespace morlane

/*
 * Keeps sign-ins in two places: a vector of those still open, and a map from state to how a
 * finished one ended. begin adds to the vector; accept, expire and endAll move entries from it to
 * the map, which is how a late callback is told from an unknown or repeated one. Callers pass in
 * the current time.
 */
#include "hosted-backend/ProviderSignIns.h"

#include <algorithm>

#include "hosted-backend/HostedBackendError.h"
#include "hosted-backend/Pkce.h"

namespace morlane {

namespace {

using Kind = HostedBackendError::Kind;

}  // namespace

// The reference points into the vector, so it holds only until the next call that adds or removes
// a sign-in.
const ProviderSignIns::Pending& ProviderSignIns::begin(TimePoint now) {
    Pending pending;
    pending.state = randomUrlSafeToken(24);
    pending.verifier = makeCodeVerifier();
    pending.redirect = std::string(oauthRedirectAddress) + "?state=" + pending.state;
    pending.expiresAt = now + lifetime;
    pending_.push_back(std::move(pending));
    return pending_.back();
}

ProviderSignIns::Accepted ProviderSignIns::accept(const OAuthCallback& callback, TimePoint now) {
    if (callback.carriesTokens()) throw HostedBackendError(Kind::callbackWithTokens);
    const auto state = callback.parameter("state");
    if (!state) throw HostedBackendError(Kind::callbackNotPending);
    const auto it = std::ranges::find(pending_, *state, &Pending::state);
    if (it == pending_.end()) {
        const auto ended = ended_.find(*state);
        if (ended != ended_.end() && ended->second == Ended::expired)
            throw HostedBackendError(Kind::callbackExpired);
        throw HostedBackendError(Kind::callbackNotPending);
    }
    // Copied out and erased before the remaining checks, so a callback that then fails on expiry,
    // a reported error or a missing code can't be tried again with the same state.
    Pending signIn = *it;
    pending_.erase(it);
    if (now >= signIn.expiresAt) {
        ended_[signIn.state] = Ended::expired;
        throw HostedBackendError(Kind::callbackExpired);
    }
    ended_[signIn.state] = Ended::used;
    if (const auto error = callback.parameter("error")) {
        throw HostedBackendError::callbackFailed(
            callback.parameter("error_description").value_or(*error));
    }
    auto code = callback.parameter("code");
    if (!code || code->empty()) throw HostedBackendError(Kind::callbackWithoutCode);
    return {std::move(signIn), std::move(*code)};
}

void ProviderSignIns::endAll() {
    for (const auto& pending : pending_) ended_[pending.state] = Ended::used;
    pending_.clear();
}

void ProviderSignIns::expire(TimePoint now) {
    std::erase_if(pending_, [&](const Pending& pending) {
        // Same boundary as in accept: a sign-in begun at 0 s is over at exactly 600 s.
        if (now < pending.expiresAt) return false;
        ended_[pending.state] = Ended::expired;
        return true;
    });
}

std::optional<ProviderSignIns::TimePoint> ProviderSignIns::nextExpiry() const {
    if (pending_.empty()) return std::nullopt;
    return std::ranges::min(pending_, {}, &Pending::expiresAt).expiresAt;
}

}  // namespace morlane

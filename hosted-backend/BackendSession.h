#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "ai-records/JsonCodec.h"
#include "hosted-backend/User.h"

namespace morlane {

// A signed-in session of the hosted backend. Its tokens are secrets: they
// live in memory and in one keychain item, and go nowhere else.
struct BackendSession {
    using TimePoint = std::chrono::system_clock::time_point;

    std::string address;  // the backend that issued it; its tokens go nowhere else
    std::string accessToken;
    std::string refreshToken;
    TimePoint expiresAt;
    // When to renew it: a minute before it expires, or half-way through a
    // shorter life, so a refresh never runs in a loop.
    TimePoint refreshAt;
    User user;

    bool operator==(const BackendSession&) const = default;
};

// The session in a token answer of the backend (access and refresh token,
// lifetime in seconds, the user), received at `now`. Throws
// HostedBackendError::unreadableAnswer(statusCode) when the answer is not one.
BackendSession sessionFromTokenAnswer(const Json& answer, std::string address,
                                      BackendSession::TimePoint now, int statusCode);

// The keychain item's text, and back. Reading gives nothing for text that is
// not a stored session.
std::string storedSessionText(const BackendSession& session);
std::optional<BackendSession> sessionFromStoredText(std::string_view text);

}  // namespace morlane

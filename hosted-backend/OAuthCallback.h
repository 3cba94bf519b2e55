#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morlane {

// Where provider sign-ins come back to: the app's own URL scheme.
inline constexpr std::string_view oauthRedirectAddress = "morlane-oauth://oauth";

// An address that arrived on the app's callback scheme, taken apart.
class OAuthCallback {
public:
    // Absent unless the scheme is exactly "morlane-oauth" and the host exactly
    // "oauth" (letter case counts). A path is allowed and ignored.
    static std::optional<OAuthCallback> parse(std::string_view url);

    // A parameter of the query or the fragment, percent-decoded ("+" in the
    // query is a blank). Absent when missing, and also when it is given more
    // than once: which of two states or codes was meant cannot be told.
    std::optional<std::string> parameter(std::string_view name) const;

    // True when the address carries tokens itself (in its query or fragment)
    // instead of a one-time code.
    bool carriesTokens() const;

private:
    std::vector<std::pair<std::string, std::string>> parameters_;
};

}  // namespace morlane

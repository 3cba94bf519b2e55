#pragma once

#include <string_view>

namespace morlane {

// The sign-in providers the app offers, by the names the backend knows them.
enum class OAuthProvider { google, github, twitter };

constexpr std::string_view oauthProviderName(OAuthProvider provider) {
    switch (provider) {
        case OAuthProvider::google:
            return "google";
        case OAuthProvider::github:
            return "github";
        case OAuthProvider::twitter:
            return "twitter";
    }
    return "";
}

}  // namespace morlane

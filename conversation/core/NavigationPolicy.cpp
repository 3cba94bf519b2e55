#include "conversation/core/NavigationPolicy.h"

#include <array>
#include <cctype>

namespace morlane {

namespace {

constexpr std::array<std::string_view, 3> kExternalSchemes = {"http", "https", "mailto"};

bool isSchemeChar(char c, bool first) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) return true;
    return !first && (std::isdigit(u) || c == '+' || c == '-' || c == '.');
}

}  // namespace

std::string NavigationPolicy::schemeOf(std::string_view url) {
    std::string scheme;
    for (std::size_t i = 0; i < url.size(); ++i) {
        if (url[i] == ':') return i == 0 ? std::string() : scheme;
        if (!isSchemeChar(url[i], i == 0)) return {};
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(url[i])));
    }
    return {};
}

NavigationDecision NavigationPolicy::decide(std::string_view url, NavigationKind kind,
                                            bool mainFrame) const {
    if (!mainFrame) return NavigationDecision::refuse;
    if (kind == NavigationKind::linkClicked) {
        const std::string scheme = schemeOf(url);
        for (std::string_view external : kExternalSchemes) {
            if (scheme == external) return NavigationDecision::openExternally;
        }
        return NavigationDecision::refuse;
    }
    return url == pageUrl_ ? NavigationDecision::accept : NavigationDecision::refuse;
}

}  // namespace morlane

/*
 * Decides whether a navigation is accepted in the page, handed to an outside program or refused,
 * and prepares the address that goes outside. Both halves rest on the lower-cased scheme read from
 * the front of the address. Clicked links are judged by that scheme, while other main-frame
 * navigations must match the page's own address. A mailto address is rebuilt with just its subject
 * and body fields; other addresses pass through unchanged.
 */
#include "conversation/core/NavigationPolicy.h"

#include <array>
#include <cctype>
#include <string>

namespace morlane {

namespace {

constexpr std::array<std::string_view, 3> kExternalSchemes = {"http", "https", "mailto"};

bool isSchemeChar(char c, bool first) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) return true;
    return !first && (std::isdigit(u) || c == '+' || c == '-' || c == '.');
}

// The field's name with its percent escapes read, in lower case, so that
// `%61ttach` is known for what it is.
std::string fieldName(std::string_view field) {
    const std::string_view name = field.substr(0, field.find('='));
    std::string decoded;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // An escape needs two hex digits within the name, so a cut-off one such as "%4" stays as
        // written and the conversion below never meets a non-digit.
        if (name[i] == '%' && i + 2 < name.size() &&
            std::isxdigit(static_cast<unsigned char>(name[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(name[i + 2]))) {
            decoded +=
                static_cast<char>(std::stoi(std::string(name.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            decoded += name[i];
        }
    }
    for (char& c : decoded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return decoded;
}

}  // namespace

std::string NavigationPolicy::externalUrl(std::string_view url) {
    if (schemeOf(url) != "mailto") return std::string(url);
    // The fragment goes first, so a '?' inside it is not taken for the start of the query.
    const std::string_view withoutFragment = url.substr(0, url.find('#'));
    const std::size_t question = withoutFragment.find('?');
    std::string result(withoutFragment.substr(0, question));
    if (question == std::string_view::npos) return result;
    std::string_view query = withoutFragment.substr(question + 1);
    // Becomes '&' once a field is kept: "mailto:x?cc=y&subject=Hi&body=Yo" gives
    // "mailto:x?subject=Hi&body=Yo". Kept fields are copied with their escapes untouched.
    char separator = '?';
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view field = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const std::string name = fieldName(field);
        if (name != "subject" && name != "body") continue;
        result += separator;
        result += field;
        separator = '&';
    }
    return result;
}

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
    // The whole string must match, so even an added fragment is refused.
    return url == pageUrl_ ? NavigationDecision::accept : NavigationDecision::refuse;
}

}  // namespace morlane

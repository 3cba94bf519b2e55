/*
 * Decides what a start of the program asks for, and packs argument lists into bytes and back.
 * LaunchRequest::from() compares each argument with the known options and then tries it as a
 * callback link through isOAuthCallback(). The encoding ends each argument with a zero byte, and
 * decoding relies on that.
 */
#include "shell/core/LaunchRequest.h"

namespace morlane {

namespace {

constexpr std::string_view callbackScheme = "morlane-oauth";
constexpr std::string_view callbackHost = "oauth";

// The host of an authority "[user@]host[:port]".
std::string_view hostOf(std::string_view authority) {
    // User info goes first, since it may hold a colon itself: "u:p@oauth:80" becomes "oauth:80",
    // then "oauth".
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    if (const auto colon = authority.find(':'); colon != std::string_view::npos)
        authority = authority.substr(0, colon);
    return authority;
}

}  // namespace

bool isOAuthCallback(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || text.substr(0, colon) != callbackScheme) return false;
    auto rest = text.substr(colon + 1);
    if (!rest.starts_with("//")) return false;
    rest.remove_prefix(2);
    const auto end = rest.find_first_of("/?#");
    return hostOf(rest.substr(0, end)) == callbackHost;
}

LaunchRequest LaunchRequest::from(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return {Kind::showPanel, {}};
    // The first argument that is recognised wins and unknown ones before it are skipped. If none
    // is, the result is ignore, unlike the empty list, which shows the panel.
    for (const auto& argument : arguments) {
        if (argument == "--show-panel") return {Kind::showPanel, {}};
        if (argument == "--hide-panel") return {Kind::hidePanel, {}};
        if (argument == "--toggle-panel") return {Kind::togglePanel, {}};
        if (argument == "--settings") return {Kind::showSettings, {}};
        if (isOAuthCallback(argument)) return {Kind::oauthCallback, argument};
    }
    return {Kind::ignore, {}};
}

std::string encodeLaunchArguments(const std::vector<std::string>& arguments) {
    std::string bytes;
    for (const auto& argument : arguments) {
        bytes += argument;
        // A terminator rather than a separator, so empty arguments survive: no bytes mean no
        // arguments, one zero byte means one empty argument.
        bytes += '\0';
    }
    return bytes;
}

std::optional<std::vector<std::string>> decodeLaunchArguments(std::string_view bytes) {
    // Refuses a cut-off message. It also guarantees that find() below succeeds; with npos, end + 1
    // would be 0 and the loop would not finish.
    if (!bytes.empty() && bytes.back() != '\0') return std::nullopt;
    std::vector<std::string> arguments;
    while (!bytes.empty()) {
        const auto end = bytes.find('\0');
        arguments.emplace_back(bytes.substr(0, end));
        bytes.remove_prefix(end + 1);
    }
    return arguments;
}

}  // namespace morlane

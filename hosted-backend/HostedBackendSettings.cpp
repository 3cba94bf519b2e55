/*
 * Checks a backend address and public key and brings them to one normal form. validated serves
 * settings that are already held, and fromFields serves typed text, telling apart which field is
 * blank before it calls validated. Both therefore accept the same values. The address is cut into
 * scheme, authority and path, each checked separately and then joined again.
 */
#include "hosted-backend/HostedBackendSettings.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include "ai-client/LocalAddress.h"
#include "hosted-backend/HostedBackendError.h"

namespace morlane {

namespace {

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(blanks);
    // Blank text must leave here, since substr throws when its start is npos.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string lowercased(std::string_view text) {
    std::string out(text);
    // The parameter is unsigned because std::tolower is undefined for negative values other than
    // EOF, which a plain char above 0x7F can be.
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool isUnreserved(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool isPort(std::string_view text) {
    // Five digits at most keep std::stoi from overflowing; 99999 still converts and then fails the
    // range check below.
    if (text.empty() || text.size() > 5) return false;
    if (!std::ranges::all_of(text, [](unsigned char c) { return std::isdigit(c); })) return false;
    const int port = std::stoi(std::string(text));
    return port >= 1 && port <= 65535;
}

// A host name of unreserved characters or a bracketed IPv6 literal, with an
// optional port. Returns the host without the port.
std::optional<std::string_view> hostOf(std::string_view authority) {
    std::string_view host = authority;
    std::string_view port;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        // Refuses "[]", where the bracket closes at 1. For "[::1]" it closes at 4 and the literal
        // is "::1".
        if (close == std::string_view::npos || close < 2) return std::nullopt;
        host = authority.substr(0, close + 1);
        const auto literal = authority.substr(1, close - 1);
        if (!std::ranges::all_of(
                literal, [](unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; }))
            return std::nullopt;
        const auto rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return std::nullopt;
            port = rest.substr(1);
            if (!isPort(port)) return std::nullopt;
        }
        // The brackets stay part of the host returned.
        return host;
    }
    // Splitting at the first colon also refuses "user:pw@host", because "pw@host" is no port. An
    // "@" without a colon fails the character check below.
    if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        if (!isPort(port)) return std::nullopt;
    }
    if (host.empty() || !std::ranges::all_of(host, isUnreserved)) return std::nullopt;
    return host;
}

// "?" and "#" are absent from the set, which is what refuses a query or fragment after the path.
bool isPathCharacter(unsigned char c) {
    static constexpr std::string_view subDelimiters = "!$&'()*+,;=";
    return isUnreserved(c) || subDelimiters.find(static_cast<char>(c)) != std::string_view::npos ||
           c == ':' || c == '@' || c == '/' || c == '%';
}

std::string validatedAddress(std::string_view text) {
    const HostedBackendError invalid(HostedBackendError::Kind::invalidAddress);
    const auto schemeEnd = text.find("://");
    if (schemeEnd == std::string_view::npos) throw invalid;
    const std::string scheme = lowercased(text.substr(0, schemeEnd));
    if (scheme != "https" && scheme != "http") throw invalid;
    const auto rest = text.substr(schemeEnd + 3);
    const auto pathStart = std::min(rest.find('/'), rest.size());
    const std::string authority = lowercased(rest.substr(0, pathStart));
    std::string_view path = rest.substr(pathStart);
    // The host is a view into authority, so that string must outlive its use.
    const auto host = hostOf(authority);
    if (!host || !std::ranges::all_of(path, isPathCharacter)) throw invalid;
    if (scheme == "http" && !isLoopbackHost(*host)) throw invalid;
    while (path.ends_with('/')) path.remove_suffix(1);
    return scheme + "://" + authority + std::string(path);
}

}  // namespace

HostedBackendConfiguration HostedBackendSettings::validated() const {
    const auto addressText = trimmed(address);
    const auto keyText = trimmed(publicKey);
    if (addressText.empty() || keyText.empty())
        throw HostedBackendError(HostedBackendError::Kind::notConfigured);
    std::string checkedAddress = validatedAddress(addressText);
    // The bounds leave out the space (0x20) and DEL (0x7F), so a blank or line break inside the
    // key is refused, while those around it were already trimmed.
    if (!std::ranges::all_of(keyText, [](unsigned char c) { return c > 0x20 && c < 0x7F; }))
        throw HostedBackendError(HostedBackendError::Kind::invalidPublicKey);
    return {std::move(checkedAddress), std::string(keyText)};
}

HostedBackendSettings HostedBackendSettings::fromFields(std::string_view address,
                                                        std::string_view publicKey) {
    const auto addressText = trimmed(address);
    const auto keyText = trimmed(publicKey);
    // Must come before the single checks, or clearing both fields would be reported as a missing
    // address.
    if (addressText.empty() && keyText.empty()) return {};
    if (addressText.empty()) throw HostedBackendError(HostedBackendError::Kind::addressMissing);
    if (keyText.empty()) throw HostedBackendError(HostedBackendError::Kind::publicKeyMissing);
    // Neither text is blank by now, so notConfigured cannot come from this call.
    auto configuration =
        HostedBackendSettings{std::string(addressText), std::string(keyText)}.validated();
    return {std::move(configuration.address), std::move(configuration.publicKey)};
}

}  // namespace morlane

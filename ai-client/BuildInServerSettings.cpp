/*
 * Turns two typed fields into settings that can be stored, or throws the reason they cannot. Each
 * field is cleaned first, then checked for presence, then tried out: the host by forming an https
 * address, the key by making a real token that is thrown away.
 */
#include "ai-client/BuildInServerSettings.h"

#include <cctype>

#include "ai-client/BuildInToken.h"
#include "ai-client/HTTPSAddress.h"

namespace morlane {

namespace {

std::string_view trimmed(std::string_view text) {
    // std::isspace is undefined for negative values, so a char above 127 has to arrive as an
    // unsigned char.
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string withLineFeeds(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\r') {
            result += '\n';
            // Skips the second half of a CR LF pair, so "a\r\nb" becomes "a\nb" and not two line
            // ends; a lone CR also gives one line feed.
            if (at + 1 < text.size() && text[at + 1] == '\n') ++at;
        } else {
            result += text[at];
        }
    }
    return result;
}

const char* describe(BuildInServerSettingsError::Kind kind) {
    switch (kind) {
        case BuildInServerSettingsError::Kind::hostMissing:
            return "The built-in AI server's host is missing.";
        case BuildInServerSettingsError::Kind::publicKeyMissing:
            return "The built-in AI server's public key is missing.";
        case BuildInServerSettingsError::Kind::invalidHost:
            return "The built-in AI server's host is not a host name.";
        case BuildInServerSettingsError::Kind::invalidPublicKey:
            return "The built-in AI server's public key is not a usable RSA public key.";
    }
    return "The built-in AI server's settings are refused.";
}

}  // namespace

BuildInServerSettingsError::BuildInServerSettingsError(Kind kind)
    : std::runtime_error(describe(kind)), kind_(kind) {}

BuildInServerSettings BuildInServerSettings::fromFields(std::string_view host,
                                                        std::string_view publicKey) {
    using Kind = BuildInServerSettingsError::Kind;
    const auto hostText = trimmed(host);
    // Trimming first drops the line ends around the key, and makes a key of nothing but blanks
    // count as empty below.
    const auto keyText = withLineFeeds(trimmed(publicKey));
    if (hostText.empty() && keyText.empty()) return {};
    if (hostText.empty()) throw BuildInServerSettingsError(Kind::hostMissing);
    if (keyText.empty()) throw BuildInServerSettingsError(Kind::publicKeyMissing);
    // Checked as the client will use them: every request address is made
    // from the host, and every request needs a token made with the key.
    if (!httpsAddress(hostText, "/", {})) throw BuildInServerSettingsError(Kind::invalidHost);
    // Any route would do for this trial, since only success or failure is looked at.
    if (!makeBuildInToken(BuildInServer::default_, keyText))
        throw BuildInServerSettingsError(Kind::invalidPublicKey);
    return {std::string(hostText), keyText};
}

}  // namespace morlane

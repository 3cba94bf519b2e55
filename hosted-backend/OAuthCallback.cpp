/*
 * Takes a callback address apart into a list of decoded names and values, first from the query and
 * then from the fragment. Repeated names stay in the list, which lets parameter notice them and
 * answer with nothing. carriesTokens searches the same list.
 */
#include "hosted-backend/OAuthCallback.h"

#include <algorithm>
#include <cctype>

namespace morlane {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecoded(std::string_view text, bool plusIsBlank) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "%" without two hex digits after it is copied unchanged, as in "%4" at the end. "%2F"
        // gives 2 * 16 + 15 = 47, a "/".
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else if (plusIsBlank && text[i] == '+') {
            out.push_back(' ');
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

void addParameters(std::string_view part, bool plusIsBlank,
                   std::vector<std::pair<std::string, std::string>>& out) {
    while (!part.empty()) {
        const auto end = std::min(part.find('&'), part.size());
        const auto item = part.substr(0, end);
        // The last item has no "&" after it, so the step is capped; removing more than the view
        // holds is undefined.
        part.remove_prefix(std::min(end + 1, part.size()));
        if (item.empty()) continue;
        // Splits at the first "=", before decoding: "a=b=c" gives "b=c", "a=b%26c" gives "b&c",
        // and a bare "a" gets an empty value.
        const auto equals = std::min(item.find('='), item.size());
        const auto value = equals < item.size() ? item.substr(equals + 1) : std::string_view();
        out.emplace_back(percentDecoded(item.substr(0, equals), plusIsBlank),
                         percentDecoded(value, plusIsBlank));
    }
}

}  // namespace

std::optional<OAuthCallback> OAuthCallback::parse(std::string_view url) {
    constexpr std::string_view prefix = "morlane-oauth://oauth";
    if (!url.starts_with(prefix)) return std::nullopt;
    const std::string_view rest = url.substr(prefix.size());
    // The host ends where the path, query or fragment starts; "oauthx" or
    // "oauth:1" is another host.
    if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#')
        return std::nullopt;
    OAuthCallback callback;
    // The fragment is cut off first, because a "?" after "#" belongs to the fragment and starts no
    // query.
    const auto hash = std::min(rest.find('#'), rest.size());
    const auto beforeFragment = rest.substr(0, hash);
    const auto question = std::min(beforeFragment.find('?'), beforeFragment.size());
    if (question < beforeFragment.size())
        addParameters(beforeFragment.substr(question + 1), true, callback.parameters_);
    if (hash < rest.size()) addParameters(rest.substr(hash + 1), false, callback.parameters_);
    return callback;
}

std::optional<std::string> OAuthCallback::parameter(std::string_view name) const {
    std::optional<std::string> found;
    for (const auto& [key, value] : parameters_) {
        if (key != name) continue;
        // A repeat counts even when both values are equal.
        if (found) return std::nullopt;
        found = value;
    }
    return found;
}

bool OAuthCallback::carriesTokens() const {
    // Names are compared after decoding, so "access%5Ftoken" matches, and an empty value counts as
    // well.
    return std::ranges::any_of(parameters_, [](const auto& p) {
        return p.first == "access_token" || p.first == "refresh_token" || p.first == "id_token";
    });
}

}  // namespace morlane

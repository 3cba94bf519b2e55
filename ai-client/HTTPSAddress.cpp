#include "ai-client/HTTPSAddress.h"

#include <algorithm>
#include <cctype>

namespace morlane {

namespace {

bool isUnreserved(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool isPathCharacter(unsigned char c) {
    static constexpr std::string_view subDelimiters = "!$&'()*+,;=";
    return isUnreserved(c) || subDelimiters.find(static_cast<char>(c)) != std::string_view::npos ||
           c == ':' || c == '@' || c == '/';
}

bool isEscapeAt(std::string_view text, std::size_t i) {
    return text[i] == '%' && i + 2 < text.size() &&
           std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
           std::isxdigit(static_cast<unsigned char>(text[i + 2]));
}

// Query parts are encoded whole; a path may arrive with its segments already
// encoded (ids are), so its valid escapes are kept rather than encoded twice.
enum class Escapes { encode, keep };

template <class Keep>
void appendEncoded(std::string& out, std::string_view text, Keep keep,
                   Escapes escapes = Escapes::encode) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        const auto c = static_cast<unsigned char>(ch);
        if (keep(c) || (escapes == Escapes::keep && isEscapeAt(text, i))) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
}

bool isPort(std::string_view text) {
    return !text.empty() && text.size() <= 5 &&
           std::ranges::all_of(text, [](unsigned char c) { return std::isdigit(c); });
}

bool isHostWithPort(std::string_view host) {
    if (host.empty()) return false;
    std::string_view name = host;
    if (host.front() == '[') {
        const auto close = host.find(']');
        if (close == std::string_view::npos || close == 1) return false;
        const std::string_view literal = host.substr(1, close - 1);
        if (!std::ranges::all_of(
                literal, [](unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; }))
            return false;
        const std::string_view rest = host.substr(close + 1);
        return rest.empty() || (rest.front() == ':' && isPort(rest.substr(1)));
    }
    if (const auto colon = host.find(':'); colon != std::string_view::npos) {
        if (!isPort(host.substr(colon + 1))) return false;
        name = host.substr(0, colon);
    }
    return !name.empty() && std::ranges::all_of(name, isUnreserved);
}

}  // namespace

std::optional<std::string> httpsAddress(std::string_view host, std::string_view path,
                                        const std::vector<URLQueryItem>& queryItems) {
    if (!isHostWithPort(host)) return std::nullopt;
    std::string address = "https://";
    address.append(host);
    if (!path.empty() && path.front() != '/') address.push_back('/');
    appendEncoded(address, path, isPathCharacter, Escapes::keep);
    for (std::size_t i = 0; i < queryItems.size(); ++i) {
        address.push_back(i == 0 ? '?' : '&');
        appendEncoded(address, queryItems[i].name, isUnreserved);
        if (queryItems[i].value) {
            address.push_back('=');
            appendEncoded(address, *queryItems[i].value, isUnreserved);
        }
    }
    return address;
}

APIError badURLError(std::string_view host, std::string_view path) {
    return APIError("Bad URL: Scheme:https  Host:" + std::string(host) +
                    " Path:" + std::string(path));
}

}  // namespace morlane

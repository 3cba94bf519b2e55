#include "ai-client/URLComponents.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace morlane {

namespace {

bool isUnreserved(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool isSubDelimiter(unsigned char c) {
    return std::string_view("!$&'()*+,;=").find(static_cast<char>(c)) != std::string_view::npos;
}

bool allowedInPath(unsigned char c) {
    return isUnreserved(c) || isSubDelimiter(c) || c == ':' || c == '@' || c == '/';
}

// Within one query name or value: everything that could end it is escaped.
bool allowedInQueryPart(unsigned char c) {
    return isUnreserved(c) || c == '!' || c == '$' || c == '\'' || c == '(' || c == ')' ||
           c == '*' || c == ',' || c == ';' || c == ':' || c == '@' || c == '/' || c == '?';
}

template <class Allowed>
std::string percentEncoded(std::string_view text, Allowed allowed) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const unsigned char c : text) {
        if (allowed(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool isValidScheme(std::string_view scheme) {
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front()))) return false;
    return std::ranges::all_of(scheme, [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
    });
}

// A registered name of unreserved ASCII characters, or a bracketed IPv6
// literal. Sub-delimiters are legal in a registered name but never in a real
// host, and would confuse the transfer library's own address parsing.
bool isValidHost(std::string_view host) {
    if (host.empty()) return false;
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return false;
        return std::ranges::all_of(host.substr(1, host.size() - 2), [](unsigned char c) {
            return std::isxdigit(c) || c == ':' || c == '.';
        });
    }
    return std::ranges::all_of(host, isUnreserved);
}

}  // namespace

std::optional<std::string> URLComponents::url() const {
    if (!isValidScheme(scheme) || !isValidHost(host)) return std::nullopt;
    if (port && (*port < 0 || *port > 65535)) return std::nullopt;
    if (!path.empty() && path.front() != '/') return std::nullopt;

    std::string out = scheme + "://" + host;
    if (port) {
        out += ':';
        out += std::to_string(*port);
    }
    out += percentEncoded(path, allowedInPath);
    for (std::size_t i = 0; i < queryItems.size(); ++i) {
        out += i == 0 ? '?' : '&';
        out += percentEncoded(queryItems[i].name, allowedInQueryPart);
        if (queryItems[i].value) {
            out += '=';
            out += percentEncoded(*queryItems[i].value, allowedInQueryPart);
        }
    }
    return out;
}

APIError badURLError(const std::string& host, const std::string& path) {
    return APIError("Bad URL: Scheme:https  Host:" + host + " Path:" + path);
}

}  // namespace morlane

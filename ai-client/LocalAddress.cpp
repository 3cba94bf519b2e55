/*
 * Decides from the text of an address alone, without any name lookup, whether it is https or plain
 * http to this computer. The address is cut into scheme, authority and host in turn, and a piece
 * that does not parse yields an empty host or false, so doubtful http input is refused.
 */
#include "ai-client/LocalAddress.h"

#include <algorithm>
#include <cctype>

namespace morlane {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

bool isDecimalByte(std::string_view part) {
    // The limit of three digits also keeps the sum below small: at most 999, so it cannot overflow
    // before the comparison with 255.
    if (part.empty() || part.size() > 3) return false;
    int value = 0;
    for (const unsigned char c : part) {
        if (!std::isdigit(c)) return false;
        value = value * 10 + (c - '0');
    }
    return value <= 255;
}

// Walks the parts between dots. "127.0.0.1.example" fails at its fifth part, which is not a
// number, and "127.1" ends with two parts instead of four.
bool isLoopbackIPv4(std::string_view host) {
    if (!host.starts_with("127.")) return false;
    int parts = 0;
    while (true) {
        const auto dot = host.find('.');
        if (!isDecimalByte(host.substr(0, dot))) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        host.remove_prefix(dot + 1);
    }
    return parts == 4;
}

bool isPort(std::string_view text) {
    return !text.empty() && text.size() <= 5 &&
           std::ranges::all_of(text, [](unsigned char c) { return std::isdigit(c); });
}

// The host of an authority ("host", "host:port", "[v6]:port"); empty when
// the port is not a number or a bracket is not closed.
std::string_view hostOf(std::string_view authority) {
    std::string_view host = authority;
    std::string_view rest;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return {};
        host = authority.substr(0, close + 1);
        rest = authority.substr(close + 1);
    } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        rest = authority.substr(colon);
    }
    // What follows the host must be nothing or a colon and a port: "[::1]:8080" gives "[::1]",
    // while "localhost:" and an unbracketed "::1" give an empty host, which isLoopbackHost()
    // refuses.
    if (!rest.empty() && !(rest.front() == ':' && isPort(rest.substr(1)))) return {};
    return host;
}

}  // namespace

bool isLoopbackHost(std::string_view host) {
    return equalsIgnoringCase(host, "localhost") || host == "[::1]" || isLoopbackIPv4(host);
}

bool isHttpsOrLoopbackHttp(std::string_view address) {
    const auto schemeEnd = address.find("://");
    if (schemeEnd == std::string_view::npos) return false;
    const auto scheme = address.substr(0, schemeEnd);
    const auto rest = address.substr(schemeEnd + 3);
    const auto authority = rest.substr(0, rest.find_first_of("/?#"));
    if (equalsIgnoringCase(scheme, "https")) return !authority.empty();
    if (!equalsIgnoringCase(scheme, "http")) return false;
    if (authority.find('@') != std::string_view::npos) return false;
    return isLoopbackHost(hostOf(authority));
}

}  // namespace morlane

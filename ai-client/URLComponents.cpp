#include "ai-client/URLComponents.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "ai-client/CurlUrl.h"
#include "ai-client/ServiceAddress.h"

namespace morlane {

namespace {

// libcurl checks the host's syntax (IPv6 literals in
// brackets included); a host holding a port, a path, user information or
// white space is no host to it. Non-ASCII names would go through IDN
// conversion at connection time, so they are refused here, before they
// reach an address.
bool acceptsSchemeAndHost(const std::string& scheme, const std::string& host) {
    // libcurl takes any scheme it is told to allow, whatever its spelling.
    const bool schemeSyntax = !scheme.empty() &&
                              std::isalpha(static_cast<unsigned char>(scheme.front())) &&
                              std::ranges::all_of(scheme, [](unsigned char c) {
                                  return std::isalnum(c) || c == '+' || c == '-' || c == '.';
                              });
    if (!schemeSyntax) return false;
    if (host.empty() || !std::ranges::all_of(host, [](unsigned char c) { return c < 0x80; }))
        return false;
    CurlUrl url(curl_url());
    return url &&
           curl_url_set(url.get(), CURLUPART_SCHEME, scheme.c_str(), CURLU_NON_SUPPORT_SCHEME) ==
               CURLUE_OK &&
           curl_url_set(url.get(), CURLUPART_HOST, host.c_str(), 0) == CURLUE_OK;
}

}  // namespace

std::optional<std::string> URLComponents::url() const {
    if (!acceptsSchemeAndHost(scheme, host)) return std::nullopt;
    if (port && (*port < 0 || *port > 65535)) return std::nullopt;
    if (!path.empty() && path.front() != '/') return std::nullopt;
    ServiceAddress address{.scheme = scheme, .host = host, .port = port, .basePath = {}};
    return address.address(path, queryItems, false);
}

APIError badURLError(const std::string& host, const std::string& path) {
    return APIError("Bad URL: Scheme:https  Host:" + host + " Path:" + path);
}

}  // namespace morlane

#include "ai-client/HTTPSAddress.h"

#include <algorithm>
#include <cctype>

#include "ai-client/ServiceAddress.h"

namespace morlane {

std::optional<std::string> httpsAddress(std::string_view host, std::string_view path,
                                        const std::vector<URLQueryItem>& queryItems) {
    // The parser forgives blanks around a host a user typed; a host handed
    // in here comes from code and must already be exact.
    if (std::ranges::any_of(host, [](unsigned char c) { return std::isspace(c); }))
        return std::nullopt;
    const auto parsed = ServiceAddress::parseHost(host);
    if (!parsed.address) return std::nullopt;
    return parsed.address->address(path, queryItems, true);
}

APIError badURLError(std::string_view host, std::string_view path) {
    return APIError("Bad URL: Scheme:https  Host:" + std::string(host) +
                    " Path:" + std::string(path));
}

}  // namespace morlane

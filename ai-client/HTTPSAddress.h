#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai-client/URLQueryItem.h"
#include "ai-records/APIErrorResponse.h"

namespace morlane {

// "https://" + host + path + query, or none when the host cannot be part of
// an address. The host may carry a port ("example.com:8443") and may be an
// IPv6 literal in brackets; user information, a path or white space in it
// are refused. Characters a path cannot hold are percent-encoded (escapes
// already in it are kept: segments arrive encoded), and so is
// everything but unreserved characters in query names and values. An empty
// item list leaves no "?".
std::optional<std::string> httpsAddress(std::string_view host, std::string_view path,
                                        const std::vector<URLQueryItem>& queryItems);

// The error of an address that cannot be formed.
APIError badURLError(std::string_view host, std::string_view path);

}  // namespace morlane

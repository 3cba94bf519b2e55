#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ai-client/URLQueryItem.h"
#include "ai-records/APIErrorResponse.h"

namespace morlane {

// The parts of an absolute address, given unescaped. `url()` escapes what
// the path and query cannot hold, and refuses parts that cannot form an
// address at all.
struct URLComponents {
    std::string scheme = "https";
    std::string host;
    std::optional<int> port;
    std::string path;
    std::vector<URLQueryItem> queryItems;

    // Absent when the host is empty or not a plain host name or address
    // literal (spaces, a port, a path or non-ASCII characters in it), when the
    // port is out of range, or when a non-empty path does not start with "/".
    // Query names and values are escaped completely (all but unreserved
    // characters), "&", "=" and "+" included, so a value can never split into further parameters.
    // An empty list adds no "?".
    std::optional<std::string> url() const;
};

// The error of an address builder whose parts form no address.
APIError badURLError(const std::string& host, const std::string& path);

}  // namespace morlane

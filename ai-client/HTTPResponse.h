#pragma once

#include <string>
#include <utility>
#include <vector>

namespace morlane {

// The head of an HTTP answer, as the transport received it.
struct HTTPResponse {
    int statusCode = 0;
    std::vector<std::pair<std::string, std::string>> headers;

    bool isSuccessStatus() const { return statusCode >= 200 && statusCode < 300; }
    bool operator==(const HTTPResponse&) const = default;
};

}  // namespace morlane

#pragma once

#include <optional>
#include <string>

namespace morlane {

// One name and optional value of an address's query.
struct URLQueryItem {
    std::string name;
    std::optional<std::string> value;
    bool operator==(const URLQueryItem&) const = default;
};

}  // namespace morlane

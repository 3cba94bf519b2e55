#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Bytes.h"

namespace morlane {

// One HTTP request as the clients hand it to the transport. Headers keep the
// order they were first set in; an absent body and an empty one differ.
struct URLRequest {
    using Header = std::pair<std::string, std::string>;

    std::string url;
    std::string method = "GET";
    std::vector<Header> headers;
    std::optional<Bytes> body;
    // Seconds without any byte arriving before the transfer gives up.
    double timeoutInterval = 60;

    // Sets a header, replacing the value of an earlier header whose name
    // matches without regard to letter case (HTTP field names are
    // case-insensitive); a new name goes to the end.
    void setValue(std::string value, std::string_view field);
    // The value of a header, names compared without regard to letter case.
    std::optional<std::string> value(std::string_view field) const;

    bool operator==(const URLRequest&) const = default;
};

}  // namespace morlane

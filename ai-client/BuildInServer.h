#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "ai-records/JsonCodec.h"

namespace morlane {

// The route the built-in server sends a request on; it travels inside every
// token. The raw values are stored and compared as they are.
enum class BuildInServer {
    default_,  // raw value "default" (a C++ keyword, hence the underscore)
    azure_us,
    azure_ja,
    openai,
};

template <>
struct RawValues<BuildInServer> {
    static constexpr std::array values = {
        std::pair{BuildInServer::default_, std::string_view("default")},
        std::pair{BuildInServer::azure_us, std::string_view("azure_us")},
        std::pair{BuildInServer::azure_ja, std::string_view("azure_ja")},
        std::pair{BuildInServer::openai, std::string_view("openai")},
    };
};

// In the order the tool bar offers them.
inline constexpr std::array allBuildInServers = {BuildInServer::default_, BuildInServer::azure_us,
                                                 BuildInServer::azure_ja, BuildInServer::openai};

// Exact, case-sensitive match of a raw value; anything else is no route.
inline std::optional<BuildInServer> buildInServer(std::string_view rawValue) {
    return fromRawValue<BuildInServer>(rawValue);
}

std::string_view displayName(BuildInServer server);

}  // namespace morlane

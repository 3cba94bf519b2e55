/*
 * Maps a route to its display text, which is separate from the raw value; a value outside the
 * enumerators gives an empty view.
 */
#include "ai-client/BuildInServer.h"

namespace morlane {

std::string_view displayName(BuildInServer server) {
    switch (server) {
        case BuildInServer::default_:
            return "Default";
        case BuildInServer::azure_us:
            return "Microsoft-US";
        case BuildInServer::azure_ja:
            return "Microsoft-Ja";
        case BuildInServer::openai:
            return "Open AI";
    }
    return {};
}

}  // namespace morlane

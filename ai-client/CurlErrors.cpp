/*
 * Translates curl's result codes into the error kinds callers see. transportError gathers the
 * facts and transportErrorKind decides from its arguments alone, while isNetworkUp reads the
 * system's interface list to tell an offline machine from an unreachable host.
 */
#include "ai-client/CurlErrors.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <cerrno>

namespace morlane {

TransportError::Kind transportErrorKind(CURLcode code, long osErrno, bool networkUp) {
    using Kind = TransportError::Kind;
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return Kind::timedOut;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return networkUp ? Kind::cannotFindHost : Kind::notConnectedToInternet;
        case CURLE_COULDNT_CONNECT:
            // A refusal proves the host was reached, whatever the interfaces say.
            if (osErrno == ECONNREFUSED) return Kind::cannotConnectToHost;
            // ETIMEDOUT with an interface up passes this test and becomes cannotConnectToHost;
            // with none up it means offline.
            if (osErrno == ENETUNREACH || osErrno == ENETDOWN || !networkUp)
                return Kind::notConnectedToInternet;
            return Kind::cannotConnectToHost;
        default:
            return Kind::other;
    }
}

TransportError transportError(CURLcode code, long osErrno, const std::string& detail) {
    // Asking the system about interfaces only matters for the two failures
    // where it changes the answer.
    const bool needsNetworkState = code == CURLE_COULDNT_RESOLVE_HOST ||
                                   code == CURLE_COULDNT_RESOLVE_PROXY ||
                                   code == CURLE_COULDNT_CONNECT;
    // The true is only a placeholder: transportErrorKind does not read networkUp for the remaining
    // codes.
    const bool networkUp = needsNetworkState ? isNetworkUp() : true;
    return TransportError(transportErrorKind(code, osErrno, networkUp),
                          detail.empty() ? curl_easy_strerror(code) : detail);
}

bool isNetworkUp() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return true;  // unknown: do not claim offline
    bool up = false;
    for (ifaddrs* i = list; i && !up; i = i->ifa_next) {
        const bool running = (i->ifa_flags & IFF_UP) && (i->ifa_flags & IFF_RUNNING);
        // IFF_UP alone only says the interface is enabled, so IFF_RUNNING is needed as well.
        // ifa_addr can be null for an entry without an address.
        up = running && !(i->ifa_flags & IFF_LOOPBACK) && i->ifa_addr != nullptr;
    }
    freeifaddrs(list);
    return up;
}

}  // namespace morlane

#pragma once

#include <curl/curl.h>

#include <string>

#include "platform/TransportError.h"

namespace morlane {

// What the transfer library's outcome means to callers. `osErrno` is the
// system error of the failed connect, `networkUp` whether any interface
// other than loopback is up: a name that does not resolve on a machine
// without network is "offline", not "no such host".
TransportError::Kind transportErrorKind(CURLcode code, long osErrno, bool networkUp);

// The error for a failed transfer, the library's message as its detail.
TransportError transportError(CURLcode code, long osErrno, const std::string& detail);

// True when some interface other than loopback is up and has an address.
bool isNetworkUp();

}  // namespace morlane

#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "ai-client/HTTPResponse.h"
#include "ai-client/Result.h"
#include "ai-client/URLSessionProtocol.h"
#include "ai-records/JsonCodec.h"

namespace morlane {

// A successful answer of the hosted backend: its status and its JSON (null
// for an empty body).
struct BackendAnswer {
    int statusCode = 0;
    Json body;
};

// Reads one finished request. A transport failure stays as it is. A 2xx
// answer must be JSON (or empty). Any other status is a HostedBackendError:
// `service` with the message of a JSON error object, otherwise
// `unreadableAnswer` with the status; an error page's body never reaches the
// message.
Result<BackendAnswer> readBackendAnswer(const std::optional<Bytes>& body,
                                        const std::optional<HTTPResponse>& response,
                                        std::exception_ptr transportError);

// Sends one request and hands its reading to `done` on the transport's thread.
// Throws InvalidHeaderValueError, sending nothing, for a header that cannot be
// sent as one line.
std::shared_ptr<URLSessionDataTaskProtocol> sendToBackend(
    URLSessionProtocol& transport, URLRequest request,
    std::function<void(Result<BackendAnswer>)> done);

}  // namespace morlane

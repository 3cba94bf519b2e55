#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "ai-client/HTTPResponse.h"
#include "ai-client/URLRequest.h"
#include "platform/Bytes.h"

namespace morlane {

// What a running transfer reports, in this order: the head of the answer once
// (before the first body byte), the body in deliveries as the network hands
// them over, then the end exactly once (null error: the server finished the
// answer). All three run on the transport's thread, one at a time per
// transfer.
struct URLSessionDataDelegate {
    std::function<void(const HTTPResponse&)> onResponse;
    std::function<void(std::string_view bytes)> onData;
    std::function<void(std::exception_ptr error)> onComplete;
};

// One transfer. Nothing is sent until resume(); cancel() stops it at any time
// (before, during or after the answer) and its end is then reported as a
// cancelled TransportError, unless it had already ended.
class URLSessionDataTaskProtocol {
public:
    virtual ~URLSessionDataTaskProtocol() = default;
    virtual void resume() = 0;
    virtual void cancel() = 0;
    virtual bool isCancelled() const = 0;
    // The receiver made progress (a stream completed an event): for a
    // request whose idle time counts from progress, the time-out starts
    // again. Only from the transfer's own callbacks.
    virtual void markProgress() {}
};

// The transport the clients send through. Implementations deliver every
// callback on a thread of their own, never on the caller's.
class URLSessionProtocol {
public:
    // Body, head and transport error of a finished transfer. A transport
    // error comes without body; a finished answer always has a body, possibly
    // empty.
    using CompletionHandler = std::function<void(
        std::optional<Bytes> body, std::optional<HTTPResponse> response, std::exception_ptr error)>;

    virtual ~URLSessionProtocol() = default;

    // A transfer whose answer is collected whole and handed over at its end.
    std::shared_ptr<URLSessionDataTaskProtocol> dataTask(URLRequest request,
                                                         CompletionHandler completion);
    // A transfer whose answer is handed over as it arrives.
    virtual std::shared_ptr<URLSessionDataTaskProtocol> dataTask(
        URLRequest request, URLSessionDataDelegate delegate) = 0;
};

}  // namespace morlane

#pragma once

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai-client/HTTPResponse.h"
#include "ai-client/ServerSentEventDecoder.h"
#include "ai-client/URLSessionProtocol.h"
#include "ai-records/JsonCodec.h"

namespace morlane {

// The part of a streaming session that does not depend on the chunk type:
// it sends the request, cuts the answer into server-sent events however the
// network splits it, and applies the rules for each event's data:
//   - text that is not UTF-8 is a StreamingError (unknownContent);
//   - a line or an event longer than the decoder takes ends the stream at
//     once: the transfer is stopped and the completion reports a
//     StreamingError (eventTooLong);
//   - the data is trimmed; empty data and the marker "[DONE]" are skipped
//     (the marker ends nothing: the stream ends when the server closes it);
//   - data that is not a JSON object is dropped without a word;
//   - an object is handed to the typed layer, which decodes it as a chunk or
//     else as the service's error object.
// The idle time-out counts from the last complete event (or the end of the
// upload), not from the last byte: a server that drips bytes without ever
// completing an event is stopped like a silent one.
// Everything runs on the transport's thread, one event at a time.
class StreamingSessionBase : public std::enable_shared_from_this<StreamingSessionBase> {
public:
    static constexpr std::string_view streamingCompletionMarker = "[DONE]";

    StreamingSessionBase(URLRequest urlRequest, std::shared_ptr<URLSessionProtocol> urlSession);
    virtual ~StreamingSessionBase() = default;
    StreamingSessionBase(const StreamingSessionBase&) = delete;
    StreamingSessionBase& operator=(const StreamingSessionBase&) = delete;

    const URLRequest& urlRequest() const { return urlRequest_; }

    // Sends the request; returns at once. The session keeps itself alive
    // until its completion has been reported. Callbacks must be set before.
    void perform();
    // Stops the transfer (the connection is closed); the completion follows
    // with a cancelled TransportError and no chunk is reported after it.
    void cancel();
    bool isCancelled() const;

    // The transport's deliveries; public so tests can feed the rules
    // directly with chosen byte splits.
    void handleResponse(const HTTPResponse& response);
    void handleDelivery(std::string_view bytes);
    void handleCompletion(std::exception_ptr error);

protected:
    // A JSON object from one event.
    virtual void handleObject(const Json& object) = 0;
    virtual void reportProcessingError(std::exception_ptr error) = 0;
    virtual void reportCompletion(std::exception_ptr error) = 0;
    // Chunks and processing errors call this so a refusal by status can tell
    // whether the body said anything.
    void noteReported() { reported_ = true; }

private:
    void handleEvents(std::vector<ServerSentEventDecoder::Event>& events);
    void handleEventData(const ServerSentEventDecoder::Event& event);
    std::exception_ptr statusFailure() const;
    void failStream(std::exception_ptr error);
    // A complete event arrived: the transfer's idle time-out starts again.
    void markProgress();
    // The transfer once started; set on the starting thread, read from
    // whichever thread stops it.
    std::shared_ptr<URLSessionDataTaskProtocol> currentTask() const;

    const URLRequest urlRequest_;
    const std::shared_ptr<URLSessionProtocol> urlSession_;
    mutable std::mutex taskMutex_;
    std::shared_ptr<URLSessionDataTaskProtocol> task_;
    std::atomic<bool> cancelled_{false};
    ServerSentEventDecoder decoder_;
    std::optional<HTTPResponse> response_;
    std::string bodyStart_;  // the first bytes, for an error status's message
    bool reported_ = false;
    bool completed_ = false;
    // What ended the stream from this side; it is the completion's error.
    std::exception_ptr failure_;
};

}  // namespace morlane

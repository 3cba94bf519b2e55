#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "ai-client/StreamingError.h"
#include "ai-client/StreamingSessionBase.h"
#include "ai-records/APIErrorResponse.h"

namespace morlane {

// One streamed request whose events are chunks of ResultType
// (ChatStreamResult or CompletionsResult). Each event's JSON object is
// decoded as a chunk (onReceiveContent); failing that, the service's error
// object is a processing error, and anything else the chunk's decoding error
// (onProcessingError); the stream goes on either way. onComplete runs once at
// the end, with the transport's error or none; an answer with an error
// status whose body held no event or error object ends with an
// HTTPStatusError.
//
// Create with make(); set the callbacks before perform().
template <class ResultType>
class StreamingSession final : public StreamingSessionBase {
public:
    using StreamingError = morlane::StreamingError;

    static std::shared_ptr<StreamingSession> make(URLRequest urlRequest,
                                                  std::shared_ptr<URLSessionProtocol> urlSession) {
        return std::shared_ptr<StreamingSession>(
            new StreamingSession(std::move(urlRequest), std::move(urlSession)));
    }

    std::function<void(StreamingSession&, ResultType)> onReceiveContent;
    std::function<void(StreamingSession&, std::exception_ptr)> onProcessingError;
    std::function<void(StreamingSession&, std::exception_ptr)> onComplete;

private:
    using StreamingSessionBase::StreamingSessionBase;

    void handleObject(const Json& object) override {
        std::optional<ResultType> chunk;
        std::exception_ptr decodingError;
        try {
            chunk = fromJson<ResultType>(object);
        } catch (const DecodingError&) {
            decodingError = std::current_exception();
        }
        if (chunk) {
            noteReported();
            if (onReceiveContent) onReceiveContent(*this, std::move(*chunk));
            return;
        }
        std::exception_ptr error = decodingError;
        try {
            error = std::make_exception_ptr(fromJson<APIErrorResponse>(object));
        } catch (const DecodingError&) {
        }
        reportProcessingError(std::move(error));
    }

    void reportProcessingError(std::exception_ptr error) override {
        noteReported();
        if (onProcessingError) onProcessingError(*this, std::move(error));
    }

    void reportCompletion(std::exception_ptr error) override {
        // The callbacks may hold what holds this session; let them go with
        // the end of the stream.
        auto complete = std::exchange(onComplete, {});
        onReceiveContent = {};
        onProcessingError = {};
        if (complete) complete(*this, std::move(error));
    }
};

}  // namespace morlane

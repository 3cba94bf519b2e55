#include "ai-client/StreamingSessionBase.h"

#include "ai-client/HTTPStatusError.h"
#include "ai-client/StreamingError.h"
#include "platform/Utf8.h"

namespace morlane {

namespace {

bool isUnicodeSpace(char32_t c) {
    return c == U' ' || (c >= U'\t' && c <= U'\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The code point of one complete, valid UTF-8 sequence.
char32_t decodeCodePoint(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (bytes.size() == 1) return lead;
    char32_t c = lead & (0x3F >> (bytes.size() - 1));
    for (std::size_t i = 1; i < bytes.size(); ++i)
        c = (c << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
    return c;
}

// The last code point of valid UTF-8, and its length in bytes.
std::pair<char32_t, std::size_t> lastCodePoint(std::string_view text) {
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    return {decodeCodePoint(text.substr(start)), text.size() - start};
}

// The first code point of valid UTF-8, and its length in bytes.
std::pair<char32_t, std::size_t> firstCodePoint(std::string_view text) {
    std::size_t length = 1;
    while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        ++length;
    return {decodeCodePoint(text.substr(0, length)), length};
}

// Trims all Unicode white space and line ends from both ends of valid UTF-8.
std::string_view trimmedData(std::string_view text) {
    while (!text.empty()) {
        const auto [c, length] = firstCodePoint(text);
        if (!isUnicodeSpace(c)) break;
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        const auto [c, length] = lastCodePoint(text);
        if (!isUnicodeSpace(c)) break;
        text.remove_suffix(length);
    }
    return text;
}

URLRequest countingProgress(URLRequest request) {
    request.idleActivity = URLRequest::IdleActivity::receiverProgress;
    return request;
}

}  // namespace

StreamingSessionBase::StreamingSessionBase(URLRequest urlRequest,
                                           std::shared_ptr<URLSessionProtocol> urlSession)
    : urlRequest_(countingProgress(std::move(urlRequest))), urlSession_(std::move(urlSession)) {}

void StreamingSessionBase::perform() {
    // The delegate holds the session until the transfer has ended, so a
    // stream runs to its end even when nobody else keeps it.
    auto self = shared_from_this();
    URLSessionDataDelegate delegate{
        .onResponse = [self](const HTTPResponse& response) { self->handleResponse(response); },
        .onData = [self](std::string_view bytes) { self->handleDelivery(bytes); },
        .onComplete =
            [self](std::exception_ptr error) { self->handleCompletion(std::move(error)); },
    };
    std::shared_ptr<URLSessionDataTaskProtocol> task;
    {
        std::lock_guard lock(taskMutex_);
        task_ = urlSession_->dataTask(urlRequest_, std::move(delegate));
        task = task_;
    }
    task->resume();
    if (cancelled_.load()) task->cancel();
}

void StreamingSessionBase::cancel() {
    cancelled_ = true;
    if (const auto task = currentTask()) task->cancel();
}

std::shared_ptr<URLSessionDataTaskProtocol> StreamingSessionBase::currentTask() const {
    std::lock_guard lock(taskMutex_);
    return task_;
}

bool StreamingSessionBase::isCancelled() const {
    return cancelled_.load();
}

void StreamingSessionBase::handleResponse(const HTTPResponse& response) {
    response_ = response;
}

void StreamingSessionBase::handleDelivery(std::string_view bytes) {
    if (failure_) return;
    if (bodyStart_.size() < HTTPStatusError::excerptLimit)
        bodyStart_.append(bytes.substr(0, HTTPStatusError::excerptLimit - bodyStart_.size()));
    std::vector<ServerSentEventDecoder::Event> events;
    decoder_.feed(bytes, events);
    if (!events.empty()) markProgress();
    handleEvents(events);
    if (decoder_.failed()) failStream(std::make_exception_ptr(StreamingError::eventTooLong()));
}

void StreamingSessionBase::markProgress() {
    if (const auto task = currentTask()) task->markProgress();
}

void StreamingSessionBase::failStream(std::exception_ptr error) {
    failure_ = std::move(error);
    // Stopping the transfer (not the session) keeps the session's own
    // cancelled state for a stop the caller asked for.
    if (const auto task = currentTask()) task->cancel();
}

void StreamingSessionBase::handleCompletion(std::exception_ptr error) {
    if (completed_) return;
    completed_ = true;
    if (failure_) {
        error = failure_;
    } else if (!error && !isCancelled()) {
        // The last event may lack its blank line, and a body with no event at
        // all (a bare error object) comes out whole.
        std::vector<ServerSentEventDecoder::Event> events;
        decoder_.finish(events);
        handleEvents(events);
        error = statusFailure();
    }
    reportCompletion(std::move(error));
}

void StreamingSessionBase::handleEvents(std::vector<ServerSentEventDecoder::Event>& events) {
    for (const auto& event : events) {
        if (isCancelled()) return;
        handleEventData(event);
    }
}

void StreamingSessionBase::handleEventData(const ServerSentEventDecoder::Event& event) {
    if (!event.validUtf8) {
        noteReported();
        reportProcessingError(std::make_exception_ptr(StreamingError::unknownContent()));
        return;
    }
    const std::string_view data = trimmedData(event.data);
    if (data.empty() || data == streamingCompletionMarker) return;
    // Only a JSON object can be a chunk or an error; anything else (half an
    // object, an array, a bare number) is dropped quietly.
    Json json = Json::parse(data, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded() || !json.is_object()) return;
    handleObject(json);
}

std::exception_ptr StreamingSessionBase::statusFailure() const {
    // An error status whose body said nothing readable (a proxy's HTML page,
    // an empty 502) must not look like a reply that simply ended.
    if (!response_ || response_->isSuccessStatus() || reported_) return nullptr;
    return std::make_exception_ptr(HTTPStatusError(
        response_->statusCode, toValidUtf8(bodyStart_.substr(0, completeUtf8Prefix(bodyStart_)))));
}

}  // namespace morlane

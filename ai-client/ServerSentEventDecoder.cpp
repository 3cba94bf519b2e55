#include "ai-client/ServerSentEventDecoder.h"

#include "platform/Utf8.h"

namespace morlane {

void ServerSentEventDecoder::feed(std::string_view bytes, std::vector<Event>& events) {
    if (failed_) return;
    keepRawBody(bytes);
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\n' && c != '\r') continue;
        // The LF of a CRLF whose CR ended the previous line.
        if (c == '\n' && lastWasCR_ && i == start && line_.empty()) {
            lastWasCR_ = false;
            start = i + 1;
            continue;
        }
        const std::string_view piece = bytes.substr(start, i - start);
        if (line_.size() + piece.size() > maxEventBytes) return fail();
        if (line_.empty()) {
            handleLine(piece, events);
        } else {
            line_.append(piece);
            handleLine(line_, events);
            line_.clear();
        }
        if (failed_) return;
        lastWasCR_ = c == '\r';
        start = i + 1;
    }
    if (start < bytes.size()) {
        lastWasCR_ = false;
        const std::string_view rest = bytes.substr(start);
        if (line_.size() + rest.size() > maxEventBytes) return fail();
        line_.append(rest);
    }
}

void ServerSentEventDecoder::keepRawBody(std::string_view bytes) {
    if (sawField_ || rawTooLong_) return;
    if (rawBody_.size() + bytes.size() > maxEventBytes) {
        rawTooLong_ = true;
        rawBody_ = std::string();
    } else {
        rawBody_.append(bytes);
    }
}

void ServerSentEventDecoder::fail() {
    failed_ = true;
    line_ = std::string();
    data_ = std::string();
    rawBody_ = std::string();
}

void ServerSentEventDecoder::finish(std::vector<Event>& events) {
    if (failed_) return;
    if (!line_.empty()) {
        handleLine(line_, events);
        line_.clear();
        if (failed_) return;
    }
    dispatch(events);
    if (!sawField_ && !rawBody_.empty()) {
        events.push_back({.data = rawBody_, .type = {}, .validUtf8 = isValidUtf8(rawBody_)});
    }
    rawBody_.clear();
    sawField_ = false;
}

void ServerSentEventDecoder::handleLine(std::string_view line, std::vector<Event>& events) {
    if (line.empty()) {
        dispatch(events);
        return;
    }
    if (line.front() == ':') return;  // comment

    const auto colon = line.find(':');
    const std::string_view name = line.substr(0, colon);
    std::string_view value =
        colon == std::string_view::npos ? std::string_view{} : line.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);

    if (name == "data") {
        sawField_ = true;
        const std::size_t separator = hasData_ ? 1 : 0;
        if (data_.size() + separator + value.size() > maxEventBytes) return fail();
        if (hasData_) data_.push_back('\n');
        hasData_ = true;
        data_.append(value);
    } else if (name == "event") {
        sawField_ = true;
        type_.assign(value);
    } else if (name == "id" || name == "retry") {
        sawField_ = true;
    }
    // Other field names are ignored, as the event-stream format asks.
}

void ServerSentEventDecoder::dispatch(std::vector<Event>& events) {
    if (hasData_) {
        const bool valid = isValidUtf8(data_);
        events.push_back({.data = std::move(data_), .type = type_, .validUtf8 = valid});
    }
    data_.clear();
    type_.clear();
    hasData_ = false;
    if (sawField_) {
        rawBody_.clear();
        rawBody_.shrink_to_fit();
    }
}

}  // namespace morlane

/*
 * Turns a body that arrives in deliveries of any size into whole events. feed cuts out lines with
 * LineEnds and gives them to handleLine, which gathers fields until a blank line makes dispatch
 * push the event; an unfinished line waits in line_ for the next delivery. The raw bytes are kept
 * alongside until a field is seen, so that finish can hand back a body without fields. finish
 * belongs after the last feed, and after fail both do nothing.
 */
#include "ai-client/ServerSentEventDecoder.h"

#include <algorithm>
#include <cstring>

#include "platform/Utf8.h"

namespace morlane {

namespace {

// Finds the line ends (LF or CR) of a delivery in order. Each byte value is
// searched for with memchr and its position kept until passed, so a long
// run without line ends costs one fast scan, not a test per byte.
class LineEnds {
public:
    explicit LineEnds(std::string_view bytes)
        : bytes_(bytes), lf_(find('\n', 0)), cr_(find('\r', 0)) {}

    // The first line end at or after `from`; the delivery's size when none.
    std::size_t next(std::size_t from) {
        // Only a position already passed is searched again. In "ab\ncd" cr_ is 5, the size, from
        // the start, so CR is never scanned for again. `from` must not go backwards between calls.
        if (lf_ < from) lf_ = find('\n', from);
        if (cr_ < from) cr_ = find('\r', from);
        return std::min(lf_, cr_);
    }

private:
    std::size_t find(char c, std::size_t from) const {
        if (from >= bytes_.size()) return bytes_.size();
        const void* found = std::memchr(bytes_.data() + from, c, bytes_.size() - from);
        return found ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes_.data())
                     : bytes_.size();
    }

    std::string_view bytes_;
    std::size_t lf_;
    std::size_t cr_;
};

}  // namespace

void ServerSentEventDecoder::feed(std::string_view bytes, std::vector<Event>& events) {
    if (failed_) return;
    keepRawBody(bytes);
    std::size_t start = 0;
    LineEnds lineEnds(bytes);
    for (std::size_t i = lineEnds.next(0); i < bytes.size(); i = lineEnds.next(start)) {
        const char c = bytes[i];
        // The LF of a CRLF whose CR ended the previous line.
        if (c == '\n' && lastWasCR_ && i == start && line_.empty()) {
            // In "a\r\nb" the CR has already ended "a"; taken as a line end too, this LF would be
            // a blank line and dispatch the event early. lastWasCR_ is a member, so this also
            // holds when the pair is split between deliveries.
            lastWasCR_ = false;
            start = i + 1;
            continue;
        }
        const std::string_view piece = bytes.substr(start, i - start);
        if (line_.size() + piece.size() > limit_) return fail();
        // A line that lies within one delivery is handled in place, without a copy into line_.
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
        // Text follows the last line end, so an LF that opens the next delivery ends this line.
        lastWasCR_ = false;
        const std::string_view rest = bytes.substr(start);
        if (line_.size() + rest.size() > limit_) return fail();
        line_.append(rest);
    }
}

void ServerSentEventDecoder::keepRawBody(std::string_view bytes) {
    if (sawField_ || rawTooLong_) return;
    // Passing the limit here only gives up the raw copy; the decoder does not fail, since events
    // may still follow.
    if (rawBody_.size() + bytes.size() > limit_) {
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
    // Without a colon the whole line is the name and the value is empty, so a bare "data" adds an
    // empty line.
    const std::string_view name = line.substr(0, colon);
    std::string_view value =
        colon == std::string_view::npos ? std::string_view{} : line.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);

    if (name == "data") {
        sawField_ = true;
        const std::size_t separator = hasData_ ? 1 : 0;
        if (data_.size() + separator + value.size() > limit_) return fail();
        // hasData_ decides, not whether data_ is empty: two empty data lines give "\n".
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
        // Validity is checked beforehand because the move takes the text out of data_. An event
        // with a type but no data is dropped, and its type is cleared below.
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

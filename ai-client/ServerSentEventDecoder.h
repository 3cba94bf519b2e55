#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace morlane {

// Cuts a server-sent-event body into events, however the network splits it.
// Partial lines and partial UTF-8 characters wait for the next delivery; LF,
// CRLF and CR all end a line; comment lines (":" first) are skipped;
// consecutive "data:" lines of one event are joined with "\n".
//
// A body in which no field line ever appears (a bare JSON error object sent
// with an error status) comes out of finish() whole, as the data of one
// event, so it still reaches the error path.
//
// A line or an event longer than the decoder's limit (maxEventBytes unless
// given another) fails the decoder the moment it passes the limit: a server that sends bytes
// without a line break would otherwise be read for ever. A failed decoder keeps nothing and takes
// no more bytes; the stream has to end.
class ServerSentEventDecoder {
public:
    struct Event {
        std::string data;
        std::string type;  // the "event:" field, empty when not given
        // False when the event's bytes are not valid UTF-8.
        bool validUtf8 = true;
    };

    // The longest line (without its line end) and the most data of one
    // event a decoder takes unless given another limit.
    static constexpr std::size_t maxEventBytes = 16 * 1024 * 1024;

    explicit ServerSentEventDecoder(std::size_t limit = maxEventBytes) : limit_(limit) {}

    // Appends the events the bytes complete, up to a failure.
    void feed(std::string_view bytes, std::vector<Event>& events);
    // The body ended: a last event without its blank line, or the whole body
    // when it held no field at all. Nothing once the decoder has failed.
    void finish(std::vector<Event>& events);
    // True once a line or an event was longer than the limit.
    bool failed() const { return failed_; }

private:
    void handleLine(std::string_view line, std::vector<Event>& events);
    void dispatch(std::vector<Event>& events);
    void keepRawBody(std::string_view bytes);
    void fail();

    const std::size_t limit_;
    std::string line_;
    bool lastWasCR_ = false;
    bool failed_ = false;

    std::string data_;
    std::string type_;
    bool hasData_ = false;

    bool sawField_ = false;
    std::string rawBody_;  // kept only until the first field line
    bool rawTooLong_ = false;
};

}  // namespace morlane

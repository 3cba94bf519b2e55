/*
 * Feeds event-stream bodies to ServerSentEventDecoder in various pieces and checks the events that
 * come out. Calls to feed() append finished events to the caller's vector, and finish() then
 * delivers what the end of the body completes. The first group of tests shows that parsing does
 * not depend on where deliveries are cut; the second uses a small limit to show when a long line
 * or event makes the decoder fail for good. Events are turned into short strings so that a whole
 * sequence can be compared at once.
 */
#include <gtest/gtest.h>

#include "ai-client/ServerSentEventDecoder.h"

namespace morlane {
namespace {

using Event = ServerSentEventDecoder::Event;

std::vector<std::string> decode(const std::vector<std::string_view>& deliveries) {
    ServerSentEventDecoder decoder;
    std::vector<Event> events;
    for (auto d : deliveries) decoder.feed(d, events);
    // Needed for bodies that do not end in a blank line: in "data: x\n\ndata: y" the second event
    // comes out here.
    decoder.finish(events);
    std::vector<std::string> out;
    // Puts a marker in place of data that is not valid UTF-8, so the flag can be compared along
    // with the texts.
    for (const auto& e : events) out.push_back(e.validUtf8 ? e.data : "<invalid>");
    return out;
}

// Every way of cutting the body in two, and byte by byte, gives the same events.
void expectEventsForAnySplit(std::string_view body, const std::vector<std::string>& expected) {
    EXPECT_EQ(decode({body}), expected) << "whole: " << body;
    // Runs from 1 to size - 1 so that neither part is empty; a body of 5 bytes is cut in 4 places.
    for (std::size_t cut = 1; cut < body.size(); ++cut) {
        EXPECT_EQ(decode({body.substr(0, cut), body.substr(cut)}), expected)
            << "cut at " << cut << ": " << body;
    }
    std::vector<std::string_view> bytes;
    // These are views into `body`, not copies, so the body has to stay alive until decode()
    // returns. For an empty body the list is empty and decoding consists of finish() alone.
    for (std::size_t i = 0; i < body.size(); ++i) bytes.push_back(body.substr(i, 1));
    EXPECT_EQ(decode(bytes), expected) << "byte by byte: " << body;
}

TEST(ServerSentEventDecoder, CutsEventsWhereverTheNetworkSplitsThem) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> events;
    };
    // Some results are easy to misjudge. Three data lines holding a, b and nothing join to
    // "a\nb\n", the last break coming from the empty line. The [DONE] marker is an ordinary event
    // to the decoder. A body that is plain JSON instead of an event stream comes back whole as one
    // event, with its line breaks, so that a service's error can still be read.
    const Case cases[] = {
        {"two events and the marker",
         "data: {\"a\":1}\n\ndata: {\"b\":2}\n\ndata: [DONE]\n\n",
         {"{\"a\":1}", "{\"b\":2}", "[DONE]"}},
        {"CRLF line ends", "data: x\r\n\r\ndata: y\r\n\r\n", {"x", "y"}},
        {"CR line ends", "data: x\r\rdata: y\r\r", {"x", "y"}},
        {"mixed line ends", "data: x\r\n\ndata: y\n\r\n", {"x", "y"}},
        {"comments skipped", ": OPENROUTER PROCESSING\n\n: keep-alive\ndata: x\n\n", {"x"}},
        {"multi-line data joined", "data: a\ndata: b\ndata:\n\n", {"a\nb\n"}},
        {"no space after colon", "data:x\n\n", {"x"}},
        {"only one leading space removed", "data:  x\n\n", {" x"}},
        {"event and id fields", "event: delta\nid: 7\nretry: 100\ndata: x\n\n", {"x"}},
        {"unknown fields ignored", "foo: bar\ndata: x\n\n", {"x"}},
        {"blank lines without data dispatch nothing", "\n\n\nid: 1\n\n", {}},
        {"last event without blank line", "data: x\n\ndata: y", {"x", "y"}},
        {"data: inside a JSON string stays",
         "data: {\"t\":\"data: no\"}\n\n",
         {"{\"t\":\"data: no\"}"}},
        {"characters split anywhere", "data: 你好🙂\n\n", {"你好🙂"}},
        {"bare JSON error body",
         "{\n  \"error\": {\"message\": \"bad key\"}\n}\n",
         {"{\n  \"error\": {\"message\": \"bad key\"}\n}\n"}},
        {"empty body", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectEventsForAnySplit(c.body, c.events);
    }
}

TEST(ServerSentEventDecoder, InvalidUtf8SpoilsOnlyItsOwnEvent) {
    // The byte 0xff cannot occur in UTF-8. It marks its own event as invalid, and the next one is
    // decoded as usual.
    EXPECT_EQ(decode({"data: a\xff\n\ndata: b\n\n"}), (std::vector<std::string>{"<invalid>", "b"}));
}

// A small limit, so the cases stay cheap; the transport's own limit is
// exercised end to end by the streaming session's tests.
constexpr std::size_t limit = 64;

// Events' data, long data shown by its size only.
std::vector<std::string> shown(const std::vector<Event>& events) {
    std::vector<std::string> out;
    for (const auto& e : events)
        out.push_back(e.data.size() > 16 ? "<" + std::to_string(e.data.size()) + " bytes>"
                                         : e.data);
    return out;
}

// One event of data lines of up to 10 bytes each, `length` bytes once joined.
std::string eventOfData(std::size_t length) {
    std::string body;
    std::size_t data = 0;
    for (;;) {
        // For a length of 64 this yields five lines of 10 bytes and one of 9: 59 bytes plus 5
        // joining breaks. For 65 the last line has 10. No line comes near the limit, so these
        // bodies test the size of the event alone.
        const std::size_t take = std::min<std::size_t>(10, length - data);
        body += "data:" + std::string(take, 'y') + "\n";
        data += take;
        if (data == length) return body + "\n";
        data += 1;  // the line break joining the next line
    }
}

TEST(ServerSentEventDecoder, FailsWithTheByteThatTakesALinePastTheLimit) {
    ServerSentEventDecoder decoder(limit);
    std::vector<Event> events;
    decoder.feed("data: before\n\n", events);
    // A line that never ends, in deliveries: at the limit it is still read.
    const std::string line = "data:" + std::string(limit - 5, 'x');
    // The line is exactly 64 bytes, so steps of 7 give nine full pieces and a last one of a single
    // byte, which substr shortens by itself.
    for (std::size_t fed = 0; fed < line.size(); fed += 7)
        decoder.feed(std::string_view(line).substr(fed, 7), events);
    EXPECT_FALSE(decoder.failed());

    // This is byte 65 of the line. The decoder fails at once, without waiting for a line end that
    // may never come.
    decoder.feed("x", events);
    EXPECT_TRUE(decoder.failed());
    // A failed decoder takes nothing more, not even a proper event.
    decoder.feed("\n\ndata: after\n\n", events);
    decoder.finish(events);
    // Events delivered before the failure stay in the vector; the unfinished line adds nothing,
    // not even through finish().
    EXPECT_EQ(shown(events), std::vector<std::string>{"before"});
}

TEST(ServerSentEventDecoder, LinesAndEventsPastTheLimitFailWhateverTheirForm) {
    const std::string before = "data: before\n\n";
    const std::string after = "data: after\n\n";
    struct Case {
        const char* name;
        std::string body;
        bool fails;
        std::vector<std::string> events;
    };
    // The line limit counts the field name, so after the 5 bytes of "data:" there is room for 59
    // bytes, and 60 fail even when the line end is already in the same delivery. Comments count as
    // well, although their text is dropped: a colon and 64 spaces make 65 bytes. The event limit
    // counts the joined data, so 64 bytes pass and 65 fail.
    const Case cases[] = {
        {"a line at the limit, ended",
         before + "data:" + std::string(limit - 5, 'x') + "\n\n" + after,
         false,
         {"before", "<" + std::to_string(limit - 5) + " bytes>", "after"}},
        {"a line past the limit, ended in the same delivery",
         before + "data:" + std::string(limit - 4, 'x') + "\n\n" + after,
         true,
         {"before"}},
        {"a comment line past the limit",
         before + ":" + std::string(limit, ' ') + "\n" + after,
         true,
         {"before"}},
        {"an event at the limit over many lines",
         before + eventOfData(limit) + after,
         false,
         {"before", "<" + std::to_string(limit) + " bytes>", "after"}},
        {"an event past the limit over many lines",
         before + eventOfData(limit + 1) + after,
         true,
         {"before"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole, and byte by byte: where the network cuts changes nothing.
        for (const std::size_t delivery : {c.body.size(), std::size_t{1}}) {
            // A new decoder for each delivery size, because a failed one takes no further input.
            ServerSentEventDecoder decoder(limit);
            std::vector<Event> events;
            // `delivery` is also the step, so it must not be zero; that holds because none of the
            // bodies is empty.
            for (std::size_t fed = 0; fed < c.body.size(); fed += delivery)
                decoder.feed(std::string_view(c.body).substr(fed, delivery), events);
            decoder.finish(events);
            EXPECT_EQ(decoder.failed(), c.fails) << "deliveries of " << delivery;
            EXPECT_EQ(shown(events), c.events) << "deliveries of " << delivery;
        }
    }
}

TEST(ServerSentEventDecoder, EventTypeIsKept) {
    ServerSentEventDecoder decoder;
    std::vector<Event> events;
    decoder.feed("event: error\ndata: x\n\ndata: y\n\n", events);
    // Both events end in a blank line, so feed() delivers them without finish(). The assertion
    // guards the indexing below.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, "error");
    // The type belongs to the event that named it and does not carry over to the next.
    EXPECT_EQ(events[1].type, "");
}

}  // namespace
}  // namespace morlane

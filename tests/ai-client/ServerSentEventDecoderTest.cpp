#include <gtest/gtest.h>

#include "ai-client/ServerSentEventDecoder.h"

namespace morlane {
namespace {

using Event = ServerSentEventDecoder::Event;

std::vector<std::string> decode(const std::vector<std::string_view>& deliveries) {
    ServerSentEventDecoder decoder;
    std::vector<Event> events;
    for (auto d : deliveries) decoder.feed(d, events);
    decoder.finish(events);
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.validUtf8 ? e.data : "<invalid>");
    return out;
}

// Every way of cutting the body in two, and byte by byte, gives the same events.
void expectEventsForAnySplit(std::string_view body, const std::vector<std::string>& expected) {
    EXPECT_EQ(decode({body}), expected) << "whole: " << body;
    for (std::size_t cut = 1; cut < body.size(); ++cut) {
        EXPECT_EQ(decode({body.substr(0, cut), body.substr(cut)}), expected)
            << "cut at " << cut << ": " << body;
    }
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < body.size(); ++i) bytes.push_back(body.substr(i, 1));
    EXPECT_EQ(decode(bytes), expected) << "byte by byte: " << body;
}

TEST(ServerSentEventDecoder, CutsEventsWhereverTheNetworkSplitsThem) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> events;
    };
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
    EXPECT_EQ(decode({"data: a\xff\n\ndata: b\n\n"}), (std::vector<std::string>{"<invalid>", "b"}));
}

TEST(ServerSentEventDecoder, OverlongLinesAreDroppedNotKept) {
    ServerSentEventDecoder decoder;
    std::vector<Event> events;
    decoder.feed("data: ", events);
    const std::string block(1024 * 1024, 'x');
    for (std::size_t sent = 0; sent <= ServerSentEventDecoder::maxEventBytes; sent += block.size())
        decoder.feed(block, events);
    decoder.feed("\n\ndata: after\n\n", events);
    decoder.finish(events);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FALSE(events[0].validUtf8);
    EXPECT_TRUE(events[0].data.empty());
    EXPECT_EQ(events[1].data, "after");
}

TEST(ServerSentEventDecoder, EventTypeIsKept) {
    ServerSentEventDecoder decoder;
    std::vector<Event> events;
    decoder.feed("event: error\ndata: x\n\ndata: y\n\n", events);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, "error");
    EXPECT_EQ(events[1].type, "");
}

}  // namespace
}  // namespace morlane

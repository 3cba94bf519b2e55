/*
 * Checks the JSON form of a whole chat query and of the messages and roles inside it. Queries are
 * built with a few fields or with all those the tests know, encoded, compared with the expected
 * text and in places decoded again. The stream flag gets special attention: it is written even
 * when false, required when reading, and set on a copy so that the caller's query stays as it was.
 * Other tests cover numbers that JSON cannot hold, the two shapes of message content and the paths
 * in decoding errors.
 */
#include <gtest/gtest.h>

#include "ai-records/Chat.h"
#include "tests/ai-records/RecordChecks.h"

namespace morlane {
namespace {

using Kind = DecodingError::Kind;
using test::encodesTo;

Chat userText(std::string text) {
    return Chat{.role = Chat::Role::user, .content = ChatContent::string(std::move(text))};
}

// The stream flag is not optional, so it appears as false here. The other fields are unset and
// must leave no key.
TEST(ChatQuery, MinimalQueryWritesOnlyModelMessagesAndStream) {
    const ChatQuery query{.model = "gpt-4", .messages = {userText("hi")}};
    EXPECT_TRUE(encodesTo(
        query, R"({"model":"gpt-4","messages":[{"role":"user","content":"hi"}],"stream":false})"));
}

// In the value "stream" is set last, but on the wire it follows "n". Empty lists for functions and
// stop are present values and are written as []. The logit bias map sorts its keys as strings, so
// "11" comes before "50256" although it was added second.
TEST(ChatQuery, WritesEveryKeyInWireOrderWithStreamSeventh) {
    const ChatQuery query{
        .model = "m",
        .messages = {},
        .functions = std::vector<ChatFunctionDeclaration>{},
        .temperature = 0.5,
        .topP = 1.0,
        .n = 2,
        .stop = std::vector<std::string>{},
        .maxTokens = 100,
        .presencePenalty = -0.5,
        .frequencyPenalty = 0.25,
        .logitBias = std::map<std::string, std::int64_t>{{"50256", -100}, {"11", 5}},
        .user = "u",
        .stream = true,
    };
    EXPECT_TRUE(encodesTo(query, R"({"model":"m","messages":[],"functions":[],"temperature":0.5,
        "top_p":1.0,"n":2,"stream":true,"stop":[],"max_tokens":100,"presence_penalty":-0.5,
        "frequency_penalty":0.25,"logit_bias":{"11":5,"50256":-100},"user":"u"})"));
    EXPECT_EQ(decodeJSON<ChatQuery>(encodeJSON(query)), query);
}

TEST(ChatQuery, StreamingCopyLeavesTheCallersFlag) {
    const ChatQuery query{.model = "m", .messages = {userText("x")}};
    const ChatQuery sent = streamingCopy(query);
    // The flag is checked on the copy, on the original and in the encoded JSON, so neither a
    // change to the caller's query nor a flag lost in encoding would go unnoticed.
    EXPECT_TRUE(sent.stream);
    EXPECT_FALSE(query.stream);
    EXPECT_EQ(toJson(sent)["stream"], true);
}

TEST(ChatQuery, NonFiniteSamplingValueFailsEncoding) {
    // The unary plus turns each lambda into a plain function pointer. Without it the lambdas would
    // have four different types, and the braced list could not be deduced for the loop.
    for (auto setter :
         {+[](ChatQuery& q) { q.temperature = NAN; }, +[](ChatQuery& q) { q.topP = INFINITY; },
          +[](ChatQuery& q) { q.presencePenalty = -INFINITY; },
          +[](ChatQuery& q) { q.frequencyPenalty = NAN; }}) {
        // A new query for each setter makes sure the throw comes from the one field just set, not
        // from one left over.
        ChatQuery query{.model = "m"};
        setter(query);
        EXPECT_THROW(toJson(query), EncodingError);
    }
}

TEST(ChatQuery, DecodingFailuresNameTheFirstBadKey) {
    // The first three rows each lack one required key: model, messages, then stream. A max_tokens
    // of 1.5 is dataCorrupted because it is a number that is not whole, while "yes" for stream is
    // a typeMismatch. Below the top level the path adds "Index 0" for the first message and the
    // map key "1" for a logit bias entry.
    test::expectDecodingFailures<ChatQuery>({
        {R"({"messages":[],"stream":false})", Kind::keyNotFound, {}},
        {R"({"model":"m","stream":false})", Kind::keyNotFound, {}},
        {R"({"model":"m","messages":[]})", Kind::keyNotFound, {}},
        {R"({"model":"m","messages":[],"stream":false,"max_tokens":1.5})",
         Kind::dataCorrupted,
         {"max_tokens"}},
        {R"({"model":"m","messages":[],"stream":"yes"})", Kind::typeMismatch, {"stream"}},
        {R"({"model":"m","messages":[{"role":"User","content":"x"}],"stream":false})",
         Kind::dataCorrupted,
         {"messages", "Index 0", "role"}},
        {R"({"model":"m","messages":[{"role":"user"}],"stream":false})",
         Kind::keyNotFound,
         {"messages", "Index 0"}},
        {R"({"model":"m","messages":[],"stream":false,"logit_bias":{"1":"a"}})",
         Kind::typeMismatch,
         {"logit_bias", "1"}},
    });
}

TEST(ChatMessage, ContentIsABareStringOrArray) {
    struct Case {
        const char* json;
        ChatContent expected;
    };
    const Case cases[] = {
        {R"({"role":"user","content":"text"})", ChatContent::string("text")},
        {R"({"role":"user","content":""})", ChatContent::string("")},
        {R"({"role":"user","content":[]})", ChatContent::array({})},
        {R"({"role":"user","content":[{"type":"text","text":"a"}]})",
         ChatContent::array({ChatImageContent::text("a")})},
    };
    for (const auto& c : cases) {
        const Chat chat = decodeJSON<Chat>(c.json);
        EXPECT_EQ(chat.content, c.expected) << c.json;
        // The input text doubles as the expected output, so a string stays a bare string and an
        // array stays an array, even when either is empty.
        EXPECT_TRUE(encodesTo(chat, c.json));
    }
    // Content is required, so a null is an error and not read as absent. A single part outside an
    // array is refused as well, not wrapped into a list of one.
    test::expectDecodingFailures<Chat>({
        {R"({"role":"user","content":null})", Kind::valueNotFound, {"content"}},
        {R"({"role":"user","content":5})", Kind::typeMismatch, {"content"}},
        {R"({"role":"user","content":{"type":"text","text":"a"}})",
         Kind::typeMismatch,
         {"content"}},
    });
}

TEST(ChatMessage, NullOptionalsReadAsAbsentAndRoundTrip) {
    const Chat chat =
        decodeJSON<Chat>(R"({"role":"function","content":"x","name":null,"function_call":null})");
    // Explicit nulls for name and function_call must give the same value as leaving both keys out.
    EXPECT_EQ(chat, (Chat{.role = Chat::Role::function, .content = ChatContent::string("x")}));

    const Chat full{
        .role = Chat::Role::assistant,
        .content = ChatContent::array({ChatImageContent::text("a"), ChatImageContent::text("b")}),
        .name = "n",
        .functionCall = ChatFunctionCall{.name = "f", .arguments = "{}"}};
    // The call's arguments are a string that holds JSON text, so "{}" stays in quotes and is not
    // written as an object.
    EXPECT_TRUE(encodesTo(full, R"({"role":"assistant","content":[{"type":"text","text":"a"},
        {"type":"text","text":"b"}],"name":"n","function_call":{"name":"f","arguments":"{}"}})"));
    EXPECT_EQ(decodeJSON<Chat>(encodeJSON(full)), full);
}

TEST(ChatRole, DecodesOnlyExactRawValues) {
    // The role names are wrapped in quotes to make a complete JSON string, and rawValue must give
    // back the same name.
    for (const char* role : {"system", "assistant", "user", "function"}) {
        EXPECT_EQ(rawValue(decodeJSON<Chat::Role>(std::string("\"") + role + "\"")), role);
    }
    // These literals bring their own quotes, so each one is valid JSON and fails on the role name
    // alone: capitals, a leading space and an unlisted name are all refused.
    for (const char* role : {"\"System\"", "\"USER\"", "\" user\"", "\"tool\""}) {
        EXPECT_THROW(decodeJSON<Chat::Role>(role), DecodingError) << role;
    }
}

}  // namespace
}  // namespace morlane

/*
 * Pins the JSON form of the body that creates a thread and of the thread that comes back. Bodies
 * are built in code and encoded, then read from text, then broken in one place per case to fix the
 * error kind and path. Lists are required when reading and are written even when empty, so what
 * the encoder writes has the keys the decoder asks for.
 */
#include <gtest/gtest.h>

#include "ai-records/Thread.h"
#include "tests/ai-records/RecordChecks.h"

namespace morlane {
namespace {

using Kind = DecodingError::Kind;
using test::DecodingFailureCase;
using test::encodesTo;

TEST(ThreadCreate, EncodesMessagesInOrderWithFileIdsAlwaysWritten) {
    struct Case {
        ThreadCreate body;
        const char* json;
    };
    // The innermost braces are messages, the next pair their list and the outer pair the body. The
    // user message without files must still write "file_ids":[].
    const Case cases[] = {
        // The body a new conversation sends.
        {ThreadCreate{}, R"({"messages":[]})"},
        {ThreadCreate{{{Chat::Role::user, "Hi", {}},
                       {Chat::Role::assistant, "Hello", {"file-1", "file-2"}}}},
         R"({"messages":[{"role":"user","content":"Hi","file_ids":[]},)"
         R"({"role":"assistant","content":"Hello","file_ids":["file-1","file-2"]}]})"},
    };
    for (const auto& c : cases) EXPECT_TRUE(encodesTo(c.body, c.json));

    EXPECT_TRUE(encodesTo(ThreadCreate::Message{Chat::Role::system, "Rules", {}},
                          R"({"role":"system","content":"Rules","file_ids":[]})"));
}

TEST(ThreadCreate, DecodesWhatItEncodes) {
    // The role "function" is accepted and the unknown member "extra" is ignored.
    const auto body = decodeJSON<ThreadCreate>(
        R"({"messages":[{"role":"function","content":"42","file_ids":["f"],"extra":1}]})");
    ASSERT_EQ(body.messages.size(), 1u);
    EXPECT_EQ(body.messages[0].role, Chat::Role::function);
    EXPECT_EQ(body.messages[0].content, "42");
    EXPECT_EQ(body.messages[0].fileIds, std::vector<std::string>{"f"});
}

TEST(ThreadCreate, FailsOnBadMessages) {
    // An empty list of messages is fine but a missing one is not. A message without file_ids is
    // reported at "Index 0", the object lacking the key, whereas the number 2 among the file ids
    // is reported at its own place, "Index 1" of that list.
    const DecodingFailureCase cases[] = {
        {R"({})", Kind::keyNotFound, {}},
        {R"({"messages":{}})", Kind::typeMismatch, {"messages"}},
        {R"({"messages":[{"role":"user","content":"Hi"}]})",
         Kind::keyNotFound,
         {"messages", "Index 0"}},
        {R"({"messages":[{"role":"User","content":"Hi","file_ids":[]}]})",
         Kind::dataCorrupted,
         {"messages", "Index 0", "role"}},
        {R"({"messages":[{"role":"user","content":null,"file_ids":[]}]})",
         Kind::valueNotFound,
         {"messages", "Index 0", "content"}},
        {R"({"messages":[{"role":"user","content":"a","file_ids":"f"}]})",
         Kind::typeMismatch,
         {"messages", "Index 0", "file_ids"}},
        {R"({"messages":[{"role":"user","content":"a","file_ids":["f",2]}]})",
         Kind::typeMismatch,
         {"messages", "Index 0", "file_ids", "Index 1"}},
    };
    test::expectDecodingFailures<ThreadCreate>(cases);
}

TEST(ThreadResult, DecodesIgnoringExtraMembersAndEncodesItsThreeKeys) {
    // The keys arrive in reverse order with an extra "metadata"; the encoding below must still
    // give id, object, created_at and nothing else.
    const auto thread = decodeJSON<ThreadResult>(
        R"({"metadata":{"a":"b"},"created_at":1699012949,"object":"thread","id":"thread_1"})");
    EXPECT_EQ(thread.id, "thread_1");
    EXPECT_EQ(thread.object, "thread");
    EXPECT_EQ(thread.createdAt, 1699012949);
    EXPECT_TRUE(
        encodesTo(thread, R"({"id":"thread_1","object":"thread","created_at":1699012949})"));

    // The last row has three faults: a numeric id, a null object and no created_at. The id is the
    // one reported, which shows that it is read first.
    const DecodingFailureCase cases[] = {
        {R"({"id":"t","created_at":1})", Kind::keyNotFound, {}},
        {R"({"id":"t","object":"thread","created_at":"1"})", Kind::typeMismatch, {"created_at"}},
        {R"({"id":"t","object":"thread","created_at":1.5})", Kind::dataCorrupted, {"created_at"}},
        {R"({"id":7,"object":null})", Kind::typeMismatch, {"id"}},
    };
    test::expectDecodingFailures<ThreadResult>(cases);
}

}  // namespace
}  // namespace morlane

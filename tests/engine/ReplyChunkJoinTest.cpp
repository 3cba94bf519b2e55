/*
 * Checks how streamed reply chunks are gathered between a transport thread that adds them and a
 * main thread that takes them. The static join folds one chunk into another, while add and take do
 * the same over a shared buffer. What add returns tells the transport whether it has to wake the
 * main thread. After a wake-up the main thread has to keep taking until a take comes back empty,
 * because until then new chunks wake nobody. A failure is handed over together with the text that
 * came before it and closes the stream.
 */
#include "engine/ReplyChunkJoin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace morlane {
namespace {

using Choice = ChatStreamResult::Choice;

// Missing content and empty content are different inputs: nullopt means that the chunk carries no
// text, while "" is text of length zero. Both occur in the cases below.
Choice choice(std::optional<std::string> content, std::int64_t index = 0,
              std::optional<Chat::Role> role = std::nullopt,
              std::optional<std::string> finish = std::nullopt) {
    return Choice{.index = index,
                  .delta = {.content = std::move(content), .role = role},
                  .finishReason = std::move(finish)};
}

ChatStreamResult chunk(std::vector<Choice> choices, std::string id = "c1", double created = 1) {
    return ChatStreamResult{.id = std::move(id),
                            .object = "chat.completion.chunk",
                            .created = created,
                            .model = "gpt-4",
                            .choices = std::move(choices)};
}

Result<ChatStreamResult> ok(ChatStreamResult value) {
    return Result<ChatStreamResult>::success(std::move(value));
}

// A choice is merged only into the last one joined so far, and only if the index matches, that
// last one is unfinished, no new role arrives and neither side has function data. In the index
// case "b" belongs to index 0, but the last choice is "x" of index 1, so "b" becomes a third entry
// instead of extending "a". In the role case "c" names no role and so extends "b".
TEST(ReplyChunkJoin, JoinedChunksApplyAsTheyWouldOneByOne) {
    const auto role = Chat::Role::assistant;
    ChatFunctionCall call;
    call.name = "lookup";
    Choice withCall = choice(std::nullopt);
    withCall.delta.functionCall = call;
    struct Case {
        const char* name;
        std::vector<ChatStreamResult> chunks;
        std::vector<Choice> joined;
    };
    const std::vector<Case> cases = {
        {"texts of one choice run together",
         {chunk({choice("", 0, role)}), chunk({choice("Hel")}), chunk({choice("lo")}),
          chunk({choice(std::nullopt, 0, std::nullopt, "stop")})},
         {choice("Hello", 0, role, "stop")}},
        {"a chunk without text keeps the text",
         {chunk({choice("a")}), chunk({choice(std::nullopt)}), chunk({choice("b")})},
         {choice("ab")}},
        {"text after a finished choice starts a choice of its own",
         {chunk({choice("a", 0, std::nullopt, "stop")}), chunk({choice("b")})},
         {choice("a", 0, std::nullopt, "stop"), choice("b")}},
        {"choices of other indexes stay apart, in arrival order",
         {chunk({choice("a", 0), choice("x", 1)}), chunk({choice("b", 0)})},
         {choice("a", 0), choice("x", 1), choice("b", 0)}},
        {"a new role starts a choice of its own",
         {chunk({choice("a")}), chunk({choice("b", 0, Chat::Role::user)}), chunk({choice("c")})},
         {choice("a"), choice("bc", 0, Chat::Role::user)}},
        {"function data is never merged",
         {chunk({choice("a")}), chunk({withCall}), chunk({choice("b")})},
         {choice("a"), withCall, choice("b")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChatStreamResult joined = c.chunks.front();
        // The first chunk is the starting value, so joining begins with the second.
        for (std::size_t i = 1; i < c.chunks.size(); ++i) ReplyChunkJoin::join(joined, c.chunks[i]);
        EXPECT_EQ(joined.choices, c.joined);
        EXPECT_EQ(joined.id, "c1");
    }
}

// A chunk without choices gives way to the first one that has some, which brings both its id and
// its creation time; later chunks change neither.
TEST(ReplyChunkJoin, AJoinTakesTheIdOfTheFirstChunkWithChoices) {
    ChatStreamResult joined = chunk({}, "empty", 1);
    ReplyChunkJoin::join(joined, chunk({choice("a")}, "first", 2));
    ReplyChunkJoin::join(joined, chunk({choice("b")}, "second", 3));
    EXPECT_EQ(joined.id, "first");
    EXPECT_EQ(joined.created, 2);
    EXPECT_EQ(joined.choices, std::vector<Choice>{choice("ab")});
}

// The true returned by add is a request to wake the main thread, and it is given only when the
// last take found nothing or none has happened yet.
TEST(ReplyChunkJoin, OnlyAnIdleMainThreadIsWoken) {
    ReplyChunkJoin chunks;
    EXPECT_TRUE(chunks.add(ok(chunk({choice("a")}))));
    // Woken already: chunks until the take wake nothing.
    for (int i = 0; i < 500; ++i) EXPECT_FALSE(chunks.add(ok(chunk({choice("b")}))));
    const auto first = chunks.take();
    ASSERT_TRUE(first.joined);
    // All 501 chunks come out as a single choice, "a" followed by 500 times "b".
    EXPECT_EQ(first.joined->choices, std::vector<Choice>{choice("a" + std::string(500, 'b'))});
    EXPECT_FALSE(first.failure);

    // The main thread takes again a frame later: still nothing to wake.
    EXPECT_FALSE(chunks.add(ok(chunk({choice("c")}))));
    EXPECT_EQ(chunks.take().joined->choices, std::vector<Choice>{choice("c")});
    // A take that finds nothing leaves the main thread idle.
    EXPECT_TRUE(chunks.take().empty());
    EXPECT_TRUE(chunks.add(ok(chunk({choice("d")}))));
}

TEST(ReplyChunkJoin, AFailureWakesAtOnceAndEndsTheStream) {
    ReplyChunkJoin chunks;
    EXPECT_TRUE(chunks.add(ok(chunk({choice("a")}))));
    // Returns true even though the chunk before it has already asked for a wake-up and nothing has
    // been taken since.
    EXPECT_TRUE(chunks.add(Result<ChatStreamResult>::failure(std::runtime_error("bad chunk"))));
    EXPECT_FALSE(chunks.add(ok(chunk({choice("after")}))));
    // One take delivers both the text from before the failure and the failure itself; "after" was
    // dropped when it was added.
    const auto taken = chunks.take();
    ASSERT_TRUE(taken.joined);
    EXPECT_EQ(taken.joined->choices, std::vector<Choice>{choice("a")});
    ASSERT_TRUE(taken.failure);
    EXPECT_THROW(std::rethrow_exception(taken.failure), std::runtime_error);
    // Nothing after the failure comes through, nor wakes anyone.
    EXPECT_FALSE(chunks.add(ok(chunk({choice("later")}))));
    EXPECT_TRUE(chunks.take().empty());
}

TEST(ReplyChunkJoin, TakesWhileChunksArriveLoseAndReorderNothing) {
    // The transport adds on its thread while the main thread takes.
    constexpr int kChunks = 20000;
    ReplyChunkJoin chunks;
    std::string expected;
    // One digit per chunk, so the text is exactly as long as the number of chunks, and two
    // neighbours that change places show up as a wrong digit order.
    for (int i = 0; i < kChunks; ++i) expected += std::to_string(i % 10);
    // Counted on the transport thread and read on this one.
    std::atomic<int> wakes = 0;
    std::thread transport([&] {
        for (int i = 0; i < kChunks; ++i) {
            if (chunks.add(ok(chunk({choice(std::to_string(i % 10))})))) ++wakes;
        }
    });
    std::string received;
    int takes = 0;
    while (received.size() < expected.size()) {
        const auto taken = chunks.take();
        if (taken.empty()) continue;
        ++takes;
        // The chunks share index 0 and carry neither role nor finish reason, so however many have
        // piled up, they join into one choice.
        ASSERT_EQ(taken.joined->choices.size(), 1u);
        received += taken.joined->choices.front().delta.content.value_or("");
    }
    // After the join no add can still be running, so the wake count is final and the last take has
    // to be empty.
    transport.join();
    // Between two wake-ups there must be a take that found chunks and then one that found none, so
    // wake-ups cannot outnumber the takes counted here. They may well be fewer, since chunks added
    // before an empty take need no new wake-up.
    EXPECT_EQ(received, expected);
    // Each wake-up was answered by a take that found something.
    EXPECT_LE(wakes.load(), takes);
    EXPECT_TRUE(chunks.take().empty());
}

}  // namespace
}  // namespace morlane

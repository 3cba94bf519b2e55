/*
 * Runs the client's publisher forms against a loopback server and compares what subscribers
 * receive, in order, with an expected list of texts. Callbacks may come from another thread, so a
 * Seen gathers them under a lock and lets the test wait for a count or for the completion.
 * describeOutcome and chunkText flatten errors and chunks to short strings, which makes a whole
 * history comparable in one assertion. The tests steer timing from the server side, by holding
 * back a reply or stalling its end, so that "early" and "late" subscribers do not depend on luck.
 */
#include <gtest/gtest.h>

#include <future>

#include "ClientTestSupport.h"
#include "ai-client/OpenAI.h"
#include "platform/TransportError.h"

namespace morlane {
namespace {

using test::chunk;
using test::event;
using test::helloQuery;
using test::LoopbackServer;

// A null pointer means the publisher ended normally. Otherwise the first type that matches names
// the error, so a 400 whose error object says "Invalid model" becomes "api Invalid model".
std::string describeOutcome(std::exception_ptr error) {
    if (!error) return "finished";
    if (auto e = test::errorAs<APIErrorResponse>(error)) return "api " + e->localizedDescription();
    if (test::errorAs<DecodingError>(error)) return "decoding";
    if (test::errorAs<TransportError>(error)) return "transport";
    if (auto e = test::errorAs<APIError>(error)) return "address " + e->message;
    return "other";
}

// What one subscriber saw, in order: values as text, then the completion.
class Seen {
public:
    // Both callbacks capture `this`, so the recorder must outlive the subscription. The tests
    // declare the Seen before its Cancellable, which is therefore destroyed first.
    template <class T, class Describe>
    Cancellable subscribe(const AnyPublisher<T>& publisher, Describe describeValue) {
        return publisher.subscribe(
            [this, describeValue](const T& value) { add(describeValue(value)); },
            [this](std::exception_ptr error) {
                // add() takes the mutex itself and the mutex is not recursive, so the lock below
                // must come after this call. Recording the line before setting the flag also means
                // that whoever is woken by completed_ finds the completion in items().
                add("completion: " + describeOutcome(error));
                std::lock_guard lock(mutex_);
                completed_ = true;
                changed_.notify_all();
            });
    }
    // Returns false when no completion comes within the limit, so a hanging publisher fails the
    // test instead of blocking it. The predicate also covers a completion that arrived before the
    // wait began.
    [[nodiscard]] bool waitForCompletion() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, test::answerLimit, [&] { return completed_; });
    }
    // Counts recorded lines of either kind: a completion adds one just as a value does.
    [[nodiscard]] bool waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, test::answerLimit, [&] { return items_.size() >= count; });
    }
    // Hands out a copy made under the lock, so the caller can compare it while callbacks may still
    // be adding lines.
    std::vector<std::string> items() const {
        std::lock_guard lock(mutex_);
        return items_;
    }

private:
    void add(std::string item) {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
        changed_.notify_all();
    }

    // Guards items_ and completed_; mutable so that the const items() can lock it.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> items_;
    // Nothing resets this, so a recorder serves one subscription.
    bool completed_ = false;
};

// A successful chunk must have at least one choice with its content set: at(0) throws on an empty
// list, and the content is dereferenced unchecked.
std::string chunkText(const Result<ChatStreamResult>& result) {
    return result.isSuccess() ? "chunk " + *result.value().choices.at(0).delta.content
                              : "failure " + describeOutcome(result.error());
}

class PublisherFormsTest : public ::testing::Test, protected test::OpenAILoopback {};

TEST_F(PublisherFormsTest, ASingleAnswerReachesEverySubscriberAlsoALateOne) {
    server.route(
        "GET", "/v1/models",
        LoopbackServer::Reply::json(
            R"({"data":[{"id":"gpt-4","object":"model","owned_by":"openai"}],"object":"list"})"));
    auto openai = client();
    const auto models = [](const ModelsResult& r) { return "models " + r.data.at(0).id; };
    AnyPublisher<ModelsResult> publisher = openai->modelsPublisher();
    Seen early, late;
    const Cancellable first = early.subscribe(publisher, models);
    // Waiting here puts the second subscription after the answer has arrived and been delivered.
    ASSERT_TRUE(early.waitForCompletion());
    const Cancellable second = late.subscribe(publisher, models);
    const std::vector<std::string> expected = {"models gpt-4", "completion: finished"};
    EXPECT_EQ(early.items(), expected);
    // Read without a wait, so the stored value and completion must be handed over inside
    // subscribe() itself.
    EXPECT_EQ(late.items(), expected);
    EXPECT_EQ(server.requests().size(), 1u) << "one request, however many subscribers";
}

TEST_F(PublisherFormsTest, ARequestStartsWithoutSubscribersAndFailuresArriveAsFailures) {
    server.route("POST", "/v1/chat/completions",
                 LoopbackServer::Reply::json(R"({"error":{"message":"Invalid model"}})", 400));
    auto openai = client();
    AnyPublisher<ChatResult> publisher = openai->chatsPublisher(helloQuery());
    // Stands before the subscription on purpose: a publisher that sent its request on the first
    // subscribe would run into the time limit here.
    ASSERT_TRUE(server.waitForRequests(1)) << "sent before anybody subscribed";
    Seen seen;
    const Cancellable subscription =
        seen.subscribe(publisher, [](const ChatResult&) { return std::string("value"); });
    ASSERT_TRUE(seen.waitForCompletion());
    // The single line also shows that no value came before the failure, since the describer above
    // would have recorded "value".
    EXPECT_EQ(seen.items(), (std::vector<std::string>{"completion: api Invalid model"}));
}

// A reply that waits for the test's go before sending anything, so that
// subscribers are in place first.
LoopbackServer::Handler gated(std::shared_future<void> go, LoopbackServer::Reply reply) {
    // The future is shared because the handler holds its own copy, and the wait is limited so that
    // the server gets free even if the go never comes.
    return [go, reply](const LoopbackServer::Request&) {
        go.wait_for(test::answerLimit);
        return reply;
    };
}

TEST_F(PublisherFormsTest, StreamedChunksAndTheirFailuresAreValues) {
    struct Case {
        const char* name;
        LoopbackServer::Reply reply;
        std::vector<std::string> expected;
    };
    // The second piece is a data line without the blank line that ends an event, and then the
    // connection closes. Chunk b is thus never complete, and the subscriber sees chunk a followed
    // by the transport error.
    auto dying = LoopbackServer::Reply::events({event(chunk("a")), "data: " + chunk("b")});
    dying.closeAfterPieces = true;
    // A bad event or a service error inside the stream arrives as a failure value and the stream
    // still finishes normally, while a broken connection ends it with an error.
    const Case cases[] = {
        {"a non-chunk between two chunks",
         LoopbackServer::Reply::events(
             {event(chunk("a")), event(R"({"not":"a chunk"})"), event(chunk("b"))}),
         {"chunk a", "failure decoding", "chunk b", "completion: finished"}},
        {"the service's error object in the stream",
         LoopbackServer::Reply::events({event(R"({"error":{"message":"Overloaded"}})")}),
         {"failure api Overloaded", "completion: finished"}},
        {"a transport error", dying, {"chunk a", "completion: transport"}},
    };
    auto openai = client();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::promise<void> go;
        server.route("POST", "/v1/chat/completions", gated(go.get_future().share(), c.reply));
        AnyPublisher<Result<ChatStreamResult>> publisher =
            openai->chatsStreamPublisher(helloQuery());
        Seen seen;
        const Cancellable subscription = seen.subscribe(publisher, chunkText);
        // The reply is let go after subscribing because chunks are not kept for later subscribers.
        go.set_value();
        ASSERT_TRUE(seen.waitForCompletion());
        EXPECT_EQ(seen.items(), c.expected);
    }
}

TEST_F(PublisherFormsTest, ALateSubscriberMissesEarlierChunksButNotTheEnd) {
    auto reply = LoopbackServer::Reply::events({event(chunk("a")), event(chunk("b"))});
    // Keeps the reply open after both chunks until server.release(), which leaves a window where
    // the chunks are past but the end is not.
    reply.stallAfterPieces = true;
    server.route("POST", "/v1/chat/completions", reply);
    auto openai = client();
    AnyPublisher<Result<ChatStreamResult>> publisher = openai->chatsStreamPublisher(helloQuery());
    Seen early, late, dropped;
    const Cancellable first = early.subscribe(publisher, chunkText);
    Cancellable gone = dropped.subscribe(publisher, chunkText);
    gone.cancel();
    // Once two chunks are recorded, the next subscription surely comes after them.
    ASSERT_TRUE(early.waitFor(2));
    const Cancellable second = late.subscribe(publisher, chunkText);
    server.release();
    ASSERT_TRUE(early.waitForCompletion() && late.waitForCompletion());
    EXPECT_EQ(early.items(),
              (std::vector<std::string>{"chunk a", "chunk b", "completion: finished"}));
    EXPECT_EQ(late.items(), (std::vector<std::string>{"completion: finished"}));
    EXPECT_TRUE(dropped.items().empty()) << "a cancelled subscription hears nothing";

    Seen afterTheEnd;
    const Cancellable third = afterTheEnd.subscribe(publisher, chunkText);
    EXPECT_EQ(afterTheEnd.items(), (std::vector<std::string>{"completion: finished"}))
        << "the end is kept for whoever comes later";
}

TEST_F(PublisherFormsTest, AStreamWhoseAddressCannotBeFormedHasFailedWhenReturned) {
    auto publisher = client("bad host")->chatsStreamPublisher(helloQuery());
    Seen seen;
    const Cancellable subscription = seen.subscribe(publisher, chunkText);
    // No wait is needed: the failure is already there when subscribe() returns, and no request was
    // made for it.
    EXPECT_EQ(seen.items(),
              (std::vector<std::string>{"completion: address Bad URL: Scheme:https  Host:bad host "
                                        "Path:/v1/chat/completions"}));
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace morlane

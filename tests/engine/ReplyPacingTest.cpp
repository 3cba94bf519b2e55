// How a fast stream reaches the main thread: chunks that arrive between two
// frames are applied and published once, joined; the end, a failure and a
// stop apply what has gathered at once.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "ConversationDriver.h"
#include "engine/ChatReplies.h"
#include "engine/ChatTabs.h"

namespace morlane {
namespace {

using test::chatPath;
using test::chunkEvent;
using test::ConversationDriver;
using test::doneEvent;
using test::EngineFixture;
using Reply = test::LoopbackServer::Reply;

// The real transport, counting the body bytes it has handed to the client,
// and holding every delivery after the first until the test lets them
// through, so the first is seen on its own however slow the machine. The
// client decodes a delivery and hands its chunks on before the delivery
// returns, so once the count is reached every chunk in those bytes has gone
// to the view model.
class CountingSession final : public URLSessionProtocol {
public:
    explicit CountingSession(std::shared_ptr<URLSessionProtocol> transport)
        : transport_(std::move(transport)) {}
    ~CountingSession() override { letThrough(); }
    CountingSession(const CountingSession&) = delete;
    CountingSession& operator=(const CountingSession&) = delete;

    using URLSessionProtocol::dataTask;
    std::shared_ptr<URLSessionDataTaskProtocol> dataTask(URLRequest request,
                                                         URLSessionDataDelegate delegate) override {
        if (delegate.onData)
            delegate.onData = [state = state_,
                               take = std::move(delegate.onData)](std::string_view bytes) {
                {
                    std::unique_lock lock(state->mutex);
                    if (state->deliveries++ > 0)
                        state->changed.wait_for(lock, std::chrono::seconds(20),
                                                [&] { return state->open; });
                }
                take(bytes);
                std::lock_guard lock(state->mutex);
                state->bytes += bytes.size();
                state->changed.notify_all();
            };
        return transport_->dataTask(std::move(request), std::move(delegate));
    }

    // Lets the deliveries after the first go on.
    void letThrough() {
        std::lock_guard lock(state_->mutex);
        state_->open = true;
        state_->changed.notify_all();
    }

    // Waits (bounded) until the client has been handed `count` body bytes.
    [[nodiscard]] bool waitForBytes(std::size_t count) const {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, std::chrono::seconds(20),
                                        [&] { return state_->bytes >= count; });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t bytes = 0;
        std::size_t deliveries = 0;
        bool open = false;
    };
    std::shared_ptr<URLSessionProtocol> transport_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

std::size_t sizeOf(const std::vector<std::string>& pieces) {
    std::size_t size = 0;
    for (const auto& piece : pieces) size += piece.size();
    return size;
}

class ReplyPacingTest : public EngineFixture {
protected:
    void SetUp() override {
        useLoopbackOpenAI();
        defaults.set(ChatDefaultsKeys::selectedModel(), std::string("gpt-4"));
        ASSERT_TRUE(succeeded(store.saveDefaultAssistant()));
        makeModel({.clients = &countedClients, .icons = &icons, .webViews = &webViews});
        tokens.ready = true;
        auto assistant = ChatAssistant::defaultAssistant(bundle);
        conversation = std::make_shared<ChatConversation>(assistant);
        model->tabs()->addTabItem({.prompt = assistant, .conversation = conversation});
        model->replies()->upsertConversation(conversation);
        driver = std::make_unique<ConversationDriver>(*model->replies(), scheduler, conversation);
    }

    // The first piece is one chunk, "first "; the second many chunks at once,
    // "w0 w1 …", sent together; `tail` follows them.
    std::vector<std::string> pieces(int many, const std::string& tail = {}) {
        std::vector<std::string> out = {chunkEvent("first ")};
        std::string joined;
        for (int i = 0; i < many; ++i) {
            joined += chunkEvent("w" + std::to_string(i) + " ");
            manyText += "w" + std::to_string(i) + " ";
        }
        out.push_back(joined + tail);
        return out;
    }

    // Sends, waits for the reply's first publish (the first piece, alone),
    // and lets the rest of the reply come.
    std::shared_ptr<ChatMessage> sendAndSeeTheFirstChunk() {
        auto message = std::make_shared<ChatMessage>(
            makeUuidString(), std::nullopt, conversation->id, Chat::Role::user, "Go",
            std::chrono::system_clock::now(), 0, 13, ChatMessage::FileList{}, false);
        model->replies()->sendUserMessage(message, conversation);
        auto reply = conversation->messages.back();
        watch = model->replies()->messageChanges().subscribe(
            [this, reply](const MessageChange& change) {
                if (change.messageId == reply->id) published.push_back(reply->content);
            });
        EXPECT_TRUE(scheduler.pumpUntil([&] { return !published.empty(); }));
        counted->letThrough();
        return reply;
    }

    std::int64_t storedWithContent(const std::string& content) {
        const auto rows =
            query("SELECT count(*) FROM chatMessage WHERE role = 'assistant' AND content = '" +
                  content + "'");
        return std::get<std::int64_t>(rows.at(0).values().at(0));
    }

    std::shared_ptr<CountingSession> counted = std::make_shared<CountingSession>(loopback.session);
    SessionClientFactory countedClients{counted};
    std::shared_ptr<ChatConversation> conversation;
    std::unique_ptr<ConversationDriver> driver;
    // The reply's text at each publish of a change of it. Published before
    // the change is stored, so a text is read when the next publish comes
    // or at the end; the text itself is read off the message.
    std::vector<std::string> published;
    Cancellable watch;
    std::string manyText;
};

TEST_F(ReplyPacingTest, ChunksArrivingBetweenTwoFramesArePublishedOnceJoined) {
    auto events = pieces(300);
    Reply reply = Reply::events(events);
    reply.stallAfterPieces = true;
    loopback.server.route("POST", chatPath, reply);
    const auto message = sendAndSeeTheFirstChunk();
    ASSERT_EQ(published.size(), 1u);
    ASSERT_EQ(message->content, "first ");

    // Every chunk of the second piece has reached the view model: none of
    // them is applied before the next frame.
    ASSERT_TRUE(counted->waitForBytes(sizeOf(events)));
    scheduler.manual.runPending();
    EXPECT_EQ(published.size(), 1u);
    EXPECT_EQ(message->content, "first ");

    // The next frame applies them all, in one change.
    scheduler.manual.advance(ChatReplies::kReplyFrameSeconds);
    EXPECT_EQ(published.size(), 2u);
    EXPECT_EQ(message->content, "first " + manyText);
    // Counted once for the whole text, as chunk by chunk.
    EXPECT_EQ(message->token, 301);
    EXPECT_FALSE(message->isLoaded);
    EXPECT_EQ(model->replies()->loadingMessages().value().at(conversation->id), message);

    // A frame with nothing new publishes nothing, and the next chunk is
    // applied as soon as it comes.
    scheduler.manual.advance(ChatReplies::kReplyFrameSeconds);
    EXPECT_EQ(published.size(), 2u);
    driver->stopGenerating();
    EXPECT_TRUE(loopback.server.waitForDisconnect());
}

TEST_F(ReplyPacingTest, TheEndIsPublishedWithoutWaitingForAFrame) {
    auto events = pieces(500, chunkEvent(std::nullopt, "stop") + doneEvent());
    loopback.server.route("POST", chatPath, Reply::events(events));
    const auto message = sendAndSeeTheFirstChunk();

    // No frame passes: the end itself applies what gathered.
    ASSERT_TRUE(scheduler.pumpUntil(
        [&] { return !model->replies()->chatTasks().contains(conversation->id); }));
    const std::string whole = "first " + manyText;
    EXPECT_EQ(message->content, whole);
    EXPECT_TRUE(message->isLoaded);
    EXPECT_FALSE(message->endedByError);
    EXPECT_TRUE(model->replies()->loadingMessages().value().empty());
    // The first chunk, then the joined rest with the end.
    EXPECT_EQ(published, (std::vector<std::string>{"first ", whole}));
    EXPECT_EQ(driver->stops, 1);

    // The save half a second later stores the joined text.
    EXPECT_EQ(storedWithContent(whole), 0);
    scheduler.manual.advance(0.5);
    EXPECT_EQ(storedWithContent(whole), 1);
}

TEST_F(ReplyPacingTest, StopKeepsWhatArrivedSinceTheLastFrame) {
    auto events = pieces(200);
    Reply reply = Reply::events(events);
    reply.stallAfterPieces = true;
    loopback.server.route("POST", chatPath, reply);
    const auto message = sendAndSeeTheFirstChunk();
    ASSERT_TRUE(counted->waitForBytes(sizeOf(events)));

    driver->stopGenerating();  // the stop control, before the next frame
    const std::string whole = "first " + manyText;
    EXPECT_EQ(message->content, whole);
    EXPECT_TRUE(message->isLoaded);
    EXPECT_EQ(message->token, 201);
    EXPECT_TRUE(loopback.server.waitForDisconnect());
    EXPECT_FALSE(model->replies()->chatTasks().contains(conversation->id));
    EXPECT_TRUE(model->replies()->loadingMessages().value().empty());

    // Frames after the stop change nothing; the save stores what was shown.
    scheduler.manual.advance(0.5);
    EXPECT_EQ(message->content, whole);
    EXPECT_EQ(storedWithContent(whole), 1);
    // Stopped by the user, not cut short by an error.
    EXPECT_FALSE(message->endedByError);
}

TEST_F(ReplyPacingTest, DeletingTheReplyMidStreamLeavesNothingBehind) {
    auto events = pieces(200);
    Reply reply = Reply::events(events);
    reply.stallAfterPieces = true;
    loopback.server.route("POST", chatPath, reply);
    const auto message = sendAndSeeTheFirstChunk();
    const auto question = conversation->messages.front();
    ASSERT_TRUE(counted->waitForBytes(sizeOf(events)));

    model->replies()->deleteMessage(message, conversation);
    EXPECT_EQ(conversation->messages, ChatConversation::MessageList{question});
    EXPECT_TRUE(loopback.server.waitForDisconnect());

    // What had gathered does not come back as a reply of its own, in a
    // frame or at the save.
    for (int frame = 0; frame < 40; ++frame)
        scheduler.manual.advance(ChatReplies::kReplyFrameSeconds);
    scheduler.pumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(conversation->messages, ChatConversation::MessageList{question});
    EXPECT_EQ(count("SELECT count(*) FROM chatMessage WHERE role = 'assistant'"), 0);
    EXPECT_TRUE(model->replies()->loadingMessages().value().empty());
}

TEST_F(ReplyPacingTest, AFailureInTheStreamEndsTheReplyAtOnceAfterTheJoinedText) {
    const std::string failure =
        "data: {\"error\":{\"message\":\"The server is overloaded\",\"type\":\"server_error\"}}"
        "\n\n";
    auto events = pieces(100, failure);
    Reply reply = Reply::events(events);
    reply.stallAfterPieces = true;
    loopback.server.route("POST", chatPath, reply);
    const auto message = sendAndSeeTheFirstChunk();

    // No frame passes: the failure is news at once, after the text before it.
    ASSERT_TRUE(scheduler.pumpUntil(
        [&] { return model->replies()->conversationErrors().value().contains(conversation->id); }));
    EXPECT_EQ(message->content, "first " + manyText);
    EXPECT_TRUE(message->endedByError);
    // The first chunk, the joined rest, the end mark and the stop at most.
    EXPECT_LE(published.size(), 4u);
    EXPECT_TRUE(loopback.server.waitForDisconnect());
}

}  // namespace
}  // namespace morlane

/*
 * Checks how a running reply is ended or replaced: by stopping, closing its tab, deleting it,
 * regenerating it, starting another, or a failure of the stream. ConversationFixture opens and
 * sends, and the loopback server plays the service. Replies made by stalled() keep the connection
 * open, so a test can act in mid-stream and then look for the disconnect on the server's side. The
 * state under test is the pair chatTasks() and loadingMessages(), both keyed by conversation id,
 * together with the message list and its rows. A separate fixture without drivers checks that
 * changing the client leaves a running reply alone.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ConversationDriver.h"
#include "engine/ChatBackEnd.h"
#include "engine/ChatReplies.h"
#include "engine/ChatTabs.h"
#include "engine/Notifications.h"
#include "platform/TransportError.h"
#include "store/Databasable.h"

namespace morlane {
namespace {

using test::chatPath;
using test::chunkEvent;
using test::ConversationDriver;
using test::doneEvent;
using test::EngineFixture;
using test::replyEvents;
using Reply = test::LoopbackServer::Reply;

class StopDeleteRegenerateTest : public test::ConversationFixture {
protected:
    void SetUp() override { startReadyToChat(); }

    // Hands the result back instead of asserting, so that ASSERT_TRUE in the test itself ends the
    // test when the wait fails.
    [[nodiscard]] bool idle(const std::shared_ptr<ChatConversation>& conversation) {
        return scheduler.pumpUntil(
            [&] { return !model->replies()->chatTasks().contains(conversation->id); });
    }

    // A reply that sends these texts and then holds the connection open.
    Reply stalled(const std::vector<std::string>& texts) {
        std::vector<std::string> events;
        for (const auto& t : texts) events.push_back(chunkEvent(t));
        // No done event is added: the stream cannot end by itself, only through a cancel or the
        // server's release().
        Reply reply = Reply::events(events);
        reply.stallAfterPieces = true;
        return reply;
    }

    std::vector<std::string> contents(const ChatConversation& conversation) {
        std::vector<std::string> texts;
        for (const auto& m : conversation.messages) texts.push_back(m->content);
        return texts;
    }

    // Counts rows of both roles over all conversations of the test.
    std::int64_t storedMessages() { return count("SELECT count(*) FROM chatMessage"); }
};

TEST_F(StopDeleteRegenerateTest, StopMidStreamClosesTheConnectionAndKeepsThePartialReply) {
    loopback.server.route("POST", chatPath, stalled({"Once upon", " a time"}));
    auto conversation = openConversation();
    send(conversation, "Tell me a story");
    const auto reply = conversation->messages.back();
    // Chunks after the first are applied a frame later.
    ASSERT_TRUE(scheduler.pumpFramesUntil([&] { return reply->content == "Once upon a time"; },
                                          ChatReplies::kReplyFrameSeconds));
    // All the text sent so far is there, but the reply counts as unfinished until the stream ends
    // or is stopped.
    EXPECT_FALSE(reply->isLoaded);

    // Goes through the driver, as the message list would, where other tests call stopConversation
    // directly.
    drivers.back()->stopGenerating();  // the user presses stop
    EXPECT_TRUE(loopback.server.waitForDisconnect());
    EXPECT_FALSE(model->replies()->chatTasks().contains(conversation->id));
    EXPECT_FALSE(model->replies()->loadingMessages().value().contains(conversation->id));
    EXPECT_EQ(reply->content, "Once upon a time");
    // Stopping finishes a reply that has text: it is marked loaded and kept, where an empty one
    // would be removed.
    EXPECT_TRUE(reply->isLoaded);

    // What the cancelled transfer still reports changes nothing.
    scheduler.pumpFor(std::chrono::milliseconds(200));
    // A cancel the user asked for is not a failure, so it must not surface as an error of the
    // conversation.
    EXPECT_TRUE(model->replies()->conversationErrors().value().empty());
    EXPECT_EQ(reply->content, "Once upon a time");

    scheduler.manual.advance(0.5);
    EXPECT_EQ(count("SELECT count(*) FROM chatMessage WHERE content = 'Once upon a time'"), 1);
}

TEST_F(StopDeleteRegenerateTest, ClosingATabMidReplyStopsTheTransferAndStoresWhatArrived) {
    loopback.server.route("POST", chatPath, stalled({"Once upon", " a time"}));
    openConversation();
    auto conversation = openConversation();
    // Taken before the send, while the newest tab is certainly the one of this conversation.
    const PageBarItem tab = model->tabs()->tabItems().value().back();
    send(conversation, "Tell me a story");
    const auto reply = conversation->messages.back();
    // Chunks after the first are applied a frame later.
    ASSERT_TRUE(scheduler.pumpFramesUntil([&] { return reply->content == "Once upon a time"; },
                                          ChatReplies::kReplyFrameSeconds));
    // What its cell measured while the text grew: the height of some earlier
    // text, a frame or two behind the stream.
    reply->markdownH = 40;

    // Removing the only tab that shows the conversation has to do the work of a stop as well:
    // cancel the transfer, clear the task and take the reply off the loading list.
    model->tabs()->removeTabItem(tab);
    // The closed tab's page goes before anything it had planned can run.
    drivers.pop_back();
    EXPECT_TRUE(loopback.server.waitForDisconnect());
    EXPECT_FALSE(model->replies()->chatTasks().contains(conversation->id));
    EXPECT_TRUE(model->replies()->loadingMessages().value().empty());
    // The driver is already destroyed, so the row must get written without any help from the page.
    scheduler.manual.advance(1);
    // Stored unmeasured: reopened, it is measured rather than shown cut off
    // at a height that was never its own.
    EXPECT_EQ(count("SELECT count(*) FROM chatMessage WHERE content = 'Once upon a time' "
                    "AND isLoaded = 1 AND markdownH = 0"),
              1);

    // A conversation still shown by another tab is left streaming.
    loopback.server.route("POST", chatPath, stalled({"Still"}));
    auto shared = openConversation();
    // Two tabs now share one conversation object; closing one of them must not count as closing
    // the conversation.
    model->tabs()->addTabItem({.prompt = shared->prompt, .conversation = shared});
    const PageBarItem twin = model->tabs()->tabItems().value().back();
    send(shared, "Go on");
    // One chunk is enough here, and the first is applied without waiting for a frame, so plain
    // pumping will do.
    ASSERT_TRUE(scheduler.pumpUntil([&] { return shared->messages.back()->content == "Still"; }));
    model->tabs()->removeTabItem(twin);
    EXPECT_TRUE(model->replies()->chatTasks().contains(shared->id));
    EXPECT_TRUE(model->replies()->loadingMessages().value().contains(shared->id));
    // The server holds this stream open, so the test has to end it itself.
    model->replies()->stopConversation(shared->id);
}

TEST_F(StopDeleteRegenerateTest, StopBeforeTheFirstChunkRemovesThePlaceholder) {
    loopback.server.route("POST", chatPath, stalled({}));
    auto conversation = openConversation();
    auto message = send(conversation, "Hi");
    // Makes sure the request has reached the server; otherwise there might be no connection whose
    // closing could be seen below.
    ASSERT_TRUE(loopback.server.waitForRequests(1));
    model->replies()->stopConversation(conversation->id);
    // The lists hold shared pointers, so this also proves that the user's message is the same
    // object as before.
    EXPECT_EQ(conversation->messages, ChatConversation::MessageList{message});
    EXPECT_TRUE(loopback.server.waitForDisconnect());
    EXPECT_TRUE(model->replies()->loadingMessages().value().empty());
}

TEST_F(StopDeleteRegenerateTest, StopOnAnIdleConversationRemovesOnlyStrayPlaceholders) {
    auto conversation = openConversation();
    auto kept =
        std::make_shared<ChatMessage>("K", std::nullopt, conversation->id, Chat::Role::assistant,
                                      "done", Date{}, 0, 13, ChatMessage::FileList{}, false);
    conversation->messages.push_back(kept);
    // Adds a placeholder without starting a task, which is what makes it a stray: no stream will
    // ever fill or remove it.
    model->replies()->makePlaceholderReply(conversation);
    model->replies()->stopConversation(conversation->id);
    EXPECT_EQ(conversation->messages, ChatConversation::MessageList{kept});
    EXPECT_EQ(kept->content, "done");  // a finished reply gets no blank
    // A conversation no longer listed (its tab closed while it streamed) is
    // still cleared by id.
    loopback.server.route("POST", chatPath, stalled({"Hel"}));
    auto other = openConversation();
    send(other, "Hi");
    ASSERT_TRUE(scheduler.pumpUntil([&] { return other->messages.back()->content == "Hel"; }));
    // Held by pointer, because neither the loading list nor a listed conversation will lead to the
    // reply later on.
    const auto loose = model->replies()->loadingMessages().value().at(other->id);
    model->tabs()->removeTabItem(model->tabs()->tabItems().value().back());
    // The tab is gone and with it the listing, so the stop that follows has nothing but the id to
    // work with.
    ASSERT_FALSE(model->replies()->conversation(other->id));
    model->replies()->stopConversation(other->id);
    EXPECT_TRUE(model->replies()->loadingMessages().value().empty());
    EXPECT_TRUE(loose->isLoaded);
    EXPECT_TRUE(loopback.server.waitForDisconnect());
}

TEST_F(StopDeleteRegenerateTest, DeletingRemovesOnlyThatMessageAndItsRow) {
    loopback.server.route("POST", chatPath, Reply::events(replyEvents({"answer"})));
    auto conversation = openConversation();
    auto first = send(conversation, "first");
    ASSERT_TRUE(idle(conversation));
    // The reply is stored half a second after the list stops. Without moving the clock, only the
    // user's message would have a row at this point.
    scheduler.manual.advance(0.5);
    send(conversation, "second");
    ASSERT_TRUE(idle(conversation));
    scheduler.manual.advance(0.5);
    // Two questions and two answers, so the drop to 3 after the delete is exactly one row.
    ASSERT_EQ(storedMessages(), 4);
    // The answer to "first". Its text equals that of the last message, so the delete has to go by
    // identity and not by content; the id query below confirms which row went.
    const auto middle = conversation->messages[1];

    model->replies()->deleteMessage(middle, conversation);
    EXPECT_EQ(contents(*conversation), (std::vector<std::string>{"first", "second", "answer"}));
    EXPECT_EQ(storedMessages(), 3);
    EXPECT_EQ(count("SELECT count(*) FROM chatMessage WHERE id = '" + middle->id + "'"), 0);
    // The conversation's record stays as long as it still has messages.
    EXPECT_EQ(count("SELECT count(*) FROM chatConversation"), 1);

    // The last message takes the conversation's record with it.
    for (auto m : ChatConversation::MessageList(conversation->messages))
        model->replies()->deleteMessage(m, conversation);
    // The loop runs over a copy of the list, because each delete also erases from
    // conversation->messages and would upset the iteration.
    EXPECT_EQ(storedMessages(), 0);
    EXPECT_EQ(count("SELECT count(*) FROM chatConversation"), 0);
    EXPECT_EQ(model->replies()->conversations().value().size(), 1u);  // still open in its tab
    (void)first;
}

TEST_F(StopDeleteRegenerateTest, DeletingTheStreamingReplyStopsFirst) {
    loopback.server.route("POST", chatPath, stalled({"partial"}));
    auto conversation = openConversation();
    auto message = send(conversation, "Hi");
    const auto reply = conversation->messages.back();
    ASSERT_TRUE(scheduler.pumpUntil([&] { return reply->content == "partial"; }));
    // The stop has to come before the removal. A chunk that arrived for a removed reply would
    // carry on in a new message with the same id and bring the deleted reply back.
    model->replies()->deleteMessage(reply, conversation);
    EXPECT_TRUE(loopback.server.waitForDisconnect());
    EXPECT_FALSE(model->replies()->chatTasks().contains(conversation->id));
    EXPECT_EQ(conversation->messages, ChatConversation::MessageList{message});
}

TEST_F(StopDeleteRegenerateTest, ADeleteThatFailsInTheStoreIsGoneFromMemoryAnyway) {
    auto conversation = openConversation();
    auto message =
        std::make_shared<ChatMessage>("M", std::nullopt, conversation->id, Chat::Role::user, "x",
                                      Date{}, 0, 13, ChatMessage::FileList{}, false);
    // The second message starts as a copy and gets its own id on the next line. It keeps the
    // conversation from becoming empty and is not saved, so "M" is the only row.
    conversation->messages = {message, std::make_shared<ChatMessage>(*message)};
    conversation->messages[1]->id = "N";
    // RAISE(ABORT) makes SQLite fail the DELETE and undo it, so the row survives while the engine
    // sees an error.
    exec(
        "CREATE TRIGGER refuse BEFORE DELETE ON chatMessage "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // Both the conversation's record and the message's row are in place before the delete, so that
    // the trigger has a row to refuse.
    store.saveConversation(*conversation);
    message->saveWithFiles(*db);
    model->replies()->deleteMessage(message, conversation);
    EXPECT_EQ(conversation->messages.size(), 1u);
    // The refused row is still stored although the message has left the list: the delete in memory
    // does not depend on the one in the database.
    EXPECT_EQ(storedMessages(), 1);
}

TEST_F(StopDeleteRegenerateTest, RegenerateAfterAFinishedAStoppedAndAFailedReply) {
    auto conversation = openConversation();
    // Finished: the reply is replaced.
    loopback.server.route("POST", chatPath, Reply::events(replyEvents({"one"})));
    send(conversation, "Hi");
    ASSERT_TRUE(idle(conversation));
    loopback.server.route("POST", chatPath, Reply::events(replyEvents({"two"})));
    model->replies()->regenerateReply(conversation);
    ASSERT_TRUE(idle(conversation));
    EXPECT_EQ(contents(*conversation), (std::vector<std::string>{"Hi", "two"}));

    // Stopped before the first chunk: the user message is last and stays.
    loopback.server.route("POST", chatPath, stalled({}));
    model->replies()->regenerateReply(conversation);  // removes "two"
    // Counts from the start of the test: the send, the first regenerate and this one make three.
    ASSERT_TRUE(loopback.server.waitForRequests(3));
    drivers.back()->stopGenerating();
    // The stop has changed the loading list, and the driver's answer to that is still queued. It
    // must run now, before the next regenerate adds a reply it could act upon.
    scheduler.manual.runPending();  // the list's own reaction to the reply leaving
    EXPECT_EQ(contents(*conversation), (std::vector<std::string>{"Hi"}));
    loopback.server.route("POST", chatPath, Reply::events(replyEvents({"three"})));
    model->replies()->regenerateReply(conversation);
    ASSERT_TRUE(idle(conversation));
    EXPECT_EQ(contents(*conversation), (std::vector<std::string>{"Hi", "three"}));

    // Failed: the error is shown, the list stops, and regenerate asks again.
    loopback.server.route("POST", chatPath,
                          Reply::json(R"({"error":{"message":"overloaded","type":"server_error",)"
                                      R"("param":null,"code":null}})",
                                      503));
    model->replies()->regenerateReply(conversation);
    ASSERT_TRUE(idle(conversation));
    // The text is the "message" field of the JSON body, not something made from status 503.
    EXPECT_EQ(drivers.back()->shownErrors.back(), ChatError::fail("overloaded"));
    // No chunk came, so the empty reply is removed and the next regenerate finds the user's
    // message last, as it did after the early stop.
    EXPECT_EQ(contents(*conversation), (std::vector<std::string>{"Hi"}));
    loopback.server.route("POST", chatPath, Reply::events(replyEvents({"four"})));
    model->replies()->regenerateReply(conversation);
    // Looked at before any pumping, so it is the start of the task that clears the error, not the
    // arrival of an answer.
    EXPECT_TRUE(
        model->replies()->conversationErrors().value().empty());  // a new task clears errors
    ASSERT_TRUE(idle(conversation));
    EXPECT_EQ(contents(*conversation), (std::vector<std::string>{"Hi", "four"}));

    // Every request carried the same history: the system text and "Hi".
    for (const auto& request : loopback.server.requests()) {
        const auto body = nlohmann::json::parse(request.body);
        ASSERT_EQ(body["messages"].size(), 2u);
        // Holds for the requests that replaced "one" and "three" too, so the old reply has to
        // leave the history before the request is built. The placeholder is not sent either.
        EXPECT_EQ(body["messages"][1]["content"], "Hi");
    }
}

TEST_F(StopDeleteRegenerateTest, RegenerateRemovesOnlyTheLastAssistantMessage) {
    loopback.server.route("POST", chatPath, Reply::events(replyEvents({"new"})));
    auto conversation = openConversation();
    // Two assistant messages in a row, with no question between them, show that removal stops
    // after one and does not run back to the last user message.
    for (const char* text : {"a1", "a2"}) {
        conversation->messages.push_back(std::make_shared<ChatMessage>(
            makeUuidString(), std::nullopt, conversation->id, Chat::Role::assistant, text, Date{},
            0, 13, ChatMessage::FileList{}, false));
    }
    model->replies()->regenerateReply(conversation);
    ASSERT_TRUE(idle(conversation));
    EXPECT_EQ(contents(*conversation), (std::vector<std::string>{"a1", "new"}));

    // A conversation holding only the placeholder sends the system text alone.
    conversation->messages.clear();
    // There is nothing to remove here; regenerating an empty conversation still adds a placeholder
    // and asks.
    model->replies()->regenerateReply(conversation);
    ASSERT_TRUE(idle(conversation));
    const auto body = nlohmann::json::parse(loopback.server.requests().back().body);
    EXPECT_EQ(body["messages"].size(), 1u);
}

TEST_F(StopDeleteRegenerateTest, ANewReplyCancelsTheRunningOneOfItsConversation) {
    loopback.server.route("POST", chatPath, stalled({"old"}));
    auto conversation = openConversation();
    send(conversation, "Hi");
    const auto oldReply = conversation->messages.back();
    ASSERT_TRUE(scheduler.pumpUntil([&] { return oldReply->content == "old"; }));

    loopback.server.route("POST", chatPath, stalled({"new"}));
    // Same order as in a send: the placeholder first, then the task, which fails when it finds no
    // placeholder at the end of the conversation.
    model->replies()->makePlaceholderReply(conversation);
    const auto newReply = conversation->messages.back();
    model->replies()->startChatTask(conversation->id, "gpt-4");
    // The old stream was held open by the server, so the disconnect can only come from the engine
    // cancelling it.
    EXPECT_TRUE(loopback.server.waitForDisconnect());
    ASSERT_TRUE(scheduler.pumpUntil([&] { return newReply->content == "new"; }));
    // The old task's end left the new reply listed.
    scheduler.pumpFor(std::chrono::milliseconds(200));
    // Old and new task share the conversation's id as their key. An ending task that cleared the
    // entry by id alone would take the new reply off the list.
    EXPECT_EQ(model->replies()->loadingMessages().value().at(conversation->id), newReply);
    EXPECT_EQ(oldReply->content, "old");
    // Lets the held reply "new" run to its end, after which the list stops the conversation.
    loopback.server.release();
    ASSERT_TRUE(idle(conversation));
}

TEST_F(StopDeleteRegenerateTest, FailuresOfTheStreamAreTheConversationsErrors) {
    // The reply comes from a function, so each case builds its own. A partial text also decides
    // what is expected afterwards: kept and stored with the error mark, or removed without a row.
    struct Case {
        const char* name;
        std::function<Reply()> reply;
        ChatError expected;
        std::string partial;  // "" when no chunk came
    };
    const std::vector<Case> cases = {
        {"service error body",
         [] {
             return Reply::json(R"({"error":{"message":"Incorrect API key provided",)"
                                R"("type":"invalid_request_error","param":null,)"
                                R"("code":"invalid_api_key"}})",
                                401);
         },
         ChatError::fail("Incorrect API key provided"), ""},
        {"error object inside the stream",
         [] {
             // The failure arrives as an event after ordinary text, so the chunks already received
             // have to survive it.
             return Reply::events({chunkEvent("par"),
                                   R"(data: {"error":{"message":"rate limited","type":"t",)"
                                   R"("param":null,"code":null}})"
                                   "\n\n"});
         },
         ChatError::fail("rate limited"), "par"},
        {"dropped connection",
         [] {
             Reply reply = Reply::events({chunkEvent("half")});
             // Breaks the connection after the chunk, so the failure comes from the transport and
             // there is no message from the service to show.
             reply.closeAfterPieces = true;
             return reply;
         },
         ChatError::fail(TransportError(TransportError::Kind::other).localizedDescription().data()),
         "half"},
        {"a proxy's error page",
         [] {
             // The body holds no JSON error object, so the message is built from the status: the
             // number and its standard phrase, "502 Bad Gateway". Status 599 has no such phrase,
             // and its message ends with the number.
             Reply reply = Reply::json("<html><body><h1>502 Bad Gateway</h1></body></html>", 502);
             reply.contentType = "text/html";
             return reply;
         },
         ChatError::fail("The server answered with HTTP status 502 Bad Gateway"), ""},
        {"a status without a standard phrase", [] { return Reply::json("<html>oops</html>", 599); },
         ChatError::fail("The server answered with HTTP status 599"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loopback.server.route("POST", chatPath, c.reply());
        auto conversation = openConversation();
        send(conversation, "Hi");
        const auto reply = conversation->messages.back();
        // Until the list reacts, the partial reply stays unloaded and listed.
        std::optional<std::tuple<std::string, bool, bool>> atError;
        // Catches the state at the moment the error is published, before the list has answered by
        // stopping the conversation.
        auto watch = model->replies()->conversationErrors().subscribe([&](const auto& errors) {
            // Only this conversation's first error is kept; a later publish would show the state
            // after the stop and overwrite it.
            if (errors.contains(conversation->id) && !atError)
                atError = {reply->content, reply->isLoaded,
                           model->replies()->loadingMessages().value().contains(conversation->id)};
        });
        ASSERT_TRUE(idle(conversation));
        EXPECT_EQ(model->replies()->conversationErrors().value().at(conversation->id), c.expected);
        // Exactly one error is shown: neither the stop nor the end of the transfer may report it a
        // second time.
        EXPECT_EQ(drivers.back()->shownErrors, std::vector<ChatError>{c.expected});
        EXPECT_EQ(atError, std::make_tuple(c.partial, false, true));
        // The list then stopped: a partial reply stays, exactly as it
        // arrived and marked as ended by the error; an empty one goes.
        std::vector<std::string> expected = {"Hi"};
        if (!c.partial.empty()) expected.push_back(c.partial);
        EXPECT_EQ(contents(*conversation), expected);
        // The mark belongs to a reply that stays. When nothing arrived it is not set, as the reply
        // is removed anyway.
        EXPECT_EQ(reply->endedByError, !c.partial.empty());
        // Stored so, and read back so.
        scheduler.manual.advance(0.5);
        const auto stored = Databasable<ChatMessage>::fetchRecords(*db, "id", reply->id);
        if (c.partial.empty()) {
            EXPECT_TRUE(stored.empty());
        } else {
            ASSERT_EQ(stored.size(), 1u);
            EXPECT_EQ(stored[0].content, c.partial);
            EXPECT_TRUE(stored[0].endedByError);
        }
    }
}

TEST_F(StopDeleteRegenerateTest, AnUnreachableServerIsAFailure) {
    secrets.setText("OpenAIHost", "127.0.0.1:" + std::to_string(test::closedPort()));
    // The new host takes effect through this notification, so it is posted after the setting is
    // written and before the send.
    notifications.post(Notifications::accountSettingChanges);
    auto conversation = openConversation();
    send(conversation, "Hi");
    ASSERT_TRUE(scheduler.pumpUntil(
        [&] { return model->replies()->conversationErrors().value().contains(conversation->id); }));
    // Only the kind of error is compared, not its wording.
    EXPECT_EQ(model->replies()->conversationErrors().value().at(conversation->id).errorCase(),
              ChatError::Case::fail);
}

TEST_F(StopDeleteRegenerateTest, TwoConversationsStreamAtOnce) {
    // The handler answers from the request itself: it repeats the last message, so "A" gives "A 1"
    // and " A 2", together "A 1 A 2". A chunk that landed in the wrong conversation would show at
    // once.
    loopback.server.route("POST", chatPath, [](const test::LoopbackServer::Request& request) {
        const auto body = nlohmann::json::parse(request.body);
        const std::string asked = body["messages"].back()["content"];
        Reply reply =
            Reply::events({chunkEvent(asked + " 1"), chunkEvent(" " + asked + " 2"), doneEvent()});
        reply.stallAfterPieces = true;
        return reply;
    });
    auto a = openConversation();
    auto b = openConversation();
    send(a, "A");
    send(b, "B");
    const auto replyA = a->messages.back();
    const auto replyB = b->messages.back();
    // The second chunk of each reply waits for a frame, so the clock has to move along with the
    // pumping.
    ASSERT_TRUE(scheduler.pumpFramesUntil(
        [&] { return replyA->content == "A 1 A 2" && replyB->content == "B 1 B 2"; },
        ChatReplies::kReplyFrameSeconds));
    EXPECT_EQ(model->replies()->loadingMessages().value().size(), 2u);
    EXPECT_EQ(model->replies()->chatTasks().size(), 2u);

    // Ends one stream while the other is held open; the two share only the maps they are listed
    // in, and only the entry of "a" may go.
    model->replies()->stopConversation(a->id);
    EXPECT_TRUE(loopback.server.waitForDisconnect());
    EXPECT_TRUE(model->replies()->chatTasks().contains(b->id));
    loopback.server.release();
    ASSERT_TRUE(idle(b));
    EXPECT_EQ(replyA->content, "A 1 A 2");
    EXPECT_EQ(replyB->content, "B 1 B 2");
    EXPECT_TRUE(replyB->isLoaded);
}

}  // namespace
}  // namespace morlane

namespace morlane {
namespace {

// Builds on EngineFixture directly, so no driver exists and nothing here plays the message list.
class ClientRebuildDuringAReplyTest : public test::EngineFixture {};

TEST_F(ClientRebuildDuringAReplyTest, AReplyUnderWayKeepsTheClientItWasSentWith) {
    // A fatal failure inside the helper would only return from the helper; the macro ends this
    // test as well.
    ASSERT_NO_FATAL_FAILURE(startReadyToChat());
    test::LoopbackServer::Reply stalled =
        test::LoopbackServer::Reply::events({test::chunkEvent("kept")});
    stalled.stallAfterPieces = true;
    loopback.server.route("POST", "/v1/chat/completions", stalled);
    auto conversation = std::make_shared<ChatConversation>(ChatAssistant::defaultAssistant(bundle));
    model->replies()->upsertConversation(conversation);
    model->replies()->sendUserMessage(std::make_shared<ChatMessage>(), conversation);
    const auto reply = conversation->messages.back();
    ASSERT_TRUE(scheduler.pumpUntil([&] { return reply->content == "kept"; }));

    secrets.setText("AiSource_v2", "buildIn");
    notifications.post(Notifications::accountSettingChanges);
    // Confirms that the client really was exchanged while the reply was running; without that the
    // rest would prove nothing.
    ASSERT_EQ(model->backEnd()->openAIClient(), model->backEnd()->buildInAI());
    // The stream ends here without a done event. That counts as a normal end, unlike the dropped
    // connection among the failures above.
    loopback.server.release();
    // Waits on the loading list rather than on chatTasks(), because there is no driver to stop the
    // conversation after the reply has ended.
    ASSERT_TRUE(scheduler.pumpUntil(
        [&] { return !model->replies()->loadingMessages().value().contains(conversation->id); }));
    EXPECT_TRUE(model->replies()->conversationErrors().value().empty());
    EXPECT_EQ(reply->content, "kept");
    EXPECT_TRUE(reply->isLoaded);
}

}  // namespace
}  // namespace morlane

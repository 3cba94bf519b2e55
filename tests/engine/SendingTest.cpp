/*
 * Checks how a user message becomes a streamed reply: ChatReplies adds the message and a
 * placeholder, posts the request to a loopback server and writes the arriving chunks into the
 * placeholder. A ConversationDriver plays the message list, which stops the conversation once the
 * reply has ended; until then chatTasks() holds the conversation's id, and that is what the waits
 * look at. Assertions placed before the scheduler is pumped see the state the call itself left.
 * Replies reach the database only after the manual clock has moved half a second past the stop.
 * The trimming and content rules are tested by calling trimHistory and makeChat directly.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "ConversationDriver.h"
#include "engine/ChatBackEnd.h"
#include "engine/ChatDefaultsKeys.h"
#include "engine/ChatReplies.h"
#include "engine/ChatTabs.h"
#include "foundation/LocalizedText.h"

namespace morlane {
namespace {

using test::chatPath;
using test::chunkEvent;
using test::ConversationDriver;
using test::doneEvent;
using test::EngineFixture;
using test::replyEvents;
using Reply = test::LoopbackServer::Reply;

// Keeps a list of drivers beside the engine from EngineFixture, so one test can open several
// conversations and each has its own message list reacting to it.
class SendingTest : public EngineFixture {
protected:
    void SetUp() override { startReadyToChat(); }

    // A conversation of the default assistant, open in a tab, with the
    // message list's reactions.
    std::shared_ptr<ChatConversation> openConversation(ChatAPI api = ChatAPI::chat) {
        // Instructions and api are filled in before the assistant goes to both the conversation
        // and the tab. "Be brief." comes back as the first line of the system message in the
        // request.
        auto assistant = ChatAssistant::defaultAssistant(bundle);
        assistant.instructions = "Be brief.";
        assistant.api = api;
        auto conversation = std::make_shared<ChatConversation>(assistant);
        model->tabs()->addTabItem({.prompt = assistant, .conversation = conversation});
        // A conversation has to be listed before a send: sendUserMessage turns away one that
        // ChatReplies does not know and reports requestFail.
        model->replies()->upsertConversation(conversation);
        // The driver does the stopping after a reply has ended, which takes the conversation out
        // of chatTasks(). The waits in these tests depend on it.
        drivers.push_back(
            std::make_unique<ConversationDriver>(*model->replies(), scheduler, conversation));
        return conversation;
    }

    // The conversation id is left empty, so callers fill it in before sending. The token count is
    // whatever the test says and is not derived from the text, which lets a one-letter message
    // cost 7700 tokens.
    std::shared_ptr<ChatMessage> userMessage(const std::string& text, std::int64_t token = 0,
                                             ChatMessage::FileList files = {}) {
        return std::make_shared<ChatMessage>(makeUuidString(), std::nullopt, "", Chat::Role::user,
                                             text, std::chrono::system_clock::now(), token, 13,
                                             std::move(files), false);
    }

    // Sends and waits until the reply has ended and the list has stopped.
    void sendAndFinish(const std::shared_ptr<ChatConversation>& conversation,
                       const std::string& text) {
        auto message = userMessage(text);
        message->conversationId = conversation->id;
        model->replies()->sendUserMessage(message, conversation);
        // A failed wait returns from this helper only; the calling test goes on and fails at its
        // own checks as well.
        ASSERT_TRUE(scheduler.pumpUntil(
            [&] { return !model->replies()->chatTasks().contains(conversation->id); }));
    }

    // Counts requests from 0 over the whole test, not per conversation. With too few requests at()
    // throws, and so does the parse on a body that is not JSON; either one fails the test.
    nlohmann::json requestBody(std::size_t index) {
        return nlohmann::json::parse(loopback.server.requests().at(index).body);
    }

    std::vector<std::string> contents(const ChatConversation& conversation) {
        std::vector<std::string> texts;
        for (const auto& m : conversation.messages) texts.push_back(m->content);
        return texts;
    }

    // Being a member of the derived fixture, the list is destroyed before the members of
    // EngineFixture, whose engine and scheduler the drivers were made with.
    std::vector<std::unique_ptr<ConversationDriver>> drivers;
};

TEST_F(SendingTest, AReplyStreamsIntoThePlaceholderAndIsStored) {
    loopback.server.route("POST", chatPath, Reply::events(replyEvents({"Hel", "lo", " there"})));
    auto conversation = openConversation();
    std::vector<std::string> seen;
    // Records the whole text of the changed message at the moment of each publish, not the piece
    // that was added. That is what lets the checks below compare it with the growing prefixes.
    auto watch = model->replies()->messageChanges().subscribe([&](const MessageChange& change) {
        // A change may name no message; there is then no text to look up.
        if (change.messageId.empty()) return;
        for (const auto& m : conversation->messages)
            if (m->id == change.messageId) seen.push_back(m->content);
    });

    // The 9 tokens show up in the request's limit: 8000 − 9 − 200 leaves 7791, which is above the
    // 4000 the request asks for at most.
    auto message = userMessage("Hi", 9);
    message->conversationId = conversation->id;
    model->replies()->sendUserMessage(message, conversation);
    // At once: the message, the empty placeholder, a running task.
    ASSERT_EQ(conversation->messages.size(), 2u);
    EXPECT_EQ(conversation->messages[0], message);
    const auto reply = conversation->messages[1];
    EXPECT_TRUE(reply->isPlaceholder);
    EXPECT_EQ(reply->role, Chat::Role::assistant);
    EXPECT_EQ(reply->content, "");
    EXPECT_TRUE(model->replies()->chatTasks().contains(conversation->id));
    EXPECT_EQ(model->replies()->loadingMessages().value().at(conversation->id), reply);
    EXPECT_EQ(count("SELECT count(*) FROM chatConversation"), 1);
    // Two messages in memory but one row: the send stores the user message at once, while the
    // placeholder stays out of the database.
    EXPECT_EQ(count("SELECT count(*) FROM chatMessage"), 1);

    ASSERT_TRUE(scheduler.pumpUntil(
        [&] { return !model->replies()->chatTasks().contains(conversation->id); }));
    // The chunks into the placeholder, joined by frame: each publish shows
    // the text so far, growing; the end applies what gathered since the last
    // frame with the finishing chunk, whose lack of text leaves the text as
    // sent.
    const std::vector<std::string> soFar = {"Hel", "Hello", "Hello there"};
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "Hello there");
    for (const auto& text : seen)
        EXPECT_TRUE(std::ranges::find(soFar, text) != soFar.end()) << text;
    // How many publishes there are depends on how the chunks fall into frames, so the test fixes
    // only the order. Equal lengths pass, because the finishing chunk may publish the same text
    // again.
    EXPECT_TRUE(std::ranges::is_sorted(
        seen, [](const std::string& a, const std::string& b) { return a.size() < b.size(); }));
    EXPECT_EQ(reply->content, "Hello there");
    EXPECT_FALSE(reply->endedByError);
    EXPECT_FALSE(reply->isPlaceholder);
    EXPECT_TRUE(reply->isLoaded);
    EXPECT_TRUE(model->replies()->loadingMessages().value().empty());
    EXPECT_TRUE(model->replies()->conversationErrors().value().empty());

    // The request: the system text, the history, the room left for the reply.
    const auto body = requestBody(0);
    EXPECT_EQ(body["model"], "gpt-4");
    EXPECT_EQ(body["stream"], true);
    EXPECT_EQ(body["max_tokens"], 4000);  // 8000 − 9 − 200, capped
    ASSERT_EQ(body["messages"].size(), 2u);
    EXPECT_EQ(body["messages"][0]["role"], "system");
    EXPECT_EQ(body["messages"][0]["content"],
              "Be brief.\n" + ChatBackEnd::systemPrompt("gpt-4") + "\n");
    EXPECT_EQ(body["messages"][1], (nlohmann::json{{"role", "user"}, {"content", "Hi"}}));

    // The list stores the reply half a second after it stopped.
    EXPECT_EQ(count("SELECT count(*) FROM chatMessage"), 1);
    scheduler.manual.advance(0.5);
    // Lets go of the open database first, so that the rows below are read back from the file
    // through a fresh connection. Nothing after this line may use db.
    db.reset();
    auto reopened = AppDatabase::open(temp / "gptv3.sqlite", SqliteFileVersion::v3);
    const auto rows = reopened->dbWriter().read([&](Connection& c) {
        auto statement =
            c.prepare("SELECT role, content, conversationId FROM chatMessage ORDER BY createdAt");
        return fetchRows(statement);
    });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(std::get<std::string>(rows[0].values()[0]), "user");
    EXPECT_EQ(std::get<std::string>(rows[0].values()[1]), "Hi");
    EXPECT_EQ(std::get<std::string>(rows[1].values()[0]), "assistant");
    EXPECT_EQ(std::get<std::string>(rows[1].values()[1]), "Hello there");
    EXPECT_EQ(std::get<std::string>(rows[1].values()[2]), conversation->id);
}

TEST_F(SendingTest, OnlyTheFirstMessageStoresTheConversation) {
    loopback.server.route("POST", chatPath, Reply::events(replyEvents({"ok"})));
    auto conversation = openConversation();
    sendAndFinish(conversation, "one");
    exec("DELETE FROM chatConversation");  // a second save would bring it back
    sendAndFinish(conversation, "two");
    EXPECT_EQ(count("SELECT count(*) FROM chatConversation"), 0);
    // The missing conversation row does not disturb the exchange in memory; the second question
    // and its answer are appended as usual.
    EXPECT_EQ(contents(*conversation), (std::vector<std::string>{"one", "ok", "two", "ok"}));
}

TEST_F(SendingTest, BlankTextIsAnsweredButStoredOnlyWithAttachments) {
    loopback.server.route("POST", chatPath, Reply::events(replyEvents({"ok"})));
    auto conversation = openConversation();
    // Whitespace counts as blank for storing, yet the request carries it unchanged: index 1, after
    // the system message, still holds the space, the newline and the space.
    sendAndFinish(conversation, " \n ");
    EXPECT_EQ(count("SELECT count(*) FROM chatMessage WHERE role = 'user'"), 0);
    EXPECT_EQ(requestBody(0)["messages"][1]["content"], " \n ");

    auto image = std::make_shared<ChatMessageFile>(ChatMessageFile::make(
        "F1", "", ChatFileType::image, "file://" + temp.write("a.png", "png").string(),
        std::nullopt, ChatFileMode::none));
    auto withImage = userMessage("  ", 0, {image});
    withImage->conversationId = conversation->id;
    // The message id is made inside userMessage, so the file can be tied to it only now. It has to
    // happen before the send, which writes both rows.
    image->messageId = withImage->id;
    model->replies()->sendUserMessage(withImage, conversation);
    // Checked before any pumping: the message and its file are stored by the send itself and do
    // not wait for the reply.
    EXPECT_EQ(count("SELECT count(*) FROM chatMessage WHERE id = '" + withImage->id + "'"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM chatMessageFile"), 1);
    ASSERT_TRUE(scheduler.pumpUntil(
        [&] { return !model->replies()->chatTasks().contains(conversation->id); }));
}

TEST_F(SendingTest, ASendIntoAnUnlistedConversationReportsInsteadOfLosingTheText) {
    // Never passed to upsertConversation or opened in a tab, so ChatReplies cannot find it by id.
    auto stray = std::make_shared<ChatConversation>(ChatAssistant::defaultAssistant(bundle));
    model->replies()->sendUserMessage(userMessage("lost?"), stray);
    EXPECT_TRUE(stray->messages.empty());
    EXPECT_TRUE(model->replies()->chatTasks().empty());
    EXPECT_EQ(count("SELECT count(*) FROM chatMessage"), 0);
    // The error is filed under the id of the unlisted conversation. It is the sender's only sign
    // that the text was not taken, since no message, task, row or request exists.
    EXPECT_EQ(model->replies()->conversationErrors().value().at(stray->id),
              ChatError::fail(LocalizedText::requestFail));
    EXPECT_TRUE(loopback.server.requests().empty());
}

TEST_F(SendingTest, HistoryIsTrimmedToTheModelsWindow) {
    // 4000-token model, 500 reserved, history of 1500, 1500 and 400 tokens.
    auto message = [](std::int64_t token) {
        return std::make_shared<ChatMessage>(makeUuidString(), std::nullopt, "c", Chat::Role::user,
                                             "", Date{}, token, 13, ChatMessage::FileList{}, false);
    };
    // The tokens run from oldest to newest. The field free is the room left for the reply, before
    // the request caps it at 4000.
    struct Case {
        std::vector<std::int64_t> tokens;
        std::string model;
        std::int64_t reserved;
        std::size_t kept;
        std::int64_t free;
    };
    // In the first case dropping the oldest leaves 1500 + 400, and 4000 − 1900 − 500 − 200 = 1400.
    // Staying inside the window is not enough to be kept: three messages of 100 with 2900 reserved
    // come to 3200 of 4000, yet only the newest remains, leaving 4000 − 100 − 2900 − 200 = 800.
    // The message of 9000 exceeds the window, so free stops at 0 instead of going negative. An
    // empty history is allowed and gives 8000 − 4 − 200 = 7796, which shows that no cap is applied
    // here.
    const std::vector<Case> cases = {
        {{1500, 1500, 400}, "gpt-3.5-turbo", 500, 2, 1400},
        {{1500, 1500, 400}, "no-such-model", 500, 2, 1400},  // unknown: 4000 too
        {{1500, 1500, 400}, "gpt-4", 500, 3, 3900},
        {{9000}, "gpt-4", 0, 1, 0},  // one huge message goes anyway
        {{3000, 3000}, "gpt-4", 0, 2, 1800},
        {{3000, 3000, 1000}, "gpt-4", 0, 2, 3800},
        {{}, "gpt-4", 4, 0, 7796},
        {{100, 100, 100}, "gpt-3.5-turbo", 2900, 1, 800},  // never below the newest
    };
    for (const auto& c : cases) {
        std::vector<std::shared_ptr<ChatMessage>> history;
        for (auto t : c.tokens) history.push_back(message(t));
        const auto [kept, free] = ChatReplies::trimHistory(history, c.model, c.reserved);
        EXPECT_EQ(kept.size(), c.kept) << c.model << " " << c.reserved;
        EXPECT_EQ(free, c.free) << c.model << " " << c.reserved;
        if (!kept.empty()) {
            // Compares pointers: the newest message survives as the same object, so trimming has
            // to take from the old end.
            EXPECT_EQ(kept.back(), history.back());
        }
    }
}

TEST_F(SendingTest, TheRequestCarriesOnlyTheHistoryThatFits) {
    // With the encoder ready, the system text is counted and reserved, and replies get a count of
    // their own. Left unset, both would be zero.
    tokens.ready = true;
    model->backEnd()->setSelectModel("gpt-3.5-turbo");
    loopback.server.route("POST", chatPath, Reply::events(replyEvents({"ok"})));
    auto conversation = openConversation();
    // Put straight into the history without a send, so these two cause no request and
    // requestBody(0) belongs to "new". Both have the user role, whatever their text says.
    for (auto [text, token] : {std::pair{"old", 1500}, std::pair{"older reply", 1500}}) {
        auto m = userMessage(text, token);
        m->conversationId = conversation->id;
        conversation->messages.push_back(m);
    }
    auto message = userMessage("new", 400);
    message->conversationId = conversation->id;
    model->replies()->sendUserMessage(message, conversation);
    ASSERT_TRUE(scheduler.pumpUntil(
        [&] { return !model->replies()->chatTasks().contains(conversation->id); }));

    const auto body = requestBody(0);
    // The system text counts its words plus 4 once the encoder is loaded.
    const std::string system = "Be brief.\n" + ChatBackEnd::systemPrompt("gpt-3.5-turbo") + "\n";
    // Built from the same text the request sends, both line ends included; a different text here
    // could give a different reserve and so a wrong max_tokens below.
    const std::int64_t reserved = tokens.count(system) + 4;
    ASSERT_EQ(body["messages"].size(), 3u);
    EXPECT_EQ(body["messages"][1]["content"], "older reply");
    EXPECT_EQ(body["messages"][2]["content"], "new");
    // "old" is dropped, so 1500 + 400 = 1900 tokens of history remain, and the limit comes to 1900
    // less the reserve.
    EXPECT_EQ(body["max_tokens"], 4000 - (1900 + reserved) - 200);
    // The reply's count is its own text, recounted as it grows.
    EXPECT_EQ(conversation->messages.back()->token, 1);
}

TEST_F(SendingTest, WithoutAnEncoderNothingIsReservedAndRepliesCountZero) {
    loopback.server.route("POST", chatPath, Reply::events(replyEvents({"two words"})));
    auto conversation = openConversation();
    // 7700 + 200 leaves exactly 100 of 8000, far below the cap of 4000, so a reserve of even one
    // token would show in max_tokens.
    auto message = userMessage("x", 7700);
    message->conversationId = conversation->id;
    model->replies()->sendUserMessage(message, conversation);
    ASSERT_TRUE(scheduler.pumpUntil(
        [&] { return !model->replies()->chatTasks().contains(conversation->id); }));
    EXPECT_EQ(requestBody(0)["max_tokens"], 100);  // 8000 − 7700 − 200, no reserve
    EXPECT_EQ(conversation->messages.back()->token, 0);
}

TEST_F(SendingTest, MessagesBecomeTextOrImageParts) {
    const std::string png = "file://" + temp.write("a.png", "\x89PNG").string();
    auto file = [&](ChatFileType type, std::optional<std::string> url) {
        return std::make_shared<ChatMessageFile>(
            ChatMessageFile::make(makeUuidString(), "", type, url, "n", ChatFileMode::none));
    };
    auto message = [&](ChatMessage::FileList files) {
        return ChatMessage("M", std::nullopt, "c", Chat::Role::user, "look", Date{}, 0, 13,
                           std::move(files), false);
    };
    using Parts = std::vector<ChatImageContent>;
    // Without files the content is a plain string, not an array holding one text part.
    EXPECT_EQ(ChatReplies::makeChat(message({})).content, ChatContent::string("look"));
    // A document among the files: plain text, no files sent.
    EXPECT_EQ(ChatReplies::makeChat(message({file(ChatFileType::image, png),
                                             file(ChatFileType::file, "file:///d.pdf")}))
                  .content,
              ChatContent::string("look"));
    // The text comes first, then the images in the order of the files. The image without a URL is
    // left out and does not turn the message back into plain text; the "?2" makes the two
    // remaining parts distinguishable.
    EXPECT_EQ(
        ChatReplies::makeChat(
            message({file(ChatFileType::image, png), file(ChatFileType::image, std::nullopt),
                     file(ChatFileType::image, png + "?2")}))
            .content,
        ChatContent::array(Parts{ChatImageContent::text("look"), ChatImageContent::imageLocal(png),
                                 ChatImageContent::imageLocal(png + "?2")}));
    const Chat chat = ChatReplies::makeChat(message({}));
    EXPECT_EQ(chat.role, Chat::Role::user);
    EXPECT_FALSE(chat.name);
    EXPECT_FALSE(chat.functionCall);
}

TEST_F(SendingTest, AnEmptyStreamOrOneFinishingChunkStillEnds) {
    // The first stream brings no chunk at all; in the second, one chunk carries both the text and
    // the finish reason, so text must not be skipped because the chunk ends the reply.
    const std::vector<std::pair<std::string, std::vector<std::string>>> streams = {
        {"nothing at all", {doneEvent()}},
        {"one finishing chunk", {chunkEvent("Done.", "stop"), doneEvent()}},
    };
    for (const auto& [name, events] : streams) {
        SCOPED_TRACE(name);
        loopback.server.route("POST", chatPath, Reply::events(events));
        auto conversation = openConversation();
        auto message = userMessage("Hi");
        message->conversationId = conversation->id;
        model->replies()->sendUserMessage(message, conversation);
        // The reply leaves the loading list, the list stops the conversation.
        ASSERT_TRUE(scheduler.pumpUntil(
            [&] { return !model->replies()->chatTasks().contains(conversation->id); }));
        EXPECT_FALSE(model->replies()->loadingMessages().value().contains(conversation->id));
        scheduler.manual.advance(0.5);
        EXPECT_TRUE(model->replies()->conversationErrors().value().empty());
    }
    // The empty reply went with the placeholders; the finished one is stored.
    EXPECT_EQ(count("SELECT count(*) FROM chatMessage WHERE role = 'assistant'"), 1);
    // Together with the count above this pins the single assistant row to the second stream.
    EXPECT_EQ(count("SELECT count(*) FROM chatMessage WHERE content = 'Done.'"), 1);
    // One message means the user's alone, so this is the conversation whose empty reply was
    // removed; the other one holds a question and an answer.
    EXPECT_EQ(model->replies()->conversations().value()[0]->messages.size(), 1u);
}

TEST_F(SendingTest, ChunksWithoutChoicesChangeNothingAndOddChunksAreApplied) {
    const std::string noChoices =
        R"(data: {"id":"x","object":"chat.completion.chunk","created":1,"model":"m","choices":[]})"
        "\n\n";
    // The chunk without choices comes both before and after the text, and the reply finishes with
    // "length" and an empty text. None of this may add to "A" or count as an error that ends the
    // wait differently.
    loopback.server.route("POST", chatPath,
                          Reply::events({noChoices, chunkEvent("A"), noChoices,
                                         chunkEvent("", "length"), doneEvent()}));
    auto conversation = openConversation();
    sendAndFinish(conversation, "Hi");
    EXPECT_EQ(contents(*conversation), (std::vector<std::string>{"Hi", "A"}));
}

TEST_F(SendingTest, AReplyWhosePlaceholderWasDeletedGoesOnInAMessageOfItsOwn) {
    // Set before the send so that the message created in place of the placeholder can be
    // recognised by its font size, 17 instead of the 13 given to the test's own messages.
    defaults.set(ChatDefaultsKeys::fontSize(), std::int64_t{17});
    loopback.server.route(
        "POST", chatPath,
        Reply::events({chunkEvent("first", std::nullopt, "chunk-id"),
                       chunkEvent(" second", std::nullopt, "chunk-id"), doneEvent()}));
    auto conversation = openConversation();
    auto message = userMessage("Hi");
    message->conversationId = conversation->id;
    model->replies()->sendUserMessage(message, conversation);
    // Removed behind the engine's back before anything arrived.
    const auto placeholder = conversation->messages.back();
    // The scheduler has not been pumped since the send. The engine still lists the placeholder as
    // loading although the conversation no longer holds it.
    conversation->messages.pop_back();
    ASSERT_TRUE(scheduler.pumpUntil(
        [&] { return !model->replies()->chatTasks().contains(conversation->id); }));

    ASSERT_EQ(conversation->messages.size(), 2u);
    const auto reply = conversation->messages.back();
    EXPECT_NE(reply, placeholder);
    // A new object under the old id: code that looks the reply up by id keeps finding it, while a
    // kept pointer to the placeholder sees no more text.
    EXPECT_EQ(reply->id, placeholder->id);
    EXPECT_EQ(reply->messageId, "chunk-id");
    EXPECT_EQ(reply->content, "first second");
    EXPECT_EQ(reply->fontSize, 17);
    EXPECT_EQ(reply->createdAt, dateFromMilliseconds(1700000000000));
    EXPECT_FALSE(reply->isPlaceholder);
    EXPECT_TRUE(reply->isLoaded);  // the end of the stream marks the last message
    EXPECT_EQ(placeholder->content, "");
}

TEST_F(SendingTest, ATaskWithoutAPlaceholderFailsWithoutARequest) {
    auto conversation = openConversation();
    auto message = userMessage("Hi");
    // The last message is the user's, not a placeholder, so the task has nowhere to put a reply
    // and fails inside the call, without pumping.
    conversation->messages.push_back(message);
    model->replies()->startChatTask(conversation->id, "gpt-4");
    EXPECT_EQ(model->replies()->conversationErrors().value().at(conversation->id),
              ChatError::placeholderNil());
    conversation->messages.clear();
    std::vector<std::size_t> published;
    auto watch = model->replies()->conversationErrors().subscribe(
        [&](const auto& errors) { published.push_back(errors.size()); });
    // Drops anything reported while subscribing, so that only what the next call publishes is
    // compared.
    published.clear();
    model->replies()->startChatTask(conversation->id, "gpt-4");
    // Emptied for the new task, then failed again.
    EXPECT_EQ(published, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(model->replies()->conversationErrors().value().at(conversation->id),
              ChatError::placeholderNil());
    EXPECT_TRUE(loopback.server.requests().empty());
    // An unlisted conversation: nothing at all, not even the emptying.
    published.clear();
    model->replies()->startChatTask("unlisted", "gpt-4");
    EXPECT_TRUE(published.empty());
    EXPECT_FALSE(model->replies()->chatTasks().contains("unlisted"));
}

}  // namespace
}  // namespace morlane

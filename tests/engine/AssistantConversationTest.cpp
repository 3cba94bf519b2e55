/*
 * Runs whole conversations with an assistant through the view model, against a local server that
 * plays the service. A test scripts a thread's replies with scriptThread(), opens a tab on it with
 * openThread(), sends a question, and lets runUntil() alternate between arriving answers and
 * virtual time until the driver or the server's request log shows the expected state. It then
 * checks the messages, the errors shown, the stored rows and the number of requests. The tests
 * cover full runs, stops, retries, regeneration, closed tabs, parallel threads and changes of back
 * end.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AssistantServerSupport.h"
#include "ConversationDriver.h"
#include "engine/ChatBackEnd.h"
#include "engine/ChatReplies.h"
#include "engine/ChatTabs.h"
#include "engine/Notifications.h"
#include "foundation/LocalizedText.h"

namespace morlane {
namespace {

using test::ConversationDriver;
using test::EngineFixture;
using test::Gate;
using test::LoopbackServer;
using test::messagePage;
using test::runJson;
using test::ScriptedReplies;
using test::textContent;
using Reply = LoopbackServer::Reply;
using Annotation = ThreadMessageContent::MessageText::Annotation;

// Builds a message as the service would report it. The user's own message has no run, while an
// answer names the run that produced it.
ThreadMessage threadMessage(const std::string& thread, std::string id, std::int64_t createdAt,
                            std::optional<std::string> run,
                            std::vector<ThreadMessageContent> content,
                            Chat::Role role = Chat::Role::assistant) {
    return {.id = std::move(id),
            .object = "thread.message",
            .createdAt = createdAt,
            .threadId = thread,
            .role = role,
            .content = std::move(content),
            .assistantId = "1",
            .runId = std::move(run),
            .fileIds = {}};
}

// An assistants-API conversation end to end: the real view model and
// client against the loopback server playing the service, the real store on
// a temporary file, the message list played by a driver, virtual time.
class AssistantConversationTest : public EngineFixture {
protected:
    void SetUp() override {
        // Leaves SetUp at once if the engine did not start, since the lines below already use the
        // model.
        ASSERT_NO_FATAL_FAILURE(startReadyToChat());
        // A first tab, so the tabs of the tests can be closed.
        auto assistant = ChatAssistant::defaultAssistant(bundle);
        model->tabs()->addTabItem(
            {.prompt = assistant, .conversation = std::make_shared<ChatConversation>(assistant)});
    }

    // A tab showing a conversation of an assistants-API assistant, whose
    // id is its thread's id. Made as the tabs make it, by asking the service
    // for a thread, or else given the id at once.
    std::shared_ptr<ChatConversation> openThread(const std::string& thread,
                                                 bool askTheService = false) {
        auto assistant = ChatAssistant::defaultAssistant(bundle);
        assistant.api = ChatAPI::assistant;
        auto conversation = std::make_shared<ChatConversation>(assistant);
        // The item is kept because closing the tab later takes the same item.
        tabs[thread] = PageBarItem{.prompt = assistant, .conversation = conversation};
        model->tabs()->addTabItem(tabs[thread]);
        if (askTheService) {
            server().route("POST", "/v1/threads",
                           Reply::json(R"({"id":")" + thread +
                                       R"(","object":"thread","created_at":1700000000})"));
            model->replies()->createThreadConversation(conversation);
            // The conversation is looked up under the thread's id, so the wait ends once the
            // service's answer has given it that id.
            EXPECT_TRUE(scheduler.pumpUntil(
                [&] { return model->replies()->conversation(thread) != nullptr; }));
        } else {
            // This way sends no request, so the user's message is the first one the server sees.
            // Tests that wait for the first request, or expect none, depend on that.
            conversation->id = thread;
            model->replies()->upsertConversation(conversation);
        }
        // The driver stands in for the message list on screen. It records the stops and the errors
        // shown, which the tests wait for and check.
        drivers[thread] =
            std::make_unique<ConversationDriver>(*model->replies(), scheduler, conversation);
        return conversation;
    }

    // The service side of a thread: the user's thread message, runs with
    // the given ids in turn, the states each run goes through, the pages of
    // the thread by cursor, and run cancels.
    void scriptThread(const std::string& thread, std::vector<std::string> runs,
                      const std::map<std::string, std::vector<Reply>>& states,
                      const std::map<std::string, std::string>& pages) {
        const auto base = "/v1/threads/" + thread;
        // The user's message gets the thread's id with _user added. A script uses that id as the
        // cursor for the first page of answers.
        server().route(
            "POST", base + "/messages",
            Reply::json(encodeJSON(threadMessage(thread, thread + "_user", 100, std::nullopt,
                                                 {textContent("question")}, Chat::Role::user))));
        std::vector<Reply> created;
        // Each new run is reported as queued; its later states come from the polls below.
        for (const auto& run : runs) created.push_back(Reply::json(runJson("queued", run, thread)));
        server().route("POST", base + "/runs", ScriptedReplies(created).handler());
        for (const auto& [run, replies] : states) {
            // Successive polls of a run get its scripted states in order.
            server().route("GET", base + "/runs/" + run, ScriptedReplies(replies).handler());
            server().route("POST", base + "/runs/" + run + "/cancel",
                           Reply::json(runJson("cancelling", run, thread)));
        }
        // The pages are captured by copy, because the handler is called long after this function
        // and its arguments are gone.
        server().route("GET", base + "/messages", [pages](const LoopbackServer::Request& request) {
            const auto after = request.params.find("after");
            // A request without a cursor looks up the empty key. An unknown cursor gives an empty
            // page, so a script without pages describes a thread with no answers.
            const auto found =
                pages.find(after == request.params.end() ? std::string() : after->second);
            return Reply::json(found == pages.end() ? messagePage({}) : found->second);
        });
    }

    std::shared_ptr<ChatMessage> send(const std::shared_ptr<ChatConversation>& conversation,
                                      const std::string& content = "question") {
        // The id is local and there is no service id yet. The pointer is returned so that a test
        // can watch the service's id and the run being filled in on the same object.
        auto message = std::make_shared<ChatMessage>(
            "local-" + conversation->id, std::nullopt, conversation->id, Chat::Role::user, content,
            std::chrono::system_clock::now(), 0, 13, ChatMessage::FileList{}, false);
        model->replies()->sendUserMessage(message, conversation);
        return message;
    }

    // Lets answers in, moving virtual time on one poll at a time, until
    // `done` holds. The bound is real time, not a number of steps: on a busy
    // machine answers come later, ticks meet polls still under way and are
    // skipped, and the same run needs more steps.
    [[nodiscard]] bool runUntil(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + test::answerLimit;
        while (std::chrono::steady_clock::now() < limit) {
            // Arriving answers get up to 50 milliseconds of real time before the virtual clock
            // moves on half a second.
            if (scheduler.pumpUntil(done, std::chrono::milliseconds(50))) return true;
            scheduler.manual.advance(0.5);
        }
        // One last look after the limit, in case the final step brought the condition about.
        return done();
    }

    LoopbackServer& server() { return loopback.server; }
    // Counts the requests with exactly this method and path, so polls of /runs/run_1 do not count
    // as requests to /runs. Declaring it here hides the base fixture's count of the same name,
    // which runs a query; the using line below makes both available.
    std::size_t count(const std::string& method, const std::string& path) const {
        std::size_t n = 0;
        for (const auto& r : loopback.server.requests())
            if (r.method == method && r.path == path) ++n;
        return n;
    }
    std::vector<std::string> contents(const ChatConversation& conversation) const {
        std::vector<std::string> out;
        for (const auto& m : conversation.messages) out.push_back(m->content);
        return out;
    }
    // Counts rows in the store, not messages on screen. The list saves with a delay, so a test
    // moves virtual time on before expecting new rows.
    std::int64_t storedMessages(const std::string& thread) {
        return count("SELECT count(*) FROM chatMessage WHERE conversationId = '" + thread + "'");
    }
    using EngineFixture::count;

    std::map<std::string, PageBarItem> tabs;
    std::map<std::string, std::unique_ptr<ConversationDriver>> drivers;
};

TEST_F(AssistantConversationTest, AFullRunEndsWithEveryReplyLoadedAndStored) {
    // The text carries two marks for the client to replace: a citation of a file the service has,
    // and the path of a file the run produced.
    const auto first = threadMessage(
        "thread_1", "msg_a1", 101, "run_1",
        {textContent(
            "Per your notes【1】: sandbox:/mnt/data/out.csv",
            {Annotation::fileCitation({.text = "【1】", .fileCitation = {"file-in", "a quote"}}),
             Annotation::filePath(
                 {.text = "sandbox:/mnt/data/out.csv", .filePath = {"file-out"}})})});
    const auto second = threadMessage("thread_1", "msg_a2", 102, "run_1", {textContent("More?")});
    // The three states make three polls. The page after the question holds the first answer and
    // the page after msg_a1 holds the second, so the second arrives only if the client goes on
    // with the last id as its cursor.
    scriptThread(
        "thread_1", {"run_1"},
        {{"run_1",
          {Reply::json(runJson("queued")), Reply::json(runJson("in_progress")),
           Reply::json(runJson("completed"))}}},
        {{"thread_1_user", messagePage({first}, true)}, {"msg_a1", messagePage({second})}});
    // The cited file's name is asked for separately. It holds a path on purpose: the reply must
    // show it as ._notes.txt, without the slash.
    server().route("GET", "/v1/files/file-in",
                   Reply::json(R"({"id":"file-in","object":"file","bytes":10,"created_at":1,)"
                               R"("filename":"../notes.txt","purpose":"assistants"})"));
    auto conversation = openThread("thread_1", true);
    ASSERT_EQ(conversation->id, "thread_1");
    auto message = send(conversation);

    ASSERT_TRUE(runUntil([&] { return drivers["thread_1"]->stops == 1; }));
    scheduler.manual.advance(0.5);  // the list's delayed save

    // The marks are numbered from 0 in the order of the annotations. The citation becomes [0] and
    // gains a line with its quote and file name, and the sandbox path becomes [1]. The second
    // answer has no marks and just ends in a line break.
    EXPECT_EQ(contents(*conversation),
              (std::vector<std::string>{
                  "question", "Per your notes[0]: [1]\n[0] a quote from ._notes.txt", "More?\n"}));
    for (const auto& m : conversation->messages) EXPECT_FALSE(m->isPlaceholder);
    EXPECT_TRUE(conversation->messages[1]->isLoaded);
    EXPECT_TRUE(conversation->messages[2]->isLoaded);
    // The message sent is updated in place with the service's id and the run it started.
    EXPECT_EQ(message->messageId, "thread_1_user");
    EXPECT_EQ(message->runId, "run_1");
    EXPECT_TRUE(model->replies()->loadingMessages().value().empty());
    EXPECT_TRUE(model->replies()->conversationErrors().value().empty());
    EXPECT_TRUE(drivers["thread_1"]->shownErrors.empty());
    EXPECT_EQ(count("GET", "/v1/threads/thread_1/runs/run_1"), 3u);
    EXPECT_EQ(count("POST", "/v1/threads/thread_1/runs/run_1/cancel"), 0u);

    // Stored: the conversation, the question and both replies, the produced file.
    EXPECT_EQ(count("SELECT count(*) FROM chatConversation WHERE id = 'thread_1'"), 1);
    EXPECT_EQ(storedMessages("thread_1"), 3);
    EXPECT_EQ(count("SELECT count(*) FROM chatMessage WHERE conversationId = 'thread_1' AND "
                    "messageId = 'msg_a2' AND isLoaded = 1"),
              1);
    // The produced file is stored as a download named after the last part of its sandbox path, and
    // is tied to the reply by that message's own id.
    EXPECT_EQ(count("SELECT count(*) FROM chatMessageFile WHERE id = 'file-out' AND mode = "
                    "'download' AND name = 'out.csv' AND messageId = '" +
                    conversation->messages[1]->id + "'"),
              1);

    // Five more seconds bring no further poll, so polling ended with the completed state.
    scheduler.manual.advance(5);
    scheduler.manual.runPending();
    EXPECT_EQ(count("GET", "/v1/threads/thread_1/runs/run_1"), 3u);
}

TEST_F(AssistantConversationTest, AStopWhileTheThreadMessageIsCreatedStartsNoRun) {
    scriptThread("thread_1", {"run_1"}, {{"run_1", {Reply::json(runJson("completed"))}}}, {});
    Gate gate;
    // Registered again after scriptThread(), so the answer to the user's message is held back
    // until the gate opens.
    server().route("POST", "/v1/threads/thread_1/messages", gate.handler([](const auto&) {
        return Reply::json(encodeJSON(threadMessage("thread_1", "thread_1_user", 100, std::nullopt,
                                                    {textContent("question")}, Chat::Role::user)));
    }));
    auto conversation = openThread("thread_1");
    send(conversation);
    // The request must have reached the server before the stop; otherwise the stop would come
    // before there was anything to interrupt.
    ASSERT_TRUE(server().waitForRequests(1));
    drivers["thread_1"]->stopGenerating();
    // Opened after the stop, so the service's answer comes too late to be used.
    gate.open();
    // The stopped transfer still reports; then time passes with nothing to do.
    scheduler.pumpFor(std::chrono::milliseconds(200));
    scheduler.manual.advance(5);
    scheduler.pumpFor(std::chrono::milliseconds(100));

    // The script has a run ready, so one started by mistake would be answered and counted here.
    // The question stays on screen, but no row is stored.
    EXPECT_EQ(count("POST", "/v1/threads/thread_1/runs"), 0u);
    EXPECT_EQ(contents(*conversation), std::vector<std::string>{"question"});
    EXPECT_EQ(storedMessages("thread_1"), 0);
    EXPECT_TRUE(model->replies()->conversationErrors().value().empty());
}

TEST_F(AssistantConversationTest, AStopWhilePollingCancelsTheRunAndPollsNoMore) {
    scriptThread("thread_1", {"run_1"}, {{"run_1", {Reply::json(runJson("in_progress"))}}}, {});
    auto conversation = openThread("thread_1");
    send(conversation);
    // Waiting for the second poll makes sure that polling is under way and repeats.
    ASSERT_TRUE(runUntil([&] { return count("GET", "/v1/threads/thread_1/runs/run_1") >= 2; }));

    drivers["thread_1"]->stopGenerating();
    ASSERT_TRUE(
        runUntil([&] { return count("POST", "/v1/threads/thread_1/runs/run_1/cancel") == 1; }));
    // Counted after the cancel has arrived, so polls made before the stop are not held against it.
    const auto polls = count("GET", "/v1/threads/thread_1/runs/run_1");
    scheduler.manual.advance(5);
    scheduler.pumpFor(std::chrono::milliseconds(100));
    EXPECT_LE(count("GET", "/v1/threads/thread_1/runs/run_1"), polls + 1);  // one may be under way
    EXPECT_EQ(contents(*conversation), std::vector<std::string>{"question"});
    EXPECT_TRUE(model->replies()->loadingMessages().value().empty());
    // Checked again after five virtual seconds: the cancel is not repeated.
    EXPECT_EQ(count("POST", "/v1/threads/thread_1/runs/run_1/cancel"), 1u);
}

TEST_F(AssistantConversationTest, RegenerateRunsAgainForTheQuestionAndShowsOnlyTheNewAnswer) {
    const auto oldAnswer = threadMessage("thread_1", "msg_old", 101, "run_1", {textContent("Old")});
    const auto newAnswer = threadMessage("thread_1", "msg_new", 105, "run_2", {textContent("New")});
    scriptThread("thread_1", {"run_1", "run_2"},
                 {{"run_1", {Reply::json(runJson("completed", "run_1"))}},
                  {"run_2", {Reply::json(runJson("completed", "run_2"))}}},
                 {});
    // The thread grows as the runs answer.
    server().route("GET", "/v1/threads/thread_1/messages", [&](const auto&) {
        // Until the second run is created the thread holds the old answer alone. After that it
        // holds both, as a thread keeps its earlier messages, so the client has to leave the old
        // answer out itself.
        return count("POST", "/v1/threads/thread_1/runs") < 2
                   ? Reply::json(messagePage({oldAnswer}))
                   : Reply::json(messagePage({oldAnswer, newAnswer}));
    });
    auto conversation = openThread("thread_1");
    auto message = send(conversation);
    ASSERT_TRUE(runUntil([&] { return drivers["thread_1"]->stops == 1; }));
    ASSERT_EQ(contents(*conversation), (std::vector<std::string>{"question", "Old\n"}));
    // Lets the delayed save store the old answer, so that its absence from the store at the end
    // means it was removed.
    scheduler.manual.advance(0.5);

    model->replies()->regenerateReply(conversation);
    ASSERT_TRUE(runUntil([&] { return drivers["thread_1"]->stops == 2; }));
    scheduler.manual.advance(0.5);

    // The question is already in the thread, so regenerating creates a second run but no second
    // message.
    EXPECT_EQ(count("POST", "/v1/threads/thread_1/messages"), 1u);
    EXPECT_EQ(count("POST", "/v1/threads/thread_1/runs"), 2u);
    EXPECT_EQ(message->runId, "run_2");
    EXPECT_EQ(contents(*conversation), (std::vector<std::string>{"question", "New\n"}));
    EXPECT_EQ(storedMessages("thread_1"), 2);
    // The old answer has to go from the store as well as from the screen, leaving two rows: the
    // question and the new answer.
    EXPECT_EQ(count("SELECT count(*) FROM chatMessage WHERE messageId = 'msg_old'"), 0);
}

TEST_F(AssistantConversationTest, AFailedPollIsTriedAgainAndTheReplyStillArrives) {
    // The second of three polls fails. The completed state comes with the third, so the reply can
    // arrive only if the client polls again after the error.
    scriptThread("thread_1", {"run_1"},
                 {{"run_1",
                   {Reply::json(runJson("in_progress")), test::errorReply(),
                    Reply::json(runJson("completed"))}}},
                 {{"thread_1_user", messagePage({threadMessage("thread_1", "msg_a1", 101, "run_1",
                                                               {textContent("Done")})})}});
    auto conversation = openThread("thread_1");
    send(conversation);
    ASSERT_TRUE(runUntil([&] { return drivers["thread_1"]->stops == 1; }));
    EXPECT_TRUE(drivers["thread_1"]->shownErrors.empty());
    EXPECT_EQ(contents(*conversation), (std::vector<std::string>{"question", "Done\n"}));
    // The failed poll counts too: one in progress, one error, one completed.
    EXPECT_EQ(count("GET", "/v1/threads/thread_1/runs/run_1"), 3u);
}

TEST_F(AssistantConversationTest, ARunThatRequiresActionEndsWithAClearErrorAndIsCancelled) {
    scriptThread(
        "thread_1", {"run_1"},
        {{"run_1", {Reply::json(runJson("in_progress")), Reply::json(runJson("requires_action"))}}},
        {});
    auto conversation = openThread("thread_1");
    send(conversation);
    // The error stops the conversation (and so does the end of loading).
    ASSERT_TRUE(runUntil([&] { return drivers["thread_1"]->stops >= 1; }));
    // The run is waiting at the service for an action, so it must be cancelled there in addition
    // to the error shown here.
    ASSERT_TRUE(
        runUntil([&] { return count("POST", "/v1/threads/thread_1/runs/run_1/cancel") == 1; }));

    ASSERT_EQ(drivers["thread_1"]->shownErrors.size(), 1u);
    const auto shown = drivers["thread_1"]->shownErrors[0].message();
    EXPECT_TRUE(shown.starts_with(LocalizedText::requestFail.value())) << shown;
    // The general failure text alone is not enough; the message has to mention the tool.
    EXPECT_NE(shown.find("tool"), std::string::npos) << shown;
    scheduler.manual.advance(5);
    scheduler.pumpFor(std::chrono::milliseconds(100));
    // The second poll brought requires_action and was the last: five more seconds add neither a
    // poll nor a second cancel.
    EXPECT_EQ(count("GET", "/v1/threads/thread_1/runs/run_1"), 2u);
    EXPECT_EQ(count("POST", "/v1/threads/thread_1/runs/run_1/cancel"), 1u);
    EXPECT_EQ(contents(*conversation), std::vector<std::string>{"question"});
}

TEST_F(AssistantConversationTest, TwoConversationsRunAtOnceEachWithItsOwnPoll) {
    // This run is complete at its first poll, while the one below needs three. The different
    // lengths make it visible if one conversation's end stopped the other's polling.
    scriptThread(
        "thread_1", {"run_1"},
        {{"run_1", {Reply::json(runJson("completed", "run_1", "thread_1"))}}},
        {{"thread_1_user",
          messagePage({threadMessage("thread_1", "msg_1", 101, "run_1", {textContent("One")})})}});
    scriptThread(
        "thread_2", {"run_2"},
        {{"run_2",
          {Reply::json(runJson("queued", "run_2", "thread_2")),
           Reply::json(runJson("in_progress", "run_2", "thread_2")),
           Reply::json(runJson("completed", "run_2", "thread_2"))}}},
        {{"thread_2_user",
          messagePage({threadMessage("thread_2", "msg_2", 101, "run_2", {textContent("Two")})})}});
    auto one = openThread("thread_1");
    auto two = openThread("thread_2");
    send(one);
    send(two);
    ASSERT_TRUE(runUntil(
        [&] { return drivers["thread_1"]->stops == 1 && drivers["thread_2"]->stops == 1; }));

    EXPECT_EQ(contents(*one), (std::vector<std::string>{"question", "One\n"}));
    EXPECT_EQ(contents(*two), (std::vector<std::string>{"question", "Two\n"}));
    // One poll against three: each thread was polled as often as its own script has states.
    EXPECT_EQ(count("GET", "/v1/threads/thread_1/runs/run_1"), 1u);
    EXPECT_EQ(count("GET", "/v1/threads/thread_2/runs/run_2"), 3u);
    EXPECT_TRUE(model->replies()->conversationErrors().value().empty());
}

TEST_F(AssistantConversationTest, ClosingTheTabStopsItsPollAndCancelsTheRun) {
    scriptThread("thread_1", {"run_1"}, {{"run_1", {Reply::json(runJson("in_progress"))}}}, {});
    auto conversation = openThread("thread_1");
    send(conversation);
    // The run has to exist and be polled before the tab closes, or there would be nothing to
    // cancel.
    ASSERT_TRUE(runUntil([&] { return count("GET", "/v1/threads/thread_1/runs/run_1") >= 1; }));

    // The tab added in SetUp remains, which is what allows this one to be closed.
    model->tabs()->removeTabItem(tabs["thread_1"]);
    ASSERT_TRUE(
        runUntil([&] { return count("POST", "/v1/threads/thread_1/runs/run_1/cancel") == 1; }));
    const auto polls = count("GET", "/v1/threads/thread_1/runs/run_1");
    scheduler.manual.advance(5);
    scheduler.pumpFor(std::chrono::milliseconds(100));
    // The count was taken once the cancel had arrived, and it may not rise at all afterwards.
    EXPECT_EQ(count("GET", "/v1/threads/thread_1/runs/run_1"), polls);
    // No timer may be left behind, since a forgotten one could go on polling for a conversation
    // that is closed.
    EXPECT_EQ(scheduler.manual.activeTimers(), 0u);
}

TEST_F(AssistantConversationTest, AConversationPutBackInTheListKeepsItsRun) {
    scriptThread("thread_1", {"run_1"},
                 {{"run_1",
                   {Reply::json(runJson("in_progress")), Reply::json(runJson("in_progress")),
                    Reply::json(runJson("completed"))}}},
                 {{"thread_1_user", messagePage({threadMessage("thread_1", "msg_a1", 101, "run_1",
                                                               {textContent("Kept")})})}});
    auto conversation = openThread("thread_1");
    send(conversation);
    // The run is caught between polls: two more states are still to come when the conversation is
    // taken out and put back.
    ASSERT_TRUE(runUntil([&] { return count("GET", "/v1/threads/thread_1/runs/run_1") >= 1; }));

    // Upserting takes the conversation out of the list and puts it back.
    model->replies()->upsertConversation(conversation);
    ASSERT_TRUE(runUntil([&] { return drivers["thread_1"]->stops >= 1; }));
    EXPECT_EQ(contents(*conversation), (std::vector<std::string>{"question", "Kept\n"}));
    // Closing a tab cancels the run, but this brief removal must not, and the answer has to arrive
    // as usual.
    EXPECT_EQ(count("POST", "/v1/threads/thread_1/runs/run_1/cancel"), 0u);
}

TEST_F(AssistantConversationTest, ARunGoesOnWithTheClientItStartedWith) {
    scriptThread("thread_1", {"run_1"},
                 {{"run_1",
                   {Reply::json(runJson("in_progress")), Reply::json(runJson("in_progress")),
                    Reply::json(runJson("completed"))}}},
                 {{"thread_1_user", messagePage({threadMessage("thread_1", "msg_a1", 101, "run_1",
                                                               {textContent("Same")})})}});
    auto conversation = openThread("thread_1");
    send(conversation);
    ASSERT_TRUE(runUntil([&] { return count("GET", "/v1/threads/thread_1/runs/run_1") >= 1; }));

    // The back end is rebuilt for a host where nothing listens.
    const auto before = model->backEnd()->openAIClient();
    // A request sent with the new client would fail on this port, so a reply that still arrives
    // must have come through the old one.
    secrets.setText("OpenAIHost", "127.0.0.1:" + std::to_string(test::closedPort()));
    notifications.post(Notifications::serverSettingChanges);
    // Makes sure the notification really replaced the client; without that the test would prove
    // nothing.
    ASSERT_NE(model->backEnd()->openAIClient(), before);

    ASSERT_TRUE(runUntil([&] { return drivers["thread_1"]->stops >= 1; }));
    EXPECT_TRUE(drivers["thread_1"]->shownErrors.empty());
    EXPECT_EQ(contents(*conversation), (std::vector<std::string>{"question", "Same\n"}));
}

TEST_F(AssistantConversationTest, AnUnusableBackEndKeepsTheQuestionAndSaysWhy) {
    // Opened while the back end still works, so the trouble begins with the sending.
    auto conversation = openThread("thread_1");
    secrets.setText("AiSource_v2", "azure");
    // The closing brace is missing, so the setting cannot be read as JSON and no client can be
    // built from it.
    secrets.setText("AzureSetting", std::string(R"({"apiKey":"cut short")"));
    notifications.post(Notifications::accountSettingChanges);
    ASSERT_EQ(model->backEnd()->openAIClient(), nullptr);

    send(conversation);
    ASSERT_TRUE(runUntil([&] { return drivers["thread_1"]->stops >= 1; }));
    EXPECT_EQ(contents(*conversation), std::vector<std::string>{"question"});
    ASSERT_EQ(drivers["thread_1"]->shownErrors.size(), 1u);
    EXPECT_EQ(drivers["thread_1"]->shownErrors[0].errorCase(), ChatError::Case::fail);
    // Neither opening the thread nor sending may reach the server here. The failure is reported
    // without a request, and the question stays on screen but is not stored.
    EXPECT_TRUE(server().requests().empty());
    EXPECT_EQ(storedMessages("thread_1"), 0);
}

}  // namespace
}  // namespace morlane

/*
 * Runs whole AssistantTurns against a loopback server and checks the requests sent, the
 * conversation that results and what the host was told to store or show. A test scripts the
 * service first, because starting a turn sends a request at once, and then moves the turn on by
 * running posted work and advancing virtual time. The turn and the test share one conversation
 * object, so replies can be read from it directly. A test that needs a different answer on one
 * path sets that route after the usual script, which would otherwise overwrite it.
 */
#include "engine/AssistantTurn.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AssistantServerSupport.h"
#include "foundation/LocalizedText.h"
#include "platform/Uuid.h"

namespace morlane {
namespace {

using test::Gate;
using test::LoopbackServer;
using test::messagePage;
using test::runJson;
using test::ScriptedReplies;
using test::textContent;
using Reply = LoopbackServer::Reply;
using Annotation = ThreadMessageContent::MessageText::Annotation;

// These paths contain the ids that the fixture's conversation and runJson() use by default, so a
// change to either id has to be made in both places.
constexpr auto messagesPath = "/v1/threads/thread_1/messages";
constexpr auto runsPath = "/v1/threads/thread_1/runs";
constexpr auto runPath = "/v1/threads/thread_1/runs/run_1";
constexpr auto cancelPath = "/v1/threads/thread_1/runs/run_1/cancel";

// The view model as far as a turn sees it: the conversation in memory, what
// would be stored, what is published.
class RecordingHost final : public AssistantTurnHost {
public:
    // Adding to the conversation is the host's part. A host that left this out would leave the
    // turn's messages out of what contents() reads.
    void appendMessage(ChatConversation& conversation,
                       std::shared_ptr<ChatMessage> message) override {
        conversation.messages.push_back(std::move(message));
    }
    void messageChanged(ChatConversation&, const std::shared_ptr<ChatMessage>& message) override {
        changed.push_back(message->id);
    }
    // The placeholder gets a fresh local id and goes into the conversation here, without a call to
    // appendMessage(). The turn receives the same object that the conversation holds, so filling
    // it changes the conversation in place.
    std::shared_ptr<ChatMessage> makePlaceholderReply(
        const std::shared_ptr<ChatConversation>& conversation) override {
        const auto id = makeUuidString();
        auto placeholder = std::make_shared<ChatMessage>(
            id, std::nullopt, conversation->id, Chat::Role::assistant, "",
            std::chrono::system_clock::now(), 0, 13, ChatMessage::FileList{}, true);
        conversation->messages.push_back(placeholder);
        return placeholder;
    }
    void saveConversation(const std::shared_ptr<ChatConversation>& conversation) override {
        savedConversations.push_back(conversation->id);
    }
    // Stores a copy, so the list shows the message as it was when it was saved. That is how a test
    // can tell that the thread message's id was set before the message was stored.
    void saveMessage(const std::shared_ptr<ChatMessage>& message) override {
        saved.push_back(*message);
    }
    void setLoadingMessage(const std::string& id, std::shared_ptr<ChatMessage> reply) override {
        loading[id] = std::move(reply);
    }
    void clearLoadingMessage(const std::string& id) override { loading.erase(id); }
    // Keeps the latest error for a conversation. A count of 1 therefore means that an error was
    // recorded, not that it was recorded once.
    void recordError(const std::string& id, const ChatError& error) override {
        errors.insert_or_assign(id, error);
    }
    std::optional<std::string> selectedModel() const override { return "gpt-4"; }
    // Joins both arguments so that the run's request shows which instructions and which model the
    // turn passed in.
    std::string systemPrompt(const ChatAssistant& assistant,
                             const std::string& model) const override {
        return assistant.instructions + "\n" + model;
    }
    std::int64_t fontSize() const override { return 15; }
    // One token per character.
    std::optional<std::int64_t> countTokens(std::string_view text) const override {
        // size() counts bytes, so this equals the number of characters for ASCII text only.
        return static_cast<std::int64_t>(text.size());
    }

    std::vector<std::string> changed;
    std::vector<std::string> savedConversations;
    std::vector<ChatMessage> saved;
    std::map<std::string, std::shared_ptr<ChatMessage>> loading;
    std::map<std::string, ChatError> errors;
};

// The run id decides whether a turn takes a message as its answer. It is absent for the user's own
// message, which no run wrote.
ThreadMessage threadMessage(std::string id, std::int64_t createdAt, std::optional<std::string> run,
                            std::vector<ThreadMessageContent> content,
                            Chat::Role role = Chat::Role::assistant) {
    return {.id = std::move(id),
            .object = "thread.message",
            .createdAt = createdAt,
            .threadId = "thread_1",
            .role = role,
            .content = std::move(content),
            .assistantId = "asst_1",
            .runId = std::move(run),
            .fileIds = {}};
}

std::string fileJson(const std::string& id, const std::string& name) {
    return R"({"id":")" + id + R"(","object":"file","bytes":10,"created_at":1,"filename":")" +
           name + R"(","purpose":"assistants"})";
}

class AssistantTurnTest : public ::testing::Test {
protected:
    // The conversation's id doubles as the thread id in the request paths and as the key of the
    // host's loading and error maps. The prompt's id is sent as the assistant id of the run.
    AssistantTurnTest() {
        conversation->id = "thread_1";
        conversation->prompt.id = "asst_1";
        conversation->prompt.instructions = "Be brief.";
        conversation->prompt.api = ChatAPI::assistant;
        conversation->promptId = "asst_1";
    }

    // A message as it is before sending: it has a local id and no thread message id, which the
    // turn fills in from the service's answer. The attached file already has a service id, and
    // that id goes into the request. Each call builds a new object, so cases in a loop do not
    // inherit ids from one another.
    std::shared_ptr<ChatMessage> userMessage(std::string text = "What is in my file?") {
        auto file = std::make_shared<ChatMessageFile>(
            ChatMessageFile::make("file-up", "", ChatFileType::file, "file:///tmp/data.csv",
                                  "data.csv", ChatFileMode::remove));
        return std::make_shared<ChatMessage>("local-1", std::nullopt, "thread_1", Chat::Role::user,
                                             std::move(text), std::chrono::system_clock::now(), 9,
                                             13, ChatMessage::FileList{file}, false);
    }

    // The usual service: the user's thread message, a run, and the given
    // states of the run and pages of the thread (picked by their "after").
    void scriptService(std::vector<Reply> states, std::map<std::string, std::string> pages = {}) {
        remote.server.route("POST", messagesPath,
                            Reply::json(encodeJSON(threadMessage(
                                "msg_user", 100, std::nullopt, {textContent("What is in my file?")},
                                Chat::Role::user))));
        remote.server.route("POST", runsPath, Reply::json(runJson("queued")));
        remote.server.route("GET", runPath, ScriptedReplies(std::move(states)).handler());
        remote.server.route("POST", cancelPath, Reply::json(runJson("cancelling")));
        // The pages are captured by copy because the handler runs after this function has
        // returned. A request without "after" looks up the empty key, and a key with no page gets
        // an empty page without has_more, which ends the reading.
        remote.server.route("GET", messagesPath, [pages](const LoopbackServer::Request& request) {
            const auto after = request.params.find("after");
            const auto key = after == request.params.end() ? std::string() : after->second;
            const auto found = pages.find(key);
            return found == pages.end() ? Reply::json(messagePage({}, false))
                                        : Reply::json(found->second);
        });
    }

    // A new turn puts the message into the conversation itself. With regenerating set the message
    // must already be there, and it is not added again.
    std::shared_ptr<AssistantTurn> start(std::shared_ptr<ChatMessage> message,
                                         bool regenerating = false) {
        return AssistantTurn::start({scheduler, service, host}, conversation, std::move(message),
                                    regenerating);
    }

    // Runs the turn through its requests; while its run is watched, moves
    // virtual time on one poll at a time, at most `polls` times.
    void drive(const std::shared_ptr<AssistantTurn>& turn, int polls = 10) {
        // This first wait covers creating the thread message and the run. The wait inside the loop
        // covers a poll and, once the run has completed, the reading of pages and files that
        // follows it. If the polls run out, the turn is left still polling, which the test that
        // stops it midway uses.
        ASSERT_TRUE(test::settle(scheduler, [&] { return !turn->isWaiting(); }));
        for (int i = 0; i < polls && turn->isPolling(); ++i) {
            scheduler.advance(AssistantRunPoll::interval);
            ASSERT_TRUE(test::settle(scheduler, [&] { return !turn->isWaiting(); }));
        }
    }

    // Matches on the path without its query; the target of a returned request still has the query,
    // for tests that check paging.
    std::vector<LoopbackServer::Request> requests(const std::string& method,
                                                  const std::string& path) const {
        std::vector<LoopbackServer::Request> out;
        for (const auto& r : remote.server.requests())
            if (r.method == method && r.path == path) out.push_back(r);
        return out;
    }

    // A placeholder that has not been filled appears as an empty string.
    std::vector<std::string> contents() const {
        std::vector<std::string> out;
        for (const auto& m : conversation->messages) out.push_back(m->content);
        return out;
    }

    test::ManualScheduler scheduler;
    test::AssistantServer remote;
    std::shared_ptr<test::CountingService> service =
        std::make_shared<test::CountingService>(remote.service);
    RecordingHost host;
    std::shared_ptr<ChatConversation> conversation = std::make_shared<ChatConversation>();
};

TEST_F(AssistantTurnTest, AFullRunSendsTheMessageWatchesTheRunAndFillsTheReplies) {
    // Annotations are numbered in order, so the citation becomes [0] and the file path [1]. The
    // citation also adds a line below the text, made of its quote and the name of the cited file:
    // "[0] rows from data.csv". The path annotation adds a file to the message instead, named
    // after the last part of the path, rows.csv.
    const auto first =
        threadMessage("msg_a1", 101, "run_1",
                      {textContent("Your file【0†source】 has rows; see sandbox:/mnt/data/rows.csv",
                                   {Annotation::fileCitation({.text = "【0†source】",
                                                              .fileCitation = {"file-up", "rows"}}),
                                    Annotation::filePath({.text = "sandbox:/mnt/data/rows.csv",
                                                          .filePath = {"file-out"}})})});
    const auto second = threadMessage("msg_a2", 102, "run_1", {textContent("Anything else?")});
    scriptService(
        {Reply::json(runJson("queued")), Reply::json(runJson("in_progress")),
         Reply::json(runJson("completed"))},
        {{"msg_user", messagePage({first}, true)}, {"msg_a1", messagePage({second}, false)}});
    // The citation line needs the file's name, which the annotation does not contain, so the turn
    // asks the service for it. The generated file takes its name from its path.
    remote.server.route("GET", "/v1/files/file-up", Reply::json(fileJson("file-up", "data.csv")));

    auto message = userMessage();
    auto turn = start(message);
    // The user's message is in the conversation before any answer has arrived, and there is no
    // placeholder yet.
    ASSERT_EQ(conversation->messages.size(), 1u);
    drive(turn);
    ASSERT_TRUE(turn->isFinished());

    // The thread message carried the text and the attached file.
    const auto sent = requests("POST", messagesPath);
    ASSERT_EQ(sent.size(), 1u);
    // Comparing parsed JSON keeps the order of the keys out of the test.
    EXPECT_EQ(nlohmann::json::parse(sent[0].body),
              nlohmann::json::parse(
                  R"({"role":"user","content":"What is in my file?","file_ids":["file-up"]})"));
    EXPECT_EQ(message->messageId, "msg_user");
    EXPECT_EQ(message->files[0]->messageId, "msg_user");
    EXPECT_EQ(message->runId, "run_1");

    // The run: the assistant, the selected model, the instructions for it.
    const auto runs = requests("POST", runsPath);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(
        nlohmann::json::parse(runs[0].body),
        nlohmann::json::parse(
            R"({"assistant_id":"asst_1","model":"gpt-4","instructions":"Be brief.\ngpt-4"})"));
    EXPECT_EQ(requests("GET", runPath).size(), 3u);

    // Replies read after the user's thread message, following has_more.
    const auto pages = requests("GET", messagesPath);
    ASSERT_EQ(pages.size(), 2u);
    // The first page starts after the user's thread message, and the next one after the last id of
    // the page before it.
    EXPECT_EQ(pages[0].target, std::string(messagesPath) + "?limit=20&order=asc&after=msg_user");
    EXPECT_EQ(pages[1].target, std::string(messagesPath) + "?limit=20&order=asc&after=msg_a1");

    ASSERT_EQ(conversation->messages.size(), 3u);
    // The first reply fills the placeholder, which keeps its local id and takes msg_a1 as its
    // thread message id. Later replies are appended under the service's id.
    const auto& filled = conversation->messages[1];
    EXPECT_EQ(filled->content, "Your file[0] has rows; see [1]\n[0] rows from data.csv");
    EXPECT_FALSE(filled->isPlaceholder);
    EXPECT_TRUE(filled->isLoaded);
    EXPECT_EQ(filled->messageId, "msg_a1");
    EXPECT_EQ(filled->fontSize, 15);
    ASSERT_EQ(filled->files.size(), 1u);
    EXPECT_EQ(filled->files[0]->id, "file-out");
    EXPECT_EQ(filled->files[0]->name, "rows.csv");
    // The file refers to its message by the local id, not by msg_a1.
    EXPECT_EQ(filled->files[0]->messageId, filled->id);

    const auto& appended = conversation->messages[2];
    EXPECT_EQ(appended->id, "msg_a2");
    EXPECT_EQ(appended->content, "Anything else?\n");
    // The stored text is "Anything else?" with a line break, 14 + 1 = 15 characters, so the break
    // is counted as well.
    EXPECT_EQ(appended->token, 15);
    EXPECT_TRUE(appended->isLoaded);

    // Stored: the conversation with its first message, the message, each reply.
    EXPECT_EQ(host.savedConversations, std::vector<std::string>{"thread_1"});
    ASSERT_EQ(host.saved.size(), 3u);
    EXPECT_EQ(host.saved[0].id, "local-1");
    EXPECT_EQ(host.saved[0].messageId, "msg_user");
    EXPECT_EQ(host.saved[1].id, filled->id);
    EXPECT_EQ(host.saved[2].id, "msg_a2");
    EXPECT_TRUE(host.loading.empty());
    EXPECT_TRUE(host.errors.empty());

    scheduler.advance(5);
    EXPECT_EQ(requests("GET", runPath).size(), 3u);
    EXPECT_EQ(service->cancels, 0);
}

// The message stays in the conversation but is not stored, since storing waits for the service to
// accept it. The stop is not reported as an error either.
TEST_F(AssistantTurnTest, AStopWhileTheThreadMessageIsCreatedStartsNoRun) {
    scriptService({Reply::json(runJson("completed"))});
    Gate gate;
    remote.server.route("POST", messagesPath, gate.handler([](const auto&) {
        return Reply::json(encodeJSON(
            threadMessage("msg_user", 100, std::nullopt, {textContent("q")}, Chat::Role::user)));
    }));
    auto turn = start(userMessage());
    ASSERT_TRUE(remote.server.waitForRequests(1));
    turn->cancel();
    gate.open();
    ASSERT_TRUE(test::runNextPost(scheduler));  // the stopped transfer's report
    // Gives a wrongly continued turn the time to send a run request or a poll before the checks.
    scheduler.advance(5);
    scheduler.runPending();

    EXPECT_TRUE(requests("POST", runsPath).empty());
    EXPECT_EQ(contents(), std::vector<std::string>{"What is in my file?"});
    EXPECT_TRUE(host.saved.empty());
    EXPECT_TRUE(host.loading.empty());
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(AssistantTurnTest, AStopWhileTheRunIsCreatedCancelsTheRunOnceItExists) {
    scriptService({Reply::json(runJson("in_progress"))});
    Gate gate;
    remote.server.route("POST", runsPath,
                        gate.handler([](const auto&) { return Reply::json(runJson("queued")); }));
    auto turn = start(userMessage());
    // The run's request goes out after the answer to the thread message has been taken on the main
    // thread, so posted work must be run here; waiting at the server alone would not get there.
    ASSERT_TRUE(test::settle(scheduler, [&] { return !requests("POST", runsPath).empty(); }));
    turn->cancel();
    // Cancelling the run must not depend on the caller keeping the turn. The run's id is unknown
    // until the gate opens, by which time this pointer is gone.
    turn.reset();
    gate.open();

    // The three requests are the thread message, the run and its cancellation. No posted work is
    // run between opening the gate and this wait, so the cancellation has to go out without the
    // main thread's queue.
    ASSERT_TRUE(remote.server.waitForRequests(3));
    EXPECT_EQ(requests("POST", cancelPath).size(), 1u);
    scheduler.advance(5);
    scheduler.runPending();
    EXPECT_TRUE(requests("GET", runPath).empty());
    EXPECT_EQ(scheduler.activeTimers(), 0u);
}

TEST_F(AssistantTurnTest, AStopWhilePollingEndsThePollAndCancelsTheRun) {
    scriptService({Reply::json(runJson("in_progress"))});
    auto turn = start(userMessage());
    drive(turn, 2);
    ASSERT_FALSE(turn->isFinished());
    EXPECT_EQ(requests("GET", runPath).size(), 2u);

    turn->cancel();
    // The wrapper counts a call when it is made, so this holds before the request arrives. The
    // server then sees five requests: thread message, run, two polls and the cancellation.
    EXPECT_EQ(service->cancels, 1);
    ASSERT_TRUE(remote.server.waitForRequests(5));
    EXPECT_EQ(requests("POST", cancelPath).size(), 1u);
    scheduler.advance(5);
    EXPECT_EQ(service->retrieves, 2);
    EXPECT_EQ(scheduler.activeTimers(), 0u);
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(AssistantTurnTest, RegenerateAsksAgainWithoutANewThreadMessageAndShowsOnlyTheNewAnswer) {
    auto message = userMessage();
    message->messageId = "msg_user";
    // The message still names the run that wrote the old answer. Both answers come after msg_user
    // and arrive on the same page, so the run id is what separates them: msg_old belongs to run_0
    // and is skipped, msg_new belongs to run_1 and fills the placeholder.
    message->runId = "run_0";
    conversation->messages.push_back(message);
    const auto old = threadMessage("msg_old", 101, "run_0", {textContent("The old answer")});
    const auto fresh = threadMessage("msg_new", 105, "run_1", {textContent("The new answer")});
    scriptService({Reply::json(runJson("completed"))},
                  {{"msg_user", messagePage({old, fresh}, false)}});

    auto turn = start(message, true);
    drive(turn);

    EXPECT_TRUE(requests("POST", messagesPath).empty());
    EXPECT_EQ(message->runId, "run_1");
    EXPECT_EQ(contents(), (std::vector<std::string>{"What is in my file?", "The new answer\n"}));
    EXPECT_TRUE(host.savedConversations.empty());
    EXPECT_TRUE(host.errors.empty());
}

// The second page ends with the same id it was asked to start after, so following has_more would
// request it for ever. The turn stops after these two requests and shows the repeated message
// once.
TEST_F(AssistantTurnTest, APageThatDoesNotMoveOnEndsTheReading) {
    const auto answer = threadMessage("msg_a1", 101, "run_1", {textContent("Once")});
    // "has_more" for ever, and the page after the answer is the answer again.
    scriptService({Reply::json(runJson("completed"))}, {{"msg_user", messagePage({answer}, true)},
                                                        {"msg_a1", messagePage({answer}, true)}});
    auto turn = start(userMessage());
    drive(turn);
    ASSERT_TRUE(turn->isFinished());
    EXPECT_EQ(requests("GET", messagesPath).size(), 2u);
    EXPECT_EQ(contents(), (std::vector<std::string>{"What is in my file?", "Once\n"}));
    EXPECT_TRUE(host.loading.empty());
}

// A run waiting for a tool's output would stay open at the service, so the turn cancels it itself.
// The other three statuses leave nothing to cancel.
TEST_F(AssistantTurnTest, ARunThatNeedsNoMorePollingEndsWithAClearError) {
    struct Case {
        const char* status;
        ChatError error;
        bool cancelsTheRun;
    };
    const std::string requestFail = LocalizedText::requestFail.value();
    const std::vector<Case> cases = {
        {"requires_action",
         ChatError::fail(requestFail +
                         ": the assistant is waiting for the output of a tool, which this app "
                         "does not provide"),
         true},
        {"expired", ChatError::fail(requestFail), false},
        {"failed", ChatError::fail(requestFail), false},
        {"cancelled", ChatError::cancel(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        host = RecordingHost();
        conversation->messages.clear();
        service->cancels = 0;
        scriptService({Reply::json(runJson("in_progress")), Reply::json(runJson(c.status))});
        auto turn = start(userMessage());
        drive(turn);
        ASSERT_TRUE(turn->isFinished());
        ASSERT_EQ(host.errors.count("thread_1"), 1u);
        EXPECT_EQ(host.errors.at("thread_1"), c.error);
        EXPECT_EQ(service->cancels, c.cancelsTheRun ? 1 : 0);
        // The placeholder waits for the stop that the error brings.
        EXPECT_TRUE(conversation->messages.back()->isPlaceholder);
        EXPECT_EQ(host.loading.count("thread_1"), 1u);
        // Stopping a turn that has ended must not send another cancellation: the count stays at 1
        // for requires_action and at 0 for the others.
        turn->cancel();
        EXPECT_EQ(service->cancels, c.cancelsTheRun ? 1 : 0);
    }
}

TEST_F(AssistantTurnTest, AFailedPollIsTriedAgainAndTwoInARowEndTheWait) {
    scriptService(
        {Reply::json(runJson("in_progress")), test::errorReply(),
         Reply::json(runJson("completed"))},
        {{"msg_user",
          messagePage({threadMessage("msg_a1", 101, "run_1", {textContent("Done")})}, false)}});
    auto turn = start(userMessage());
    drive(turn);
    EXPECT_TRUE(host.errors.empty());
    EXPECT_EQ(contents().back(), "Done\n");

    host = RecordingHost();
    conversation->messages.clear();
    // Two failed polls say nothing about the run itself, so unlike after a failed or expired
    // status, the turn still has a run to cancel when it is stopped.
    scriptService({test::errorReply(), test::errorReply()});
    turn = start(userMessage());
    drive(turn);
    ASSERT_EQ(host.errors.count("thread_1"), 1u);
    EXPECT_EQ(host.errors.at("thread_1").errorCase(), ChatError::Case::fail);
    // The run may still be going: the stop that follows cancels it.
    turn->cancel();
    EXPECT_EQ(service->cancels, 1);
}

// How far the turn got decides what is left. Without a thread message nothing is stored and no
// placeholder exists. Without a run the placeholder stays listed as loading. Once the run has
// completed, a failed read takes it off that list, and it stays empty. When the cited file cannot
// be read, the first answer is kept as "Partly" and the citing one is not added.
TEST_F(AssistantTurnTest, FailuresOfTheServiceEndTheTurnWhereTheyHappen) {
    const auto answer = threadMessage("msg_a1", 101, "run_1", {textContent("Partly")});
    const auto cited = threadMessage(
        "msg_a2", 102, "run_1",
        {textContent("See X", {Annotation::fileCitation(
                                  {.text = "X", .fileCitation = {"file-gone", "q"}})})});
    struct Case {
        const char* name;
        const char* method;
        std::string path;
        std::vector<std::string> contents;  // the conversation afterwards
        bool saved;                         // the user message was stored
        bool loading;                       // the placeholder is still listed as loading
    };
    const std::vector<Case> cases = {
        {"the thread message", "POST", messagesPath, {"What is in my file?"}, false, false},
        {"the run", "POST", runsPath, {"What is in my file?", ""}, true, true},
        {"the thread's messages", "GET", messagesPath, {"What is in my file?", ""}, true, false},
        {"a cited file",
         "GET",
         "/v1/files/file-gone",
         {"What is in my file?", "Partly\n"},
         true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host = RecordingHost();
        conversation->messages.clear();
        // Scripting again also undoes the error route of the case before, since it sets these
        // service paths anew. The files path is not among them, but its case comes last.
        scriptService({Reply::json(runJson("completed"))},
                      {{"msg_user", messagePage({answer, cited}, false)}});
        remote.server.route(c.method, c.path, test::errorReply(400));
        auto turn = start(userMessage());
        drive(turn);
        ASSERT_TRUE(turn->isFinished());
        EXPECT_EQ(contents(), c.contents);
        EXPECT_EQ(!host.saved.empty() && host.saved[0].id == "local-1", c.saved);
        EXPECT_EQ(host.loading.count("thread_1") == 1, c.loading);
        ASSERT_EQ(host.errors.count("thread_1"), 1u);
        // The text of the service's own error reaches the user here, whereas a run that ends as
        // failed or expired gives the general request failure text.
        EXPECT_EQ(host.errors.at("thread_1"), ChatError::fail("The server had an error"));
    }
}

}  // namespace
}  // namespace morlane

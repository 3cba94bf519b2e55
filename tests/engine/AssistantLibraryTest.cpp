#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ai-records/APIErrorResponse.h"
#include "engine/AssistantNoLongerExistsError.h"
#include "engine/AssistantService.h"
#include "engine/ChatAssistantLibrary.h"
#include "engine/Notifications.h"
#include "store/AppDatabase.h"
#include "store/CloudPendingDeletes.h"
#include "store/DatabaseError.h"
#include "tests/engine/FileTransferFixture.h"

namespace morlane {
namespace {

using test::LoopbackServer;
using Request = LoopbackServer::Request;
using Reply = LoopbackServer::Reply;

// The id is pasted into the JSON text unescaped, so ids passed here must not contain quotes or
// backslashes.
std::string assistantReply(const std::string& id) {
    return R"({"id":")" + id +
           R"(","object":"assistant","created_at":1,"model":"gpt-3.5-turbo-1106","name":"n","instructions":"i","description":null,"tools":[],"file_ids":[],"metadata":{}})";
}
// The object argument tells the two kinds of deletion apart: "assistant.deleted" for an assistant,
// "assistant.file.deleted" for a file taken off one.
std::string deletedReply(const std::string& id, const char* object) {
    return R"({"id":")" + id + R"(","object":")" + object + R"(","deleted":true})";
}
// The message sits at error.message, which is the text that reaches the caller as the localized
// description: a 400 with "Bad tools" comes out as "Bad tools".
Reply serviceError(int status, const char* message = "No such assistant") {
    return Reply::json(
        R"({"error":{"message":")" + std::string(message) + R"(","type":"invalid_request_error"}})",
        status);
}

std::shared_ptr<ChatAssistantFile> assistantFile(const std::string& id,
                                                 const std::string& assistantId = "") {
    return std::make_shared<ChatAssistantFile>(
        ChatAssistantFile::make(id, assistantId, ChatFileType::file, "file:///tmp/" + id + ".pdf",
                                std::nullopt, ChatFileMode::remove, std::nullopt, false));
}

// The fixed name, instructions and retrieval tool show up again in the request bodies the tests
// expect, so a change here has to be made there too.
ChatAssistant libraryAssistant(const std::string& id, ChatAPI api,
                               ChatAssistant::FileList files = {}) {
    ChatAssistant assistant;
    assistant.id = id;
    assistant.model = "gpt-3.5-turbo-1106";
    assistant.name = "Reader";
    assistant.instructions = "Read the files";
    assistant.api = api;
    assistant.tools = {AssistantTool::retrieval()};
    assistant.files = std::move(files);
    return assistant;
}

class AssistantLibraryTest : public test::FileTransferFixture {
protected:
    AssistantLibraryTest() {
        // Stored before the model starts, so the default assistant, id "1", is there to be listed.
        // Counts that want to leave it out filter with id <> '1'.
        EXPECT_TRUE(succeeded(store.saveDefaultAssistant()));
        // Asking for the model here creates it, which is why the helpers and tests below can use
        // model directly. Subscribing delivers the current value at once, so flags already holds
        // one false before a test begins.
        watchFlag = model_().library()->isAssistantLoading().subscribe(
            [this](bool loading) { flags.push_back(loading); });
    }

    ChatViewModel& model_() {
        if (!model) startWatched();
        return *model;
    }

    // Stores an assistant (and lists it, as a fetch at start would).
    void storeListed(const ChatAssistant& assistant) {
        // A failed ASSERT_ returns from this helper only; the calling test carries on.
        ASSERT_TRUE(succeeded(store.saveAssistantWithFiles(assistant)));
        // The post announces the change and runPending carries out the work it queued, so the
        // assistant is in the library's list when this returns. Without the two steps the row
        // would exist but the library would treat the assistant as unlisted.
        notifications.post(AppDatabase::databaseChanges);
        scheduler.manual.runPending();
    }

    // Runs an operation with a completion of no value to its end.
    std::exception_ptr run(
        const std::function<Task(ChatAssistantLibrary::LibraryCompletion)>& start) {
        // Two layers of emptiness: an unset optional means the completion has not been called,
        // while a set one holding a null exception_ptr means success.
        std::optional<std::exception_ptr> outcome;
        auto task = start([&](std::exception_ptr error) { outcome = error; });
        // EXPECT_ and not ASSERT_, because ASSERT_ does not compile in a function that returns a
        // value. On a timeout the fallback error below keeps a missing answer from passing for
        // success, which would be nullptr.
        EXPECT_TRUE(runUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(std::make_exception_ptr(std::runtime_error("no answer")));
    }

    // Same pattern as run, for the one operation whose completion carries a value: the assistant
    // as it was created, with its final id.
    Result<ChatAssistant> create(const ChatAssistant& assistant) {
        std::optional<Result<ChatAssistant>> outcome;
        auto task = model->library()->createAssistant(
            assistant, [&](Result<ChatAssistant> r) { outcome = r; });
        EXPECT_TRUE(runUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(Result<ChatAssistant>::failure(std::runtime_error("no answer")));
    }

    // Keeps the library's own order, which lets tests check that a new assistant was put last.
    std::vector<std::string> listedIds() {
        std::vector<std::string> ids;
        for (const auto& a : model->library()->assistants().value()) ids.push_back(a.id);
        return ids;
    }
    // The default condition "1" is true for all rows in SQLite, so leaving it out counts the whole
    // table.
    std::int64_t rows(const std::string& table, const std::string& where = "1") {
        return count("SELECT COUNT(*) FROM \"" + table + "\" WHERE " + where);
    }
    std::vector<std::string> requestLines() {
        std::vector<std::string> lines;
        for (const auto& r : server.requests()) lines.push_back(r.method + " " + r.path);
        return lines;
    }

    // A stored conversation of the assistant with one message.
    void storeConversation(const ChatAssistant& assistant) {
        ChatConversation conversation(assistant);
        ASSERT_TRUE(succeeded(store.saveConversation(conversation)));
        ChatMessage message("m-" + conversation.id, std::nullopt, conversation.id, Chat::Role::user,
                            "hello", conversation.created, 1, 13, {}, false);
        ASSERT_TRUE(succeeded(store.saveMessageWithFiles(message)));
    }

    // Declared before watchFlag, so it is destroyed after the subscription whose callback writes
    // to it.
    std::vector<bool> flags;
    Cancellable watchFlag;
};

// Deleting the default or an unlisted assistant counts as done and reports no error, while
// updating an unlisted one fails, since the edit would otherwise be lost silently.
TEST_F(AssistantLibraryTest, TheDefaultAndUnlistedAssistantsAreLeftAloneAndAnEditOfOneGoneFails) {
    const auto gone = libraryAssistant("asst_gone", ChatAPI::assistant);
    const auto listedBefore = listedIds();

    EXPECT_EQ(run([&](auto done) {
                  return model->library()->deleteAssistant(libraryAssistant("1", ChatAPI::chat),
                                                           done);
              }),
              nullptr);
    EXPECT_EQ(run([&](auto done) { return model->library()->deleteAssistant(gone, done); }),
              nullptr);
    const auto edit = run([&](auto done) { return model->library()->updateAssistant(gone, done); });

    const auto error = test::errorAs<AssistantNoLongerExistsError>(edit);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "This assistant no longer exists");
    EXPECT_TRUE(server.requests().empty()) << "nothing is sent";
    EXPECT_EQ(listedIds(), listedBefore);
    EXPECT_EQ(rows("chatAssistant", "id = '1'"), 1);
    EXPECT_EQ(flags, (std::vector<bool>{false})) << "the flag never moved";
}

TEST_F(AssistantLibraryTest, AChatAssistantIsCreatedAndDeletedWithoutTheService) {
    const auto made = create(libraryAssistant("local-1", ChatAPI::chat));
    ASSERT_TRUE(made.isSuccess());
    EXPECT_EQ(made.value().id, "local-1");
    EXPECT_EQ(listedIds().back(), "local-1");
    EXPECT_EQ(rows("chatAssistant", "id = 'local-1'"), 1);
    storeConversation(made.value());

    EXPECT_EQ(run([&](auto done) { return model->library()->deleteAssistant(made.value(), done); }),
              nullptr);

    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(rows("chatAssistant", "id = 'local-1'"), 0);
    EXPECT_EQ(rows("chatConversation", "promptId = 'local-1'"), 0);
    // A record name is the table name, an underscore and the row id. The conversation is deleted
    // locally but adds no name to this list.
    EXPECT_EQ(cloudRecords.deletedRecordNames(),
              (std::vector<std::string>{"chatAssistant_local-1"}));
    // The first false comes from subscribing, then one true and false pair for the create and one
    // for the delete.
    EXPECT_EQ(flags, (std::vector<bool>{false, true, false, true, false}));
}

TEST_F(AssistantLibraryTest, AnAssistantsApiCreateStoresTheServicesIdOnTheAssistantAndEveryFile) {
    // Filled inside the server's handler, so it captures the row counts at the moment the request
    // is answered. Two zeros prove that nothing had been written before the service replied.
    std::vector<std::int64_t> rowsWhenAsked;
    server.route("POST", "/v1/assistants", [&](const Request&) {
        rowsWhenAsked = {rows("chatAssistant", "id <> '1'"), rows("chatAssistantFile")};
        return Reply::json(assistantReply("asst_new"));
    });
    auto files = ChatAssistant::FileList{assistantFile("file-b"), assistantFile("file-a")};
    auto draft = libraryAssistant("draft", ChatAPI::assistant, files);

    const auto made = create(draft);

    ASSERT_TRUE(made.isSuccess()) << localizedDescription(made.error());
    EXPECT_EQ(made.value().id, "asst_new");
    EXPECT_EQ(rowsWhenAsked, (std::vector<std::int64_t>{0, 0})) << "the service comes first";
    const auto body = nlohmann::json::parse(server.requests().at(0).body);
    // Both sides are parsed, so key order and spacing don't matter, but array order does: file-b
    // has to stay ahead of file-a, as in the draft. The draft's own id is not sent, and its unset
    // description is left out instead of being sent as null.
    EXPECT_EQ(body,
              nlohmann::json::parse(
                  R"({"model":"gpt-3.5-turbo-1106","name":"Reader","instructions":"Read the files",
                            "tools":[{"type":"retrieval"}],"file_ids":["file-b","file-a"],"metadata":{}})"));
    // The draft holds copies of these same shared pointers, so the id the library writes to its
    // files can be read here.
    for (const auto& file : files) EXPECT_EQ(file->assistantId, "asst_new") << file->id;
    EXPECT_EQ(rows("chatAssistant", "id = 'asst_new'"), 1);
    EXPECT_EQ(rows("chatAssistant", "id = 'draft'"), 0);
    EXPECT_EQ(rows("chatAssistantFile", "assistantId = 'asst_new'"), 2);
    EXPECT_EQ(listedIds().back(), "asst_new");
}

// A create touches the service first and the database second. When the second step fails, the
// assistant already made at the service is deleted there again, which is the DELETE for asst_x in
// the second case.
TEST_F(AssistantLibraryTest, AFailedCreateChangesNothingHereAndReachesTheCaller) {
    struct Case {
        const char* name;
        std::optional<Reply> service;  // none: no client
        bool saveFails;
        std::vector<std::string> requests;
    };
    const Case cases[] = {
        {"the service refuses", serviceError(500, "Server error"), false, {"POST /v1/assistants"}},
        {"the database refuses",
         Reply::json(assistantReply("asst_x")),
         true,
         {"POST /v1/assistants", "DELETE /v1/assistants/asst_x"}},
        {"no client (last: the client stays broken)", std::nullopt, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.service) breakTheClient();
        server.route("POST", "/v1/assistants", c.service.value_or(Reply::json("{}")));
        server.route("DELETE", "/v1/assistants/asst_x",
                     Reply::json(deletedReply("asst_x", "assistant.deleted")));
        // The trigger aborts each insert into chatAssistant, so the save fails after the service
        // has accepted the assistant. It is dropped at the end of the round so that the next case
        // starts with a working table.
        if (c.saveFails)
            exec(
                "CREATE TRIGGER refuse BEFORE INSERT ON chatAssistant "
                "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
        const auto listedBefore = listedIds();
        // The server's request log grows across the cases, so each round looks only at what
        // follows this mark. The marks are 0, 1 and 3, as the first case sends one request and the
        // second sends two.
        const auto requestsBefore = server.requests().size();

        const auto made = create(libraryAssistant("draft", ChatAPI::assistant));

        EXPECT_FALSE(made.isSuccess());
        if (c.saveFails) {
            EXPECT_TRUE(made.errorAs<DatabaseError>());
        }
        if (!c.service) {
            EXPECT_TRUE(made.errorAs<NoClientError>());
        }
        EXPECT_EQ(listedIds(), listedBefore);
        EXPECT_EQ(rows("chatAssistant", "id <> '1'"), 0);
        EXPECT_FALSE(model->library()->isAssistantLoading().value());
        // The caller may get its error before the clean-up DELETE has reached the server, so the
        // test waits for the expected number of requests before comparing them.
        ASSERT_TRUE(runUntil(
            [&] { return server.requests().size() == requestsBefore + c.requests.size(); }));
        const auto lines = requestLines();
        EXPECT_EQ(std::vector<std::string>(lines.begin() + requestsBefore, lines.end()),
                  c.requests);
        if (c.saveFails) exec("DROP TRIGGER refuse");
    }
}

// An update sends the edited fields to the service and leaves the database alone, so the stored
// row still says "Reader" after a successful rename to "Renamed".
TEST_F(AssistantLibraryTest, AnUpdateSendsTheEditOnlyAndSaysWhenTheServiceRefuses) {
    const auto stored =
        libraryAssistant("asst_1", ChatAPI::assistant, {assistantFile("file-1", "asst_1")});
    storeListed(stored);
    auto edited = stored;
    edited.name = "Renamed";
    edited.description = "now with a description";

    server.route("POST", "/v1/assistants/asst_1", Reply::json(assistantReply("asst_1")));
    EXPECT_EQ(run([&](auto done) { return model->library()->updateAssistant(edited, done); }),
              nullptr);
    EXPECT_EQ(nlohmann::json::parse(server.requests().at(0).body),
              nlohmann::json::parse(
                  R"({"model":"gpt-3.5-turbo-1106","name":"Renamed","instructions":"Read the files",
                      "description":"now with a description","tools":[{"type":"retrieval"}],
                      "file_ids":["file-1"],"metadata":{}})"));
    EXPECT_EQ(rows("chatAssistant", "name = 'Reader'"), 1) << "storing is the caller's";

    // Setting the same route again replaces its reply, so the second identical update meets a
    // refusal.
    server.route("POST", "/v1/assistants/asst_1", serviceError(400, "Bad tools"));
    const auto refused =
        run([&](auto done) { return model->library()->updateAssistant(edited, done); });
    EXPECT_EQ(localizedDescription(refused), "Bad tools");
    // The flag comes down after the refused update just as after the accepted one.
    EXPECT_EQ(flags, (std::vector<bool>{false, true, false, true, false}));
}

TEST_F(AssistantLibraryTest, ADeleteTakesTheRowsConversationsAndCloudRecordsOfAssistantAndFiles) {
    const auto stored =
        libraryAssistant("asst_1", ChatAPI::assistant,
                         {assistantFile("file-a", "asst_1"), assistantFile("file-b", "asst_1")});
    storeListed(stored);
    storeConversation(stored);
    // The account is away: the deletions are still asked for, for cloud
    // sync to send when it is back.
    cloudRecords.accountAvailable = false;
    server.route("DELETE", "/v1/assistants/asst_1",
                 Reply::json(deletedReply("asst_1", "assistant.deleted")));

    EXPECT_EQ(run([&](auto done) { return model->library()->deleteAssistant(stored, done); }),
              nullptr);

    EXPECT_EQ(requestLines(), (std::vector<std::string>{"DELETE /v1/assistants/asst_1"}));
    EXPECT_EQ(listedIds(), (std::vector<std::string>{"1"}));
    EXPECT_EQ(rows("chatAssistant", "id = 'asst_1'"), 0);
    EXPECT_EQ(rows("chatAssistantFile"), 0);
    EXPECT_EQ(rows("chatConversation", "promptId = 'asst_1'"), 0);
    EXPECT_EQ(rows("chatMessage"), 0);
    auto names = cloudRecords.deletedRecordNames();
    // Sorted because the order in which the deletions are asked for is not part of what is
    // checked.
    std::ranges::sort(names);
    const std::vector<std::string> expected{"chatAssistantFile_file-a", "chatAssistantFile_file-b",
                                            "chatAssistant_asst_1"};
    EXPECT_EQ(names, expected);
    // Kept in the file with the rows' deletion, for cloud sync to send even
    // after a crash.
    std::vector<std::string> kept;
    // Reads the pending deletions from the database itself, separately from the calls recorded
    // above, and expects the same three names.
    for (const auto& item : CloudPendingDeletes::ready(*db)) kept.push_back(item.recordName);
    std::ranges::sort(kept);
    EXPECT_EQ(kept, expected);
}

// A 404 counts as a successful delete, because the assistant is already gone from the service and
// the local copy can follow. With a 500 the row, the list entry and the cloud records stay as they
// were.
TEST_F(AssistantLibraryTest, TheServicesAnswerDecidesWhetherADeleteGoesOn) {
    struct Case {
        const char* name;
        Reply reply;
        bool deleted;
    };
    const Case cases[] = {
        {"deleted", Reply::json(deletedReply("asst_1", "assistant.deleted")), true},
        {"the service no longer knows it", serviceError(404), true},
        {"the service fails", serviceError(500, "Server error"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stored =
            libraryAssistant("asst_1", ChatAPI::assistant, {assistantFile("file-a", "asst_1")});
        // Stored anew in each round, since the cases that succeed remove the row and the list
        // entry.
        storeListed(stored);
        cloudRecords.deletions.clear();
        server.route("DELETE", "/v1/assistants/asst_1", c.reply);

        const auto error =
            run([&](auto done) { return model->library()->deleteAssistant(stored, done); });

        EXPECT_EQ(error == nullptr, c.deleted);
        EXPECT_EQ(rows("chatAssistant", "id = 'asst_1'"), c.deleted ? 0 : 1);
        EXPECT_EQ(std::ranges::count(listedIds(), "asst_1"), c.deleted ? 0 : 1);
        EXPECT_EQ(cloudRecords.deletions.empty(), !c.deleted);
        EXPECT_FALSE(model->library()->isAssistantLoading().value());
    }
}

TEST_F(AssistantLibraryTest, ADeleteFindsItsEntryAgainAfterTheServiceAnswered) {
    const auto stored =
        libraryAssistant("asst_1", ChatAPI::assistant, {assistantFile("file-a", "asst_1")});
    storeListed(stored);
    // The gate holds back the reply to a request until letGo is called with that request's key,
    // here its path. That gives the test a window in which the delete is waiting for the service.
    test::RequestGate gate(
        wake(), [](const Request& r) { return r.path; },
        [](const Request&) { return Reply::json(deletedReply("asst_1", "assistant.deleted")); });
    server.route("DELETE", "/v1/assistants/asst_1", gate.handler());
    std::optional<std::exception_ptr> outcome;
    auto task =
        model->library()->deleteAssistant(stored, [&](std::exception_ptr e) { outcome = e; });
    // Waiting for the arrival makes sure the delete is under way before the stored assistant
    // changes beneath it.
    ASSERT_TRUE(runUntil([&] { return gate.arrived() == 1; }));

    // Meanwhile sync brings a file from another machine and the list is read again.
    const auto synced =
        libraryAssistant("asst_1", ChatAPI::assistant,
                         {assistantFile("file-a", "asst_1"), assistantFile("file-c", "asst_1")});
    ASSERT_TRUE(succeeded(store.saveAssistantWithFiles(synced)));
    notifications.post(AppDatabase::databaseChanges);
    gate.letGo("/v1/assistants/asst_1");
    ASSERT_TRUE(runUntil([&] { return outcome.has_value(); }));

    EXPECT_EQ(*outcome, nullptr);
    EXPECT_EQ(listedIds(), (std::vector<std::string>{"1"}));
    const auto names = cloudRecords.deletedRecordNames();
    // The delete was started with an assistant that knew only file-a. A deletion for file-c can
    // only come from looking the entry up again after the reply, not from the argument or a copy
    // taken at the start.
    EXPECT_EQ(std::ranges::count(names, "chatAssistantFile_file-c"), 1);
}

TEST_F(AssistantLibraryTest, DetachingAFileDeletesItsRowAndRecordOnlyWhenTheServiceLetsGo) {
    struct Case {
        const char* name;
        std::string assistantId;  // of the file
        std::optional<Reply> reply;
        bool rowGone;
        bool failed;
    };
    // A 404 again counts as done, so the row and record go. A 400 keeps both and reports the
    // error. A file with an empty assistantId ends without an error or a request, and the row
    // stored under the same id stays.
    const Case cases[] = {
        {"detached", "asst_1", Reply::json(deletedReply("file-1", "assistant.file.deleted")), true,
         false},
        {"the service no longer has it", "asst_1", serviceError(404, "No such file"), true, false},
        {"the service refuses", "asst_1", serviceError(400, "Cannot detach"), false, true},
        {"never stored with the assistant", "", std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stored =
            libraryAssistant("asst_1", ChatAPI::assistant, {assistantFile("file-1", "asst_1")});
        storeListed(stored);
        cloudRecords.deletions.clear();
        const auto requestsBefore = server.requests().size();
        if (c.reply) server.route("DELETE", "/v1/assistants/asst_1/files/file-1", *c.reply);
        // A separate object from the one stored, so its assistantId can differ from the row's, as
        // the last case needs.
        const auto file = assistantFile("file-1", c.assistantId);

        const auto error = run(
            [&](auto done) { return model->library()->deleteAssistantFile(file, stored, done); });

        EXPECT_EQ(error != nullptr, c.failed);
        EXPECT_EQ(rows("chatAssistantFile", "id = 'file-1'"), c.rowGone ? 0 : 1);
        EXPECT_EQ(cloudRecords.deletedRecordNames(),
                  c.rowGone ? std::vector<std::string>{"chatAssistantFile_file-1"}
                            : std::vector<std::string>{});
        // Counts from the mark taken in this round: one request where a reply was set up, none for
        // the file without an assistant.
        EXPECT_EQ(server.requests().size() - requestsBefore, c.reply ? 1u : 0u);
    }
    EXPECT_EQ(flags, (std::vector<bool>{false})) << "detaching leaves the flag alone";
}

TEST_F(AssistantLibraryTest, OverlappingOperationsKeepTheFlagUpUntilTheLastEnds) {
    storeListed(libraryAssistant("asst_1", ChatAPI::assistant));
    storeListed(libraryAssistant("asst_2", ChatAPI::assistant));
    // Both operations share one gate, so the method is part of the key and each can be released on
    // its own.
    test::RequestGate gate(
        wake(), [](const Request& r) { return r.method + " " + r.path; },
        [](const Request& r) {
            return r.method == "DELETE" ? Reply::json(deletedReply("asst_2", "assistant.deleted"))
                                        : Reply::json(assistantReply("asst_1"));
        });
    server.route("POST", "/v1/assistants/asst_1", gate.handler());
    server.route("DELETE", "/v1/assistants/asst_2", gate.handler());
    std::optional<std::exception_ptr> updated, deleted;
    auto update = model->library()->updateAssistant(libraryAssistant("asst_1", ChatAPI::assistant),
                                                    [&](std::exception_ptr e) { updated = e; });
    auto remove = model->library()->deleteAssistant(libraryAssistant("asst_2", ChatAPI::assistant),
                                                    [&](std::exception_ptr e) { deleted = e; });
    // Both requests are held at this point, so the two operations truly overlap before the first
    // is released.
    ASSERT_TRUE(runUntil([&] { return gate.arrived() == 2; }));

    gate.letGo("POST /v1/assistants/asst_1");
    ASSERT_TRUE(runUntil([&] { return updated.has_value(); }));
    EXPECT_TRUE(model->library()->isAssistantLoading().value()) << "the delete still runs";
    gate.letGo("DELETE /v1/assistants/asst_2");
    ASSERT_TRUE(runUntil([&] { return deleted.has_value(); }));

    EXPECT_FALSE(model->library()->isAssistantLoading().value());
    // One rise and one fall for two operations: the second start adds no further true, and the end
    // of the update adds no false while the delete is still running.
    EXPECT_EQ(flags, (std::vector<bool>{false, true, false}));
}

}  // namespace
}  // namespace morlane

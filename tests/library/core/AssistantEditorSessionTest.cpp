/*
 * Takes the assistant editor's session through create, update, file removal and delete against a
 * real engine library, a database and a loopback HTTP service. A test fills a form with formOf,
 * hands it to save and turns engine work with runUntil until a callback or the saving flag shows
 * the flow has ended. Outcomes are read from the requests the service received, the database rows
 * and the assistant list the library publishes. An update needs its assistant stored and listed
 * first, then selected in the session, then saved, since a save fails once the assistant has left
 * the list.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/AssistantNoLongerExistsError.h"
#include "engine/ChatAssistantLibrary.h"
#include "library/core/AssistantEditorSession.h"
#include "library/core/AssistantToolSwitches.h"
#include "library/core/ChatPromoptError.h"
#include "tests/engine/FileTransferFixture.h"

namespace morlane {
namespace {

using test::LoopbackServer;
using Reply = LoopbackServer::Reply;

// The name "n" and instructions "i" differ from what the forms send, so finding a form's name in
// the database shows it was stored from the form and not from this reply.
std::string assistantReply(const std::string& id) {
    return R"({"id":")" + id +
           R"(","object":"assistant","created_at":1,"model":"gpt-3.5-turbo-1106","name":"n","instructions":"i","description":null,"tools":[],"file_ids":[],"metadata":{}})";
}

MorlaneIcon icon(const std::string& id) {
    MorlaneIcon i;
    i.id = id;
    i.url = "https://cdn.example/" + id + ".png";
    return i;
}

// The owner ends up as the file's assistantId, which ties a stored file to one assistant and is
// what a remembered removal carries.
std::shared_ptr<ChatAssistantFile> storedFile(const std::string& id, const std::string& owner) {
    return std::make_shared<ChatAssistantFile>(
        ChatAssistantFile::make(id, owner, ChatFileType::file, "file:///tmp/" + id + ".pdf",
                                std::nullopt, ChatFileMode::remove, std::nullopt, false));
}

// The id is also part of the update and detach paths that the tests route, so changing it here
// means changing those paths too.
ChatAssistant apiAssistant(ChatAssistant::FileList files = {}) {
    ChatAssistant a;
    a.id = "asst_1";
    a.model = "gpt-3.5-turbo-1106";
    a.name = "Reader";
    a.instructions = "Read the files";
    a.api = ChatAPI::assistant;
    a.tools = {AssistantTool::retrieval()};
    a.files = std::move(files);
    return a;
}

// The api field keeps its default, which formOf turns into the chat segment. The delete test
// matches rows by the "chat-" prefix of this id.
ChatAssistant chatAssistant() {
    ChatAssistant a;
    a.id = "chat-1";
    a.model = "gpt-4";
    a.name = "Poet";
    a.instructions = "Rhyme";
    return a;
}

// The editor's flows against the real engine, a database file and the
// loopback AI service.
class AssistantEditorSessionTest : public test::FileTransferFixture {
protected:
    AssistantEditorSessionTest() {
        // The table therefore holds a row besides those a test adds, which is why the checks match
        // rows by name or id instead of counting the table.
        EXPECT_TRUE(succeeded(store.saveDefaultAssistant()));
        startWatched();
        session = std::make_unique<AssistantEditorSession>(
            *model->library(), scheduler,
            AssistantEditorSession::Callbacks{
                .done = [this] { ++done; },
                .failed = [this](std::exception_ptr e) { failures.push_back(e); }});
    }

    // Saves first and then lists what the store reads back, so the library's entries match the
    // database. If the save fails, the ASSERT leaves only this helper: the list stays as it was
    // and the calling test carries on.
    void storeListed(const ChatAssistant& assistant) {
        ASSERT_TRUE(succeeded(store.saveAssistantWithFiles(assistant)));
        model->library()->setAssistants(store.fetchAllAssistants());
    }

    // The form as the editor fills it for an assistant.
    AssistantFormInput formOf(const ChatAssistant& a) {
        // The icon a fresh file holds: an assistant's icon must be stored.
        return {.icon = icon(std::string(defaultTabIconId)),
                .name = a.name,
                .instructions = a.instructions,
                .segment = a.api == ChatAPI::assistant ? AssistantSegment::assistantApi
                                                       : AssistantSegment::chat,
                .tools = AssistantToolSwitches::of(a.tools).tools(),
                .chips = assistantFileChips(a.files)};
    }

    // Waits for the saving flag alone. The flag says nothing about how the flow ended, so tests
    // also check done or failures.
    [[nodiscard]] bool settled() {
        return runUntil([&] { return !session->isSaving().value(); });
    }
    // The default condition 1 holds for every row and counts the whole table. The condition is
    // pasted into the SQL as it is, so text values need their own single quotes.
    std::int64_t rows(const std::string& table, const std::string& where = "1") {
        return count("SELECT COUNT(*) FROM \"" + table + "\" WHERE " + where);
    }
    // Counts exact matches of method and path; each comparison adds 0 or 1.
    std::size_t requests(const std::string& method, const std::string& path) {
        std::size_t n = 0;
        for (const auto& r : server.requests()) n += r.method == method && r.path == path;
        return n;
    }
    // Uses at(), so asking for a failure that was never reported throws instead of reading past
    // the end.
    std::string failureText(std::size_t i) { return localizedDescription(failures.at(i)); }

    int done = 0;
    std::vector<std::exception_ptr> failures;
    // Declared last so that it is destroyed first: its callbacks write to done and failures, and
    // it refers to the model's library in the base fixture, which outlives it.
    std::unique_ptr<AssistantEditorSession> session;
};

TEST_F(AssistantEditorSessionTest, ASecondPressWhileSavingMakesNoSecondAssistant) {
    server.route("POST", "/v1/assistants", Reply::json(assistantReply("asst_new")));
    auto form = formOf(apiAssistant());
    form.name = "Fresh";

    // No engine work runs between the two calls, so the first save must raise the flag before it
    // returns for the second to be refused.
    EXPECT_TRUE(session->save(form));
    EXPECT_FALSE(session->save(form)) << "the button stays down until the flow ends";
    ASSERT_TRUE(runUntil([&] { return done == 1; }));
    EXPECT_FALSE(session->isSaving().value());

    EXPECT_EQ(requests("POST", "/v1/assistants"), 1u);
    // The name comes from the form and the id from the service's reply, so the two counts together
    // show one row that combines both.
    EXPECT_EQ(rows("chatAssistant", "name = 'Fresh'"), 1);
    EXPECT_EQ(rows("chatAssistant", "id = 'asst_new'"), 1);
    EXPECT_TRUE(failures.empty());
}

// An assistant deleted elsewhere while it was being edited: the save fails,
// sends nothing more and stores nothing, whatever its kind.
TEST_F(AssistantEditorSessionTest, AnUpdateOfAVanishedAssistantFailsAndStoresNothing) {
    for (const auto& edited : {chatAssistant(), apiAssistant()}) {
        SCOPED_TRACE(edited.name);
        storeListed(edited);
        session->setSelectAssistant(edited);
        auto form = formOf(edited);
        form.name = "Renamed";
        model->library()->setAssistants({});  // gone from the list, as a sync deletion leaves it
        // Taken after the setup, so the later comparison covers only what the save itself sends.
        const auto before = server.requests().size();
        // Without this the failure of the first round would end the second round's wait at once
        // and be read as its result.
        failures.clear();

        ASSERT_TRUE(session->save(form));
        ASSERT_TRUE(settled());
        ASSERT_TRUE(runUntil([&] { return !failures.empty(); }));

        // done is not reset between the rounds, so 0 covers both kinds of assistant.
        EXPECT_EQ(done, 0) << "the sheet stays open";
        EXPECT_EQ(failureText(0), AssistantNoLongerExistsError().message());
        EXPECT_EQ(server.requests().size(), before);
        EXPECT_EQ(rows("chatAssistant", "name = 'Renamed'"), 0);
        // A failed save must not put the edited assistant back into the list either.
        EXPECT_TRUE(model->library()->assistants().value().empty());
    }
}

TEST_F(AssistantEditorSessionTest, AFailedServiceUpdateKeepsTheOldAssistantEverywhere) {
    const auto edited = apiAssistant();
    storeListed(edited);
    session->setSelectAssistant(edited);
    auto form = formOf(edited);
    form.name = "Renamed";
    server.route("POST", "/v1/assistants/asst_1",
                 Reply::json(R"({"error":{"message":"Bad tools","type":"x"}})", 400));

    ASSERT_TRUE(session->save(form));
    ASSERT_TRUE(runUntil([&] { return !failures.empty(); }));
    // The text inside the service's error body reaches the callback unchanged.
    EXPECT_EQ(failureText(0), "Bad tools");
    // The row and the listed entry are checked separately, as a save that changed either one
    // before the service answered would leave them out of step.
    EXPECT_EQ(rows("chatAssistant", "name = 'Reader'"), 1);
    EXPECT_EQ(model->library()->assistants().value().back().name, "Reader");
    EXPECT_FALSE(session->isSaving().value()) << "the button comes back for another try";
}

TEST_F(AssistantEditorSessionTest, AnUpdateReplacesTheListedEntryAndTheRow) {
    for (const auto& edited : {chatAssistant(), apiAssistant()}) {
        SCOPED_TRACE(edited.name);
        storeListed(edited);
        session->setSelectAssistant(edited);
        auto form = formOf(edited);
        form.name = edited.name + " v2";
        server.route("POST", "/v1/assistants/asst_1", Reply::json(assistantReply("asst_1")));
        // done keeps counting across the rounds, so each waits for one more than it started with.
        const int before = done;

        ASSERT_TRUE(session->save(form));
        ASSERT_TRUE(runUntil([&] { return done == before + 1; }));

        EXPECT_EQ(rows("chatAssistant", "name = '" + edited.name + " v2'"), 1);
        const auto& listed = model->library()->assistants().value();
        // Two entries would mean the update was appended beside the old one, and none that it was
        // dropped.
        EXPECT_EQ(std::ranges::count_if(listed, [&](const auto& a) { return a.id == edited.id; }),
                  1);
        EXPECT_TRUE(failures.empty());
    }
}

// A removed chip is only remembered: Cancel leaves the file attached and
// stored; Update detaches it once.
TEST_F(AssistantEditorSessionTest, ARemovedChipIsDetachedOnlyByASuccessfulUpdate) {
    // Two files, so that removing one can be shown to leave the other attached and stored.
    const auto edited =
        apiAssistant({storedFile("file-1", "asst_1"), storedFile("file-2", "asst_1")});
    storeListed(edited);
    const std::string detach = "/v1/assistants/asst_1/files/file-1";
    server.route(
        "DELETE", detach,
        Reply::json(R"({"id":"file-1","object":"assistant.file.deleted","deleted":true})"));
    server.route("POST", "/v1/assistants/asst_1", Reply::json(assistantReply("asst_1")));

    // Removed, then the sheet is cancelled (the session goes).
    session->setSelectAssistant(edited);
    auto form = formOf(edited);
    session->chipRemoved(form.chips[0]);
    session.reset();
    // Gives any work left behind by the destroyed session a chance to run, so the zero below is
    // not merely a request that had yet to be sent.
    scheduler.manual.runPending();
    EXPECT_EQ(requests("DELETE", detach), 0u);
    EXPECT_EQ(rows("chatAssistantFile", "id = 'file-1'"), 1);

    // Removed, then updated.
    session = std::make_unique<AssistantEditorSession>(
        *model->library(), scheduler,
        AssistantEditorSession::Callbacks{.done = [this] { ++done; }});
    // Selects the entry as the library lists it, not the local copy, so the removal is matched
    // against files read back from the store.
    session->setSelectAssistant(model->library()->assistants().value().back());
    form = formOf(model->library()->assistants().value().back());
    // Held before the erase, because afterwards chips[0] is the chip of file-2.
    const auto removed = form.chips[0];
    // The form and the session are told separately: the form loses the chip, while chipRemoved
    // remembers what to detach.
    form.chips.erase(form.chips.begin());
    session->chipRemoved(removed);
    ASSERT_TRUE(session->save(form));
    // The detach is answered once the service has taken the update.
    ASSERT_TRUE(runUntil([&] { return done == 1 && requests("DELETE", detach) == 1; }));
    // One more run after the first DELETE, so that a repeated detach would show in the count
    // below.
    scheduler.manual.runPending();

    EXPECT_EQ(rows("chatAssistantFile", "id = 'file-1'"), 0);
    EXPECT_EQ(requests("DELETE", detach), 1u);
    EXPECT_EQ(rows("chatAssistantFile", "id = 'file-2'"), 1);
    EXPECT_TRUE(session->pendingRemovals().empty());
}

TEST_F(AssistantEditorSessionTest, RemovalsAreRememberedOnlyForStoredFilesOfTheEditedAssistant) {
    const auto edited = apiAssistant({storedFile("file-1", "asst_1")});
    auto chips = assistantFileChips(edited.files);
    // Its id is not among the edited assistant's files, as with a file picked in this sheet and
    // not yet saved.
    const auto fresh = std::make_shared<ChatMessageFile>(
        ChatMessageFile::make("file-new", "", ChatFileType::file, "file:///tmp/n.pdf", std::nullopt,
                              ChatFileMode::remove));

    session->chipRemoved(chips[0]);
    EXPECT_TRUE(session->pendingRemovals().empty()) << "create mode forgets removals";

    session->setSelectAssistant(edited);
    session->chipRemoved(fresh);
    EXPECT_TRUE(session->pendingRemovals().empty()) << "a chip of this sheet only leaves the bar";
    session->chipRemoved(chips[0]);
    ASSERT_EQ(session->pendingRemovals().size(), 1u);
    // The entry has an assistantId, which belongs to the stored file; the chip passed in carries
    // its owner as messageId.
    EXPECT_EQ(session->pendingRemovals()[0]->assistantId, "asst_1");

    session->setSelectAssistant(chatAssistant());
    EXPECT_TRUE(session->pendingRemovals().empty()) << "switching assistants drops them";
}

TEST_F(AssistantEditorSessionTest, DeletingTheEditedAssistantReturnsToCreateMode) {
    const auto a = chatAssistant();
    auto b = chatAssistant();
    b.id = "chat-2";
    storeListed(a);
    storeListed(b);

    session->setSelectAssistant(a);
    session->deleteAssistant(b);
    EXPECT_EQ(session->selectAssistant().value()->id, "chat-1") << "another one leaves the form";
    session->deleteAssistant(a);
    // Checked without running any engine work: the selection clears within the call, while the
    // rows go later and need the wait below.
    EXPECT_FALSE(session->selectAssistant().value());
    // The pattern covers chat-1 and chat-2, so the wait ends only when both deletions have reached
    // the database.
    ASSERT_TRUE(runUntil([&] { return rows("chatAssistant", "id LIKE 'chat-%'") == 0; }));
    EXPECT_TRUE(failures.empty());
}

TEST_F(AssistantEditorSessionTest, AFormRefusalIsReportedAndFreesTheButton) {
    auto form = formOf(chatAssistant());
    form.icon.reset();
    // The result is true although the form is refused: it says the press was taken, not that the
    // form was valid. The refusal arrives through the failed callback before save returns, hence
    // no wait here.
    ASSERT_TRUE(session->save(form));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failureText(0), "Please select an icon");
    EXPECT_FALSE(session->isSaving().value());
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace morlane

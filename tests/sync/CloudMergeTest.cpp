// What a fetch does to the local store: the merge and the uploads after it,
// on a real database file and the in-memory server.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store/CloudPendingDeletes.h"
#include "store/Databasable.h"
#include "tests/support/CapturedConsole.h"
#include "tests/sync/MemorySyncFixture.h"

namespace morlane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

CloudWrite promptRecord(const std::string& id, std::optional<std::string> tabIconId) {
    ChatPrompt prompt;
    prompt.id = id;
    prompt.name = "Prompt " + id;
    prompt.prompt = "Speak like a pirate";
    prompt.iconURL = "https://icons.example/p.png";
    prompt.created = dateFromMilliseconds(1690000000500);
    prompt.tabIconId = std::move(tabIconId);
    const auto item = prompt.cloudItem();
    return {"chatPrompt", item.recordName, item.fields, false};
}

class CloudMergeTest : public MemorySyncFixture {
protected:
    void fetch() {
        device.sync->fetchZoneChanges();
        ASSERT_TRUE(device.settle());
    }
    ChatAssistant stored(const std::string& id) {
        auto rows = Databasable<ChatAssistant>::fetchRecords(*device.db, "id", id);
        EXPECT_EQ(rows.size(), 1u) << id;
        return rows.empty() ? ChatAssistant{} : rows.front();
    }
};

TEST_F(CloudMergeTest, AnAssistantAndItsFileArriveTogetherAndAreAnnouncedOnce) {
    startDevice();
    const int before = device.databaseChanges();
    // The file comes first in the zone; the assistant is merged before it.
    elsewhere({fileRecord("F", "A"), assistantRecord("A", "Tutor")});
    fetch();
    EXPECT_THAT(device.assistantIds(), ElementsAre("A"));
    EXPECT_THAT(device.fileIds(), ElementsAre("F"));
    EXPECT_THAT(device.notInCloud(), IsEmpty());
    EXPECT_EQ(device.databaseChanges() - before, 1);
}

TEST_F(CloudMergeTest, APromptBecomesAnAssistantThatReplacesItInTheCloud) {
    startDevice();
    elsewhere({promptRecord("P", std::nullopt)});
    fetch();
    const auto assistant = stored("P");
    EXPECT_EQ(assistant.name, "Prompt P");
    EXPECT_EQ(assistant.model, "gpt-3.5-turbo");
    EXPECT_EQ(assistant.api, ChatAPI::chat);
    EXPECT_EQ(assistant.instructions, "Speak like a pirate");
    EXPECT_EQ(assistant.createdAt, 1690000000);
    EXPECT_EQ(assistant.tabIconId, defaultTabIconId);
    EXPECT_TRUE(assistant.isInCloud);
    ASSERT_TRUE(onServer("chatAssistant_P"));
    EXPECT_FALSE(onServer("chatAssistant_P")->deleted);
    EXPECT_TRUE(onServer("chatPrompt_P")->deleted);

    elsewhere({promptRecord("Q", "icon-q")});
    fetch();
    EXPECT_EQ(stored("Q").tabIconId, "icon-q");
}

TEST_F(CloudMergeTest, APromptLeavesTheCloudOnlyOnceItsAssistantIsThere) {
    startDevice();
    {
        std::lock_guard lock(calls->mutex);
        calls->failBatches = {true};
    }
    capturedConsole([&] {
        // Its push brings the fetch.
        elsewhere({promptRecord("P", std::nullopt)});
        ASSERT_TRUE(device.settle());
    });
    // The assistant is stored here, but did not reach the cloud: the
    // prompt stays there, for this or another machine to convert.
    EXPECT_THAT(device.assistantIds(), ElementsAre("P"));
    EXPECT_THAT(device.notInCloud(), ElementsAre("chatAssistant:P"));
    EXPECT_FALSE(onServer("chatAssistant_P"));
    EXPECT_FALSE(onServer("chatPrompt_P")->deleted);
    EXPECT_THAT(CloudPendingDeletes::ready(*device.db), IsEmpty());

    // Even across a restart, the deletion waits for the upload and follows it.
    device.restart();
    ASSERT_TRUE(device.settle());
    EXPECT_FALSE(onServer("chatAssistant_P")->deleted);
    EXPECT_TRUE(onServer("chatPrompt_P")->deleted);
    EXPECT_THAT(device.notInCloud(), IsEmpty());
}

TEST_F(CloudMergeTest, APromptNeverReplacesTheAssistantMadeFromIt) {
    // A prompt record can outlive its conversion (its deletion had not
    // reached the server); the assistant of its id is the newer form.
    const struct {
        const char* name;
        std::vector<CloudWrite> before;
        std::vector<CloudWrite> fetched;
    } cases[] = {
        {"both in the first fetch",
         {},
         {promptRecord("P", std::nullopt), assistantRecord("P", "Edited")}},
        {"the prompt after the assistant",
         {assistantRecord("P", "Edited")},
         {promptRecord("P", std::nullopt)}},
        {"the prompt after the assistant's deletion",
         {},
         {promptRecord("P", std::nullopt), tombstone(Table::chatAssistant, "P")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto server = std::make_shared<MemoryCloudServer>();
        server->addUser("alice", "alice-secret");
        MemoryCloud other(server, "alice", "alice-secret");
        ASSERT_EQ(other.createZone("pri-app"), std::nullopt);
        SyncDevice d(memoryClouds(server));
        d.configure(aliceSettings(), "alice-secret");
        if (!c.before.empty()) other.modify("pri-app", c.before);
        d.start();
        ASSERT_TRUE(d.settle());
        other.modify("pri-app", c.fetched);
        d.sync->fetchZoneChanges();
        ASSERT_TRUE(d.settle());

        const bool deleted = c.fetched.back().deleted;
        EXPECT_EQ(d.assistantName("P"), deleted ? std::nullopt : std::optional("Edited"));
        EXPECT_THAT(d.notInCloud(), IsEmpty());
        const auto onServer = server->record("alice", "pri-app", "chatAssistant_P");
        ASSERT_TRUE(onServer);
        EXPECT_EQ(onServer->deleted, deleted);
        if (!deleted) {
            EXPECT_EQ(std::get<std::string>(onServer->record.fields.at("name")), "Edited");
        }
        EXPECT_TRUE(server->record("alice", "pri-app", "chatPrompt_P")->deleted);
    }
}

TEST_F(CloudMergeTest, ADeletedPromptOrIconChangesNothingButIsAnnounced) {
    startDevice();
    device.saveAssistant("A", "Kept");
    ASSERT_TRUE(device.settle());
    const int before = device.databaseChanges();
    elsewhere({tombstone(Table::chatPrompt, "A"), tombstone(Table::morlaneIcon, "I")});
    fetch();
    EXPECT_THAT(device.assistantIds(), ElementsAre("A"));
    EXPECT_EQ(device.databaseChanges() - before, 1);
}

TEST_F(CloudMergeTest, AFetchThatBringsNothingAnnouncesNothingButStillUploads) {
    startDevice();
    ChatAssistant local;
    local.id = "L";
    local.name = "Local";
    Databasable<ChatAssistant>::save(*device.db, local);
    const int before = device.databaseChanges();
    fetch();
    EXPECT_EQ(device.databaseChanges(), before);
    EXPECT_TRUE(onServer("chatAssistant_L"));
    EXPECT_THAT(device.notInCloud(), IsEmpty());
}

TEST_F(CloudMergeTest, AnAssistantDeletedElsewhereLeavesItsConversationsWithTheDefault) {
    startDevice();
    device.saveAssistant("A", "Tutor", {"F1", "F2"});
    ASSERT_TRUE(device.settle());
    device.addConversation("C", "A");
    ASSERT_THAT(device.assistantIds(), ElementsAre("A"));  // "1" is not stored yet

    elsewhere({tombstone(Table::chatAssistant, "A")});
    fetch();
    EXPECT_THAT(device.assistantIds(), ElementsAre("1"));
    EXPECT_THAT(device.fileIds(), IsEmpty());
    EXPECT_EQ(device.conversationAssistant("C"), "1");
    EXPECT_EQ(stored("1").name, "Assistant");
    // Nothing dangles.
    device.db->dbWriter().read(
        [](Connection& c) { EXPECT_FALSE(c.prepare("PRAGMA foreign_key_check").step()); });
}

TEST_F(CloudMergeTest, TheDefaultAssistantIsNeverDeleted) {
    startDevice();
    device.saveAssistant("1", "Assistant");
    ASSERT_TRUE(device.settle());
    device.addConversation("C", "1");
    elsewhere({tombstone(Table::chatAssistant, "1")});
    fetch();
    EXPECT_THAT(device.assistantIds(), ElementsAre("1"));
    EXPECT_EQ(device.conversationAssistant("C"), "1");
}

TEST_F(CloudMergeTest, AFileWhoseAssistantIsNowhereIsLeftOutAndNamed) {
    startDevice();
    // The server's push of the change can start a fetch of its own before
    // the one asked for here: the line is read from the write on.
    const auto out = capturedConsole([&] {
        elsewhere({fileRecord("F", "nobody"), fileRecord("G", "A"), assistantRecord("A", "A")});
        fetch();
    });
    EXPECT_THAT(out, HasSubstr("chatAssistantFile_F: its assistant nobody is not stored"));
    EXPECT_THAT(device.fileIds(), ElementsAre("G"));
}

TEST_F(CloudMergeTest, ARowAwaitingUploadIsNeitherReplacedNorDeletedByTheCloud) {
    startDevice();
    device.saveAssistant("A", "Shared");
    device.saveAssistant("B", "Shared too");
    ASSERT_TRUE(device.settle());
    // Edited here while the server was away: the rows wait for their upload.
    server->setReachable(false);
    ASSERT_TRUE(device.settle());
    device.saveAssistant("A", "Edited here");
    device.saveAssistant("B", "Edited here too");
    ASSERT_THAT(device.notInCloud(), ElementsAre("chatAssistant:A", "chatAssistant:B"));
    // Meanwhile another machine edits one and deletes the other.
    server->setReachable(true);
    elsewhere({assistantRecord("A", "Edited elsewhere"), tombstone(Table::chatAssistant, "B")});

    device.scheduler.advance(1);
    ASSERT_TRUE(device.settle());
    // The edits made here went up after the fetch: they reached the server
    // last, so they win there too.
    EXPECT_EQ(device.assistantName("A"), "Edited here");
    EXPECT_EQ(device.assistantName("B"), "Edited here too");
    EXPECT_EQ(std::get<std::string>(onServer("chatAssistant_A")->record.fields.at("name")),
              "Edited here");
    EXPECT_FALSE(onServer("chatAssistant_B")->deleted);
    EXPECT_THAT(device.notInCloud(), IsEmpty());
}

TEST_F(CloudMergeTest, AZoneMadeAgainOrRenewedSendsBackWhatItNoLongerHolds) {
    const struct {
        const char* name;
        std::function<void(MemoryCloudServer&)> reset;
    } cases[] = {
        {"zone deleted", [](MemoryCloudServer& s) { s.dropZone("alice", "pri-app"); }},
        {"epoch renewed",
         [](MemoryCloudServer& s) {
             // As when the zone was made again from another machine: the
             // records are gone and the epoch is new.
             s.dropZone("alice", "pri-app");
             MemoryCloud other(std::shared_ptr<MemoryCloudServer>(&s, [](auto*) {}), "alice",
                               "alice-secret");
             other.createZone("pri-app");
         }},
    };
    startDevice();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device.saveAssistant("A", "Mine", {"F"});
        elsewhere({assistantRecord("B", "Theirs")});
        device.sync->fetchZoneChanges();
        ASSERT_TRUE(device.settle());
        ASSERT_THAT(device.notInCloud(), IsEmpty());

        c.reset(*server);
        device.sync->fetchZoneChanges();
        ASSERT_TRUE(device.settle());
        EXPECT_TRUE(device.defaults.get(CloudDefaultsKeys::isPriZoneCreated()));
        EXPECT_THAT(device.notInCloud(), IsEmpty());
        for (const char* name : {"chatAssistant_A", "chatAssistantFile_F", "chatAssistant_B"}) {
            ASSERT_TRUE(onServer(name)) << name;
            EXPECT_FALSE(onServer(name)->deleted) << name;
        }
        EXPECT_TRUE(device.events->completes().back().fromStart);
    }
}

}  // namespace
}  // namespace morlane::test

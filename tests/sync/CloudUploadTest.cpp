// Saving and deleting records in batches, and fetch chains one at a time.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "store/CloudPendingDeletes.h"
#include "store/Databasable.h"
#include "tests/support/CapturedConsole.h"
#include "tests/sync/MemorySyncFixture.h"

namespace morlane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Ids are the prefix and a running number from 0, so an item's place in the list can be read from
// its record name. Nothing is saved in the database.
std::vector<CloudItem> items(int count, const std::string& prefix = "A") {
    std::vector<CloudItem> list;
    for (int i = 0; i < count; ++i) {
        ChatAssistant a;
        a.id = prefix + std::to_string(i);
        a.name = a.id;
        list.push_back(a.cloudItem());
    }
    return list;
}

// Completions as they came, each with its own batch.
struct Completions {
    // Guards results against completions arriving on another thread. The callback keeps a pointer
    // to this object, so it must outlive every upload it was given to.
    std::mutex mutex;
    std::vector<CloudBatchResult> results;
    CloudService::BatchCompletion callback() {
        return [this](const CloudBatchResult& result) {
            std::lock_guard lock(mutex);
            results.push_back(result);
        };
    }
};

class CloudUploadTest : public MemorySyncFixture {};

// 450 items make batches of 200, 200 and 50, with one completion for each batch rather than one
// for the whole call.
TEST_F(CloudUploadTest, ItemsGoUpInBatchesOf200EachReportedOnItsOwn) {
    startDevice();
    Completions done;
    device.sync->updateItems(CloudService::Database::privateZone, items(450), done.callback());
    ASSERT_TRUE(device.settle());
    EXPECT_THAT(calls->batchSizes, ElementsAre(200, 200, 50));
    ASSERT_EQ(done.results.size(), 3u);
    std::size_t total = 0;
    for (const auto& result : done.results) {
        ASSERT_TRUE(succeeded(result));
        total += std::get<CloudBatch>(result).items.size();
    }
    EXPECT_EQ(total, 450u);
    // Two full batches cover A0 to A399, so the third has to begin with A400; this shows that the
    // order of the list is kept.
    EXPECT_EQ(std::get<CloudBatch>(done.results[2]).items.front().recordName, "chatAssistant_A400");
    EXPECT_EQ(server->recordCount("alice", "pri-app"), 450u);
}

TEST_F(CloudUploadTest, AnEmptyListOrNoAccountIsAnsweredAtOnceWithoutABatch) {
    Completions beforeStart;
    // The wrong password leaves the device without an account. The settings themselves are
    // complete, so it is the sign-in that fails.
    device.configure(aliceSettings(), "guess");
    device.start();
    ASSERT_TRUE(device.settle());
    device.sync->updateItems(CloudService::Database::privateZone, items(3), beforeStart.callback());
    // Checked without settling first: the refusal must have come before updateItems returned.
    ASSERT_EQ(beforeStart.results.size(), 1u);
    EXPECT_EQ(std::get<CloudFailure>(beforeStart.results[0]).kind, CloudFailure::Kind::unavailable);

    CloudServerSettings::savePassword(device.secrets, std::string("alice-secret"));
    device.sync->settingsChanged();
    ASSERT_TRUE(device.settle());
    calls->batchSizes.clear();
    Completions empty;
    device.sync->updateItems(CloudService::Database::privateZone, {}, empty.callback());
    device.sync->deleteItems(CloudService::Database::privateZone, {}, empty.callback());
    // Both empty calls have answered already, again before settling. The settle further down gives
    // a stray batch time to show up before the sizes are checked.
    ASSERT_EQ(empty.results.size(), 2u);
    EXPECT_TRUE(succeeded(empty.results[0]));
    EXPECT_THAT(std::get<CloudBatch>(empty.results[1]).items, IsEmpty());
    ASSERT_TRUE(device.settle());
    EXPECT_THAT(calls->batchSizes, IsEmpty());
}

TEST_F(CloudUploadTest, AFailedBatchLeavesOnlyItsOwnRowsUnmarkedUntilTheNextCompleteFetch) {
    startDevice();
    std::vector<ChatAssistant> local;
    // The helper gives record names, so the table prefix is cut off again: chatAssistant_L7
    // becomes the id L7.
    for (const auto& item : items(250, "L")) {
        ChatAssistant a;
        a.id = item.recordName.substr(std::string("chatAssistant_").size());
        a.name = a.id;
        local.push_back(a);
    }
    // Written straight to the store, past the sync, so the rows stay unmarked until a fetch
    // completes and uploads what is not yet in the cloud.
    Databasable<ChatAssistant>::saveAll(*device.db, local,
                                        SaveDatabaseConfiguration::uncheckedForeignKeys);
    calls->batches.clear();
    // Taken in order, one entry per batch: the first 200 rows fail and the remaining 50 go up.
    calls->failBatches = {true, false};
    const auto out = capturedConsole([&] {
        device.sync->fetchZoneChanges();
        ASSERT_TRUE(device.settle());
    });
    EXPECT_THAT(out, HasSubstr("上传ChatPrompts失败:disk full"));
    ASSERT_EQ(calls->batches.size(), 2u);
    ASSERT_EQ(calls->batches[0].size(), 200u);
    EXPECT_EQ(calls->batches[1].size(), 50u);
    std::vector<std::string> failed;
    for (const auto& write : calls->batches[0])
        failed.push_back("chatAssistant:" + write.recordName.substr(14));
    // Sorted as text, where L10 comes before L2, because the comparison below is by position and
    // the batch need not come in that order. The 14 characters cut above are the length of
    // chatAssistant_.
    std::sort(failed.begin(), failed.end());
    EXPECT_EQ(device.notInCloud(), failed);

    // The next complete fetch offers exactly those again.
    device.sync->fetchZoneChanges();
    ASSERT_TRUE(device.settle());
    // One batch more than before, and of 200 rows: the 50 that went up are not sent again, and the
    // server ends with 250 records.
    ASSERT_EQ(calls->batches.size(), 3u);
    EXPECT_EQ(calls->batches[2].size(), 200u);
    EXPECT_THAT(device.notInCloud(), IsEmpty());
    EXPECT_EQ(server->recordCount("alice", "pri-app"), 250u);
}

TEST_F(CloudUploadTest, OneFetchChainAtATimeAndPushesMeanwhileQueueOneMore) {
    startDevice();
    // Fetches made while starting are subtracted later, so only those of this test count.
    const int before = calls->fetchCount();
    {
        std::lock_guard lock(calls->mutex);
        calls->holdFetches = true;
    }
    device.sync->fetchZoneChanges();
    // The first fetch must really be under way before the changes come. Otherwise they could be
    // covered by it, and the test would not show what happens to requests that arrive during a
    // chain.
    ASSERT_TRUE(calls->waitUntilHeld());
    for (int i = 0; i < 5; ++i) elsewhere({assistantRecord("P" + std::to_string(i), "pushed")});
    device.sync->fetchZoneChanges();
    calls->release();
    ASSERT_TRUE(device.settle());
    // Five changes from elsewhere and one direct call arrive while the first fetch is held, yet
    // they add a single fetch: the held one plus one more makes 2. That one is enough to bring all
    // five records.
    EXPECT_EQ(calls->fetchCount() - before, 2);
    EXPECT_EQ(device.assistantIds().size(), 5u);
}

TEST_F(CloudUploadTest, ARecordTheServerRefusesStaysOutNamedAndTheOthersGoUp) {
    startDevice();
    device.saveAssistant("fine", "Fine");
    const auto out = capturedConsole([&] {
        // The length of 8 is given because a string built from the literal alone would end at the
        // zero byte. PostgreSQL text cannot hold that byte, so the server refuses this record
        // however often it is sent.
        device.saveAssistant("broken", std::string("Bad\0name", 8));
        ASSERT_TRUE(device.settle());
        // A further complete fetch offers the waiting row again; it must still be refused, and
        // stay marked as not in the cloud.
        device.sync->fetchZoneChanges();
        ASSERT_TRUE(device.settle());
    });
    EXPECT_THAT(out, HasSubstr("chatAssistant_broken"));
    EXPECT_TRUE(onServer("chatAssistant_fine"));
    EXPECT_FALSE(onServer("chatAssistant_broken"));
    EXPECT_THAT(device.notInCloud(), ElementsAre("chatAssistant:broken"));
    // Others saved after it are not held back.
    device.saveAssistant("later", "Later");
    ASSERT_TRUE(device.settle());
    EXPECT_TRUE(onServer("chatAssistant_later"));
}

TEST_F(CloudUploadTest, AnEditMadeWhileUnavailableGoesUpWhenTheServerIsBack) {
    startDevice();
    device.saveAssistant("A", "Before");
    ASSERT_TRUE(device.settle());
    // The editor edits the stored assistant, which says it is in the cloud.
    auto edited = Databasable<ChatAssistant>::fetchRecords(*device.db, "id", "A").at(0);
    ASSERT_TRUE(edited.isInCloud);
    edited.name = "Edited offline";

    server->setReachable(false);
    ASSERT_TRUE(device.settle());
    // Saving has to clear the flag that was read as true. If it stayed set, no later fetch would
    // offer the row and the edit would never leave this device.
    capturedConsole([&] { edited.saveWithFiles(*device.db, *device.sync); });
    EXPECT_THAT(device.notInCloud(), ElementsAre("chatAssistant:A"));

    server->setReachable(true);
    // The device tries the server again after a second, and the clock of this scheduler moves only
    // when told to.
    device.scheduler.advance(1);
    ASSERT_TRUE(device.settle());
    EXPECT_EQ(std::get<std::string>(onServer("chatAssistant_A")->record.fields.at("name")),
              "Edited offline");
    EXPECT_THAT(device.notInCloud(), IsEmpty());
}

TEST_F(CloudUploadTest, ADeletionMadeWhileUnavailableIsSentFirstAndNeverRevived) {
    startDevice();
    device.saveAssistant("gone", "Gone");
    ASSERT_TRUE(device.settle());
    ASSERT_TRUE(onServer("chatAssistant_gone"));

    server->setReachable(false);
    ASSERT_TRUE(device.settle());
    device.deleteAssistant("gone");
    ASSERT_TRUE(device.settle());
    // The deletion is kept in the database, not just in memory, so it can outlast the restart
    // below.
    EXPECT_THAT(CloudPendingDeletes::ready(*device.db), testing::SizeIs(1));

    // Back online with a stored token that no longer reads: the fetch
    // starts from the beginning and brings the record back, unless the
    // deletion goes first.
    device.db->dbWriter().write(
        [](Connection& c) { c.execute("UPDATE cloudToken SET tokenData = x'00'"); });
    device.restart();
    // The restarted program finds the server still away and retries a
    // second later. Settled first so that its check cannot straddle the
    // server's return: a check that failed just before it could set up its
    // retry after the clock had moved on, and the retry never ran.
    ASSERT_TRUE(device.settle());
    server->setReachable(true);
    device.scheduler.advance(1);
    ASSERT_TRUE(device.settle());
    EXPECT_THAT(device.assistantIds(), IsEmpty());
    ASSERT_TRUE(onServer("chatAssistant_gone"));
    // The server keeps a deleted record and marks it, so a revival would show as the same record
    // with the mark gone.
    EXPECT_TRUE(onServer("chatAssistant_gone")->deleted);
    // Once sent, the deletion leaves the waiting list; if it stayed, it would be sent again later.
    EXPECT_THAT(CloudPendingDeletes::ready(*device.db), IsEmpty());
}

}  // namespace
}  // namespace morlane::test

/*
 * Publishes cloud events into an AppDatabase and checks what reaches its SQLite file, its console
 * output and its change observer. Changes are held in memory per table until a FetchComplete
 * event; the store then writes them together with that fetch's token and uploads local rows whose
 * isInCloud is false. The observer is told only when the merge wrote records from the cloud. SetUp
 * opens the store, subscribes it and gives it the cloud service before a test publishes anything,
 * and the recording service keeps the uploads for the tests to inspect.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/NotificationCenter.h"
#include "store/AppDatabase.h"
#include "store/ChatAssistant.h"
#include "store/ChatAssistantFile.h"
#include "store/CloudAction.h"
#include "store/CloudTokenItem.h"
#include "store/Databasable.h"
#include "tests/store/StoreDoubles.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/CapturedConsole.h"
#include "tests/support/ManualScheduler.h"

namespace morlane::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

ChatAssistant changesAssistant(const std::string& id, const std::string& name = "A") {
    ChatAssistant a;
    a.id = id;
    a.name = name;
    a.createdAt = 1;
    a.isInCloud = true;
    return a;
}

// The url goes through as given, so "not a url" gets into an event and fails only when the store
// merges it.
ChatAssistantFile changesFile(const std::string& id, const std::string& assistantId,
                              std::optional<std::string> url = std::nullopt) {
    return ChatAssistantFile::make(id, assistantId, ChatFileType::file, std::move(url), "f",
                                   ChatFileMode::none, std::nullopt, true);
}

CloudAction change(CloudRecordValue record) {
    // The table is worked out before the record is moved into the Change. The visitor picks it by
    // the type held: a ChatAssistant gives Table::chatAssistant.
    const Table table = std::visit(
        [](const auto& r) { return RecordTraits<std::decay_t<decltype(r)>>::table; }, record);
    return {CloudAction::Change{table, std::move(record)}};
}

CloudAction complete(const std::string& token) {
    // The zone name has to equal the one storedToken() looks up, or the token would seem never to
    // be stored.
    return {CloudAction::FetchComplete{"pri-app", toBytes(token), false}};
}

// The store's side of a fetch, without sync: events from a recording
// service, merged into a real file.
class CloudChangesTest : public StoreFixture {
protected:
    void SetUp() override {
        database_ = AppDatabase::makeDatabase(SqliteFileVersion::v3);
        // db_ is a second owner of the same store, so both pointers must be reset before the store
        // can go away.
        db_ = database_;
        cloud_.subscribe(database_);
        database_->useCloud(&cloud_, changesAssistant("1", "Default"));
        database_->setDatabaseChangesObserver([this] { ++notifications_; });
    }

    std::optional<std::string> storedToken() {
        auto rows = Databasable<CloudTokenItem>::fetchRecords(db(), "zoneName", "pri-app");
        // No row for the zone and a row with a null token both give nullopt, so a comparison with
        // any text fails in either case.
        if (rows.empty() || !rows[0].tokenData) return std::nullopt;
        return toString(*rows[0].tokenData);
    }

    std::shared_ptr<AppDatabase> database_;
    RecordingCloudService cloud_;
    // Atomic because one test completes fetches from several threads at once, and each may call
    // the observer.
    std::atomic<int> notifications_ = 0;
};

TEST_F(CloudChangesTest, ChangesWaitForTheFetchToCompleteThenAreWrittenWithTheToken) {
    cloud_.publish(change(changesAssistant("A")));
    cloud_.publish(change(changesFile("F", "A")));
    // An event that is not a FetchComplete must not flush what is pending: both tables still hold
    // one change and nothing is stored.
    cloud_.publish({CloudAction::AccountAvailable{true}});
    EXPECT_EQ(database_->pendingChanges(Table::chatAssistant), 1u);
    EXPECT_EQ(database_->pendingChanges(Table::chatAssistantFile), 1u);
    EXPECT_EQ(count("chatAssistant"), 0);
    EXPECT_EQ(notifications_, 0);

    cloud_.publish(complete("epoch 2"));
    EXPECT_EQ(texts("chatAssistant", "id"), std::vector<std::string>{"A"});
    EXPECT_EQ(texts("chatAssistantFile", "id"), std::vector<std::string>{"F"});
    EXPECT_EQ(storedToken(), "epoch 2");
    EXPECT_EQ(database_->pendingChanges(Table::chatAssistant), 0u);
    // One merge gives one notification, however many records it wrote; here it wrote two.
    EXPECT_EQ(notifications_, 1);
}

TEST_F(CloudChangesTest, AFetchWithoutChangesStoresItsTokenAndAnnouncesNothing) {
    cloud_.publish(complete("epoch 7"));
    EXPECT_EQ(storedToken(), "epoch 7");
    EXPECT_EQ(notifications_, 0);
}

TEST_F(CloudChangesTest, ARecordThatCannotBeWrittenIsLeftOutNamedAndHoldsNothingBack) {
    cloud_.publish(change(changesAssistant("A")));
    // BAD fails on its own value and ORPHAN on its missing parent, while F names the assistant A
    // that arrives in the same fetch and so can be stored.
    cloud_.publish(change(changesFile("BAD", "A", "not a url")));
    cloud_.publish(change(changesFile("ORPHAN", "nobody")));
    cloud_.publish(change(changesFile("F", "A")));
    const auto out = capturedConsole([&] { cloud_.publish(complete("epoch 3")); });
    EXPECT_THAT(out, HasSubstr("chatAssistantFile_BAD"));
    EXPECT_THAT(out, HasSubstr("chatAssistantFile_ORPHAN: its assistant nobody is not stored"));
    EXPECT_EQ(texts("chatAssistantFile", "id"), std::vector<std::string>{"F"});
    // The token moves on: the records left out are not fetched again and
    // again, and the next batch is not held back by them.
    EXPECT_EQ(storedToken(), "epoch 3");
    EXPECT_EQ(notifications_, 1);
    cloud_.publish(change(changesAssistant("B")));
    // Silence shows that BAD and ORPHAN were dropped from the pending changes; a second attempt
    // would name them again.
    EXPECT_EQ(capturedConsole([&] { cloud_.publish(complete("epoch 4")); }), "");
    EXPECT_EQ(count("chatAssistant"), 2);
}

TEST_F(CloudChangesTest, AFullDiskFailsTheWholeMergeKeepingNeitherChangesNorToken) {
    cloud_.publish(complete("epoch 1"));
    // The file may not grow: a record that needs room fails for a reason
    // that passes, so it must not be left out for good.
    const auto pages = query("PRAGMA page_count")[0].values()[0];
    // Setting the limit to the present page count leaves only free space inside existing pages.
    // SQLite keeps this limit per connection, so it has to be set on the one that merges.
    exec("PRAGMA max_page_count = " + std::to_string(std::get<std::int64_t>(pages)));
    auto big = changesAssistant("A");
    // At SQLite's default page size of 4096 bytes this text needs about 49 pages, far more than
    // the capped file can offer.
    big.instructions = std::string(200000, 'x');
    cloud_.publish(change(big));
    // B is small and might fit by itself. The count of 0 below shows that it shares A's
    // transaction and is rolled back with it.
    cloud_.publish(change(changesAssistant("B")));
    const auto out = capturedConsole([&] { cloud_.publish(complete("epoch 2")); });
    EXPECT_THAT(out, HasSubstr("数据库save失败:"));
    EXPECT_THAT(out, Not(HasSubstr("left out")));
    EXPECT_EQ(count("chatAssistant"), 0);
    EXPECT_EQ(storedToken(), "epoch 1");
    EXPECT_EQ(notifications_, 0);

    // Sync fetches again from the stored token and brings the same changes.
    exec("PRAGMA max_page_count = 1073741823");
    cloud_.publish(change(big));
    cloud_.publish(change(changesAssistant("B")));
    cloud_.publish(complete("epoch 2"));
    EXPECT_EQ(count("chatAssistant"), 2);
    EXPECT_EQ(storedToken(), "epoch 2");
    // Still only one in total: the failed merge announced nothing.
    EXPECT_EQ(notifications_, 1);
}

TEST_F(CloudChangesTest, EveryCompleteFetchUploadsRowsNotInTheCloudAndMarksEachBatch) {
    // The assistant is saved before its file because the file's row refers to it.
    auto local = changesAssistant("L");
    local.isInCloud = false;
    Databasable<ChatAssistant>::save(db(), local);
    auto localFile = changesFile("LF", "L");
    localFile.isInCloud = false;
    Databasable<ChatAssistantFile>::save(db(), localFile);
    cloud_.refuse = {"chatAssistantFile_LF"};

    const auto out = capturedConsole([&] { cloud_.publish(complete("epoch 1")); });
    // One upload per table, assistants first, so the server has the parent before the file that
    // names it.
    ASSERT_EQ(cloud_.uploads.size(), 2u);
    EXPECT_EQ(cloud_.uploads[0].items.at(0).recordName, "chatAssistant_L");
    // The uploaded copy already says true while the stored row still says false; the row is marked
    // only once the server has accepted the record.
    EXPECT_EQ(std::get<bool>(cloud_.uploads[0].items.at(0).fields.at("isInCloud")), true);
    EXPECT_EQ(cloud_.uploads[1].items.at(0).recordName, "chatAssistantFile_LF");
    EXPECT_EQ(texts("chatAssistant", "CAST(isInCloud AS TEXT)"), std::vector<std::string>{"1"});
    // A record the server refuses stays out of the cloud, named.
    EXPECT_THAT(out, HasSubstr("Cloud refused record chatAssistantFile_LF"));
    EXPECT_EQ(texts("chatAssistantFile", "CAST(isInCloud AS TEXT)"), std::vector<std::string>{"0"});
    // Marking rows as uploaded is not a change from the cloud, so the observer stays quiet.
    EXPECT_EQ(notifications_, 0);

    // Without an account nothing is marked.
    cloud_.accountAvailable = false;
    // Puts the accepted row back among those to upload, so that the next complete fetch tries it
    // again.
    exec("UPDATE chatAssistant SET isInCloud = 0");
    EXPECT_THAT(capturedConsole([&] { cloud_.publish(complete("epoch 1")); }),
                HasSubstr("上传ChatPrompts失败:unavailable"));
    EXPECT_EQ(texts("chatAssistant", "CAST(isInCloud AS TEXT)"), std::vector<std::string>{"0"});
}

TEST_F(CloudChangesTest, EventsFromManyThreadsAreAllKept) {
    // Sync may deliver changes while a completed fetch is being merged: the
    // collected changes are guarded.
    std::vector<std::thread> threads;
    // Four threads publish 50 assistants each with ids from "0-0" to "3-49", so 200 distinct rows
    // are due. Each completes a fetch at i = 9, 19, 29, 39 and 49, which makes merges overlap with
    // arriving changes.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                cloud_.publish(
                    change(changesAssistant(std::to_string(t) + "-" + std::to_string(i))));
                if (i % 10 == 9) cloud_.publish(complete("epoch 1"));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // No event is in flight after the joins, so this last merge picks up whatever is still
    // pending.
    cloud_.publish(complete("epoch 1"));
    EXPECT_EQ(count("chatAssistant"), 200);
}

TEST_F(CloudChangesTest, TheServiceHoldsTheStoreWeaklyAndOnce) {
    // SetUp has already subscribed this store; a second entry would deliver each event twice.
    cloud_.subscribe(database_);
    EXPECT_EQ(cloud_.subscriberCount(), 1u);
    std::weak_ptr<AppDatabase> weak = database_;
    database_.reset();
    db_.reset();
    EXPECT_TRUE(weak.expired());
    cloud_.publish(complete("epoch 1"));  // nobody left to deliver to
}

TEST_F(CloudChangesTest, TheObserverCanPostTheDatabaseChangesNotification) {
    // How the application wires it: the post reaches the main thread's observers.
    ManualScheduler scheduler;
    NotificationCenter center(scheduler);
    int seen = 0;
    auto handle = center.observe(AppDatabase::databaseChanges, [&] { ++seen; });
    // Takes the place of the counting observer from SetUp.
    database_->setDatabaseChangesObserver([&] { center.post(AppDatabase::databaseChanges); });
    cloud_.publish(change(changesAssistant("A")));
    // The merge runs on another thread and has ended before the check, so seen == 0 shows that the
    // post was queued, not run on the spot. runPending() then delivers it on this thread.
    std::thread([&] { cloud_.publish(complete("epoch 1")); }).join();
    EXPECT_EQ(seen, 0);
    scheduler.runPending();
    EXPECT_EQ(seen, 1);
}

}  // namespace
}  // namespace morlane::test

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/NotificationCenter.h"
#include "store/ChatAssistantFile.h"
#include "store/Databasable.h"
#include "store/MorlaneIcon.h"
#include "tests/store/StoreDoubles.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/ManualScheduler.h"

namespace morlane::test {
namespace {

using ::testing::StartsWith;

MorlaneIcon icon(const std::string& id) {
    return MorlaneIcon{.id = id,
                       .name = id,
                       .url = "https://icons.example/" + id,
                       .created = Date{},
                       .isInCloud = true};
}

CloudAction change(MorlaneIcon record) {
    return {CloudAction::Change{Table::morlaneIcon, ChangedRecord::of(std::move(record))}};
}

class CloudChangesTest : public StoreFixture {
protected:
    void SetUp() override {
        database_ = AppDatabase::makeDatabase(SqliteFileVersion::v3);
        db_ = database_;
        cloud_.subscribe(database_);
        database_->setDatabaseChangesObserver([this] { ++notifications_; });
    }

    std::shared_ptr<AppDatabase> database_;
    RecordingCloudService cloud_;
    std::atomic<int> notifications_ = 0;
};

TEST_F(CloudChangesTest, ChangesWaitForTheFetchToCompleteThenAreWrittenAndAnnounced) {
    Databasable<MorlaneIcon>::save(db(), icon("gone"));
    cloud_.publish(change(icon("new")));
    cloud_.publish({CloudAction::Delete{Table::morlaneIcon, "gone"}});
    cloud_.publish({CloudAction::AccountAvailable{true}});
    EXPECT_EQ(database_->pendingChanges(Table::morlaneIcon), 1u);
    EXPECT_EQ(database_->pendingDeletions(Table::morlaneIcon), 1u);
    EXPECT_EQ(texts("morlaneIcon", "id"), std::vector<std::string>{"gone"});
    EXPECT_EQ(notifications_, 0);

    cloud_.publish({CloudAction::FetchComplete{}});
    EXPECT_EQ(texts("morlaneIcon", "id"), std::vector<std::string>{"new"});
    EXPECT_EQ(database_->pendingChanges(Table::morlaneIcon), 0u);
    EXPECT_EQ(database_->pendingDeletions(Table::morlaneIcon), 0u);
    EXPECT_EQ(notifications_, 1);
}

TEST_F(CloudChangesTest, AFailedWriteKeepsNothingAndStillAnnounces) {
    cloud_.publish(change(icon("ok")));
    cloud_.publish({CloudAction::Change{
        Table::chatAssistantFile, ChangedRecord::of(ChatAssistantFile::make(
                                      "AF", "no assistant", ChatFileType::file, std::nullopt,
                                      std::nullopt, ChatFileMode::none, std::nullopt, true))}});
    ::testing::internal::CaptureStdout();
    cloud_.publish({CloudAction::FetchComplete{}});
    EXPECT_THAT(::testing::internal::GetCapturedStdout(), StartsWith("数据库save失败:"));
    EXPECT_EQ(count("morlaneIcon"), 0);
    EXPECT_EQ(database_->pendingChanges(Table::morlaneIcon), 0u);
    EXPECT_EQ(notifications_, 1);
}

TEST_F(CloudChangesTest, EventsFromManyThreadsAreAllKept) {
    // The cloud framework delivers changes on its own queues while a
    // completed fetch may be writing: the lists are guarded.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                cloud_.publish(change(icon(std::to_string(t) + "-" + std::to_string(i))));
                if (i % 10 == 9) cloud_.publish({CloudAction::FetchComplete{}});
            }
        });
    }
    for (auto& thread : threads) thread.join();
    cloud_.publish({CloudAction::FetchComplete{}});
    EXPECT_EQ(count("morlaneIcon"), 200);
    EXPECT_EQ(notifications_, 21);
}

TEST_F(CloudChangesTest, TheServiceHoldsTheStoreWeaklyAndOnce) {
    cloud_.subscribe(database_);
    EXPECT_EQ(cloud_.subscriberCount(), 1u);
    std::weak_ptr<AppDatabase> weak = database_;
    database_.reset();
    db_.reset();
    EXPECT_TRUE(weak.expired());
    cloud_.publish({CloudAction::FetchComplete{}});  // nobody left to deliver to
}

TEST_F(CloudChangesTest, TheObserverCanPostTheDatabaseChangesNotification) {
    // How the application wires it: the post reaches the main thread's observers.
    ManualScheduler scheduler;
    NotificationCenter center(scheduler);
    int seen = 0;
    auto handle =
        center.addObserver("NotificationDatabaseChanges", [&](const Notification&) { ++seen; });
    database_->setDatabaseChangesObserver([&] { center.post("NotificationDatabaseChanges"); });
    std::thread([&] { cloud_.publish({CloudAction::FetchComplete{}}); }).join();
    EXPECT_EQ(seen, 0);
    scheduler.runPending();
    EXPECT_EQ(seen, 1);
}

}  // namespace
}  // namespace morlane::test

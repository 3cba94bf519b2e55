#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/NotificationCenter.h"
#include "store/ChatAssistant.h"
#include "store/ChatAssistantFile.h"
#include "store/Databasable.h"
#include "store/MorlaneIcon.h"
#include "tests/store/StoreDoubles.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/CapturedConsole.h"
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
        exec("DELETE FROM morlaneIcon");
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

TEST_F(CloudChangesTest, AFailedBatchIsKeptForTheNextAttemptAndNotAnnounced) {
    cloud_.publish(change(icon("ok")));
    // A file whose assistant has not arrived yet: the batch fails as a whole.
    cloud_.publish({CloudAction::Change{
        Table::chatAssistantFile, ChangedRecord::of(ChatAssistantFile::make(
                                      "AF", "A", ChatFileType::file, std::nullopt, std::nullopt,
                                      ChatFileMode::none, std::nullopt, true))}});
    const auto out = capturedConsole([&] { cloud_.publish({CloudAction::FetchComplete{}}); });
    EXPECT_THAT(out, StartsWith("数据库save失败:"));
    EXPECT_EQ(count("morlaneIcon"), 0);
    EXPECT_EQ(count("chatAssistantFile"), 0);
    EXPECT_EQ(notifications_, 0);
    EXPECT_EQ(database_->pendingChanges(Table::morlaneIcon), 1u);
    EXPECT_EQ(database_->pendingChanges(Table::chatAssistantFile), 1u);

    // The next fetch brings the assistant and a newer version of the icon;
    // the kept changes are written with them, and the newer icon wins.
    auto newer = icon("ok");
    newer.name = "newer";
    cloud_.publish(change(newer));
    ChatAssistant assistant;
    assistant.id = "A";
    assistant.tabIconId = "ok";
    cloud_.publish({CloudAction::Change{Table::chatAssistant, ChangedRecord::of(assistant)}});
    EXPECT_EQ(capturedConsole([&] { cloud_.publish({CloudAction::FetchComplete{}}); }), "");
    EXPECT_EQ(texts("morlaneIcon", "name"), std::vector<std::string>{"newer"});
    EXPECT_EQ(texts("chatAssistantFile", "id"), std::vector<std::string>{"AF"});
    EXPECT_EQ(notifications_, 1);
    EXPECT_EQ(database_->pendingChanges(Table::morlaneIcon), 0u);
    EXPECT_EQ(database_->pendingChanges(Table::chatAssistantFile), 0u);
}

TEST_F(CloudChangesTest, AFailedDeletionIsKeptToo) {
    Databasable<MorlaneIcon>::saveAll(db(), std::vector{icon("used"), icon("other")},
                                      SaveDatabaseConfiguration::standard);
    ChatAssistant assistant;
    assistant.id = "A";
    assistant.tabIconId = "used";
    Databasable<ChatAssistant>::save(db(), assistant);
    // The icon is still shown by an assistant: its deletion is refused.
    cloud_.publish({CloudAction::Delete{Table::morlaneIcon, "used"}});
    const auto out = capturedConsole([&] { cloud_.publish({CloudAction::FetchComplete{}}); });
    EXPECT_THAT(out, StartsWith("数据库save失败:"));
    EXPECT_EQ(database_->pendingDeletions(Table::morlaneIcon), 1u);
    EXPECT_EQ(notifications_, 0);

    // The assistant's change to another icon arrives; changes are written
    // before deletions, so now both go through.
    assistant.tabIconId = "other";
    cloud_.publish({CloudAction::Change{Table::chatAssistant, ChangedRecord::of(assistant)}});
    cloud_.publish({CloudAction::FetchComplete{}});
    EXPECT_EQ(texts("morlaneIcon", "id"), std::vector<std::string>{"other"});
    EXPECT_EQ(database_->pendingDeletions(Table::morlaneIcon), 0u);
    EXPECT_EQ(notifications_, 1);
}

TEST_F(CloudChangesTest, AFetchWithoutChangesAnnouncesNothing) {
    cloud_.publish({CloudAction::FetchComplete{}});
    EXPECT_EQ(notifications_, 0);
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
    // Each fetch that found changes waiting announced them; one that came
    // after another had taken them found none.
    EXPECT_GE(notifications_, 1);
    EXPECT_LE(notifications_, 21);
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
    cloud_.publish(change(icon("new")));
    std::thread([&] { cloud_.publish({CloudAction::FetchComplete{}}); }).join();
    EXPECT_EQ(seen, 0);
    scheduler.runPending();
    EXPECT_EQ(seen, 1);
}

}  // namespace
}  // namespace morlane::test

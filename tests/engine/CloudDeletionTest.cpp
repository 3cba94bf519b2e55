// Pages open on an assistant that another machine deleted go on with the
// default assistant, as its conversations in the store do.

#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/ChatReplies.h"
#include "engine/ChatTabs.h"
#include "engine/Notifications.h"
#include "store/AppDatabase.h"
#include "store/CloudAction.h"
#include "store/Databasable.h"

namespace morlane {
namespace {

class CloudDeletionTest : public test::EngineFixture {
protected:
    void SetUp() override {
        ChatAssistant tutor;
        tutor.id = "X";
        tutor.name = "Tutor";
        tutor.isInCloud = true;
        ASSERT_TRUE(succeeded(Databasable<ChatAssistant>::save(*db, tutor)));
        start();
        db->useCloud(nullptr, ChatAssistant::defaultAssistant(bundle));
        conversation = std::make_shared<ChatConversation>(tutor);
        conversation->id = "C";
        store.saveConversation(*conversation);
        model->replies()->upsertConversation(conversation);
        model->tabs()->addTabItem({.id = "tutor", .prompt = tutor, .conversation = conversation});
        model->tabs()->addTabItem({.id = "other", .prompt = tutor});
        model->tabs()->selectTab(model->tabs()->tabItems().value()[0]);
    }

    // What sync does when the deletion arrives: the store merges it and the
    // application posts the notification.
    void deletedElsewhere(const std::string& id) {
        db->handleCloudAction({CloudAction::Delete{Table::chatAssistant, id}});
        db->handleCloudAction({CloudAction::FetchComplete{"pri-app", toBytes("e 1"), false}});
        notifications.post(AppDatabase::databaseChanges);
        scheduler.manual.runPending();
    }

    std::shared_ptr<ChatConversation> conversation;
};

TEST_F(CloudDeletionTest, OpenPagesOfADeletedAssistantGoOnWithTheDefault) {
    ASSERT_TRUE(succeeded(store.saveDefaultAssistant()));
    deletedElsewhere("X");
    for (const auto& tab : model->tabs()->tabItems().value())
        EXPECT_EQ(tab.prompt.id, "1") << tab.id;
    EXPECT_EQ(model->tabs()->selectTabItem().value()->prompt.id, "1");
    EXPECT_EQ(conversation->promptId, "1");
    EXPECT_EQ(conversation->prompt.name, "Assistant");
    // The conversation saves again as it is now: its assistant exists.
    EXPECT_TRUE(succeeded(Databasable<ChatConversation>::save(*db, *conversation)));
    EXPECT_EQ(count("SELECT count(*) FROM chatConversation WHERE promptId = '1'"), 1);
}

TEST_F(CloudDeletionTest, WithoutTheDefaultAmongTheStoredAssistantsNothingIsRebound) {
    // A read that failed gives no assistants at all; pages must not move
    // because of it.
    exec("DELETE FROM chatAssistant WHERE id = '1'");
    notifications.post(AppDatabase::databaseChanges);
    scheduler.manual.runPending();
    EXPECT_EQ(model->tabs()->tabItems().value()[0].prompt.id, "X");
    EXPECT_EQ(conversation->promptId, "X");
}

}  // namespace
}  // namespace morlane

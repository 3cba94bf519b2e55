/*
 * Drives a whole ChatViewModel through the fixture's settings, notifications, cloud events and
 * scheduler, and checks what its back end, tabs, replies and library publish or store. Setters and
 * posted notifications take effect before the call returns. Cloud events are merely queued by the
 * publishing thread and applied when the test calls scheduler.manual.runPending(). The fixture's
 * model member is the owner, so resetting it tears the view model down. A compile-time check first
 * makes sure that views cannot write to the published state.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <utility>

#include "ConversationDriver.h"
#include "engine/ChatAssistantLibrary.h"
#include "engine/ChatBackEnd.h"
#include "engine/ChatDefaultsKeys.h"
#include "engine/ChatReplies.h"
#include "engine/ChatTabs.h"
#include "engine/Notifications.h"
#include "store/AppDatabase.h"

namespace morlane {
namespace {

using test::EngineFixture;

// Views read the services' state but cannot change it past their
// operations: their published members come out read-only.
template <class State>
concept Writable = requires(State state) {
    // Satisfied when passing a state its own value through set() compiles. The expression is never
    // run, so the check costs nothing at run time.
    state.set(state.value());
};
static_assert(Writable<Published<int>&>);  // the check itself can see a writable one
// The fold joins the negated checks with &&, so a single writable member makes the result false
// and stops the build.
template <class... State>
constexpr bool noneWritable = (!Writable<State> && ...);
// The services are taken as non-const references, so it is the accessors' return types that must
// deny writing, not the constness of the service. The list is kept by hand: a new published
// accessor is covered once it is added here.
static_assert(
    noneWritable<decltype(std::declval<ChatBackEnd&>().aiSource()),
                 decltype(std::declval<ChatTabs&>().tabItems()),
                 decltype(std::declval<ChatReplies&>().conversations()),
                 decltype(std::declval<ChatReplies&>().conversationErrors()),
                 decltype(std::declval<ChatTabs&>().selectedConversationID()),
                 decltype(std::declval<ChatBackEnd&>().selectModel()),
                 decltype(std::declval<ChatBackEnd&>().selectServer()),
                 decltype(std::declval<ChatTabs&>().selectTabItem()),
                 decltype(std::declval<ChatBackEnd&>().isPin()),
                 decltype(std::declval<ChatAssistantLibrary&>().assistants()),
                 decltype(std::declval<ChatReplies&>().loadingMessages()),
                 decltype(std::declval<ChatAssistantLibrary&>().chatIcons()),
                 decltype(std::declval<ChatAssistantLibrary&>().isLoadingChatIcons()),
                 decltype(std::declval<ChatAssistantLibrary&>().isUploadLoadingChatIcons()),
                 decltype(std::declval<ChatFileTransfers&>().isUploadingFiles()),
                 decltype(std::declval<ChatAssistantLibrary&>().isAssistantLoading()),
                 decltype(std::declval<ChatReplies&>().messageChanges())>);

class ChatViewModelTest : public EngineFixture {
protected:
    // Reads the raw entry by name, so a key with nothing stored shows up as absent. That lets the
    // tests tell a value written to the settings from one that is merely held in memory.
    std::optional<std::string> storedText(const DefaultsKey<std::string>& key) {
        auto value = defaults.stored(key.name);
        if (!value) return std::nullopt;
        return std::get<std::string>(*value);
    }

    // The tab's id is "tab-A" for conversation "A". Keeping the two different shows which of them
    // is published as the selected conversation.
    PageBarItem tab(const std::string& conversationId) {
        auto conversation = std::make_shared<ChatConversation>();
        conversation->id = conversationId;
        return {.id = "tab-" + conversationId, .conversation = conversation};
    }

    CloudAction accountEvent(bool available) { return {CloudAction::AccountAvailable{available}}; }
};

TEST_F(ChatViewModelTest, FirstStartWithEmptySettingsStoresTheDefaults) {
    auto& vm = start();
    EXPECT_EQ(vm.backEnd()->selectModel().value(), "openai/gpt-3.5-turbo");
    // The default is written back to the settings as well as published, as the route is two lines
    // below.
    EXPECT_EQ(storedText(ChatDefaultsKeys::selectedModel()), "openai/gpt-3.5-turbo");
    EXPECT_EQ(vm.backEnd()->selectServer().value(), BuildInServer::default_);
    EXPECT_EQ(storedText(ChatDefaultsKeys::server()), "default");
    EXPECT_FALSE(vm.backEnd()->isPin().value());
    // No "AiSource_v2": the built-in server, silently.
    EXPECT_EQ(vm.backEnd()->aiSource().value(), "buildIn");
    ASSERT_NE(vm.backEnd()->buildInAI(), nullptr);
    // The active client is the very same object as the built-in one, not a second client with an
    // equal configuration.
    EXPECT_EQ(vm.backEnd()->openAIClient(), vm.backEnd()->buildInAI());
    EXPECT_TRUE(toaster.shown.empty());
    EXPECT_TRUE(vm.tabs()->tabItems().value().empty());
    EXPECT_FALSE(vm.tabs()->selectedConversationID().value());
}

TEST_F(ChatViewModelTest, StoredSettingsAreReadAndUnknownRoutesBecomeDefault) {
    struct Case {
        std::string storedServer;
        BuildInServer expected;
        std::string rewritten;
    };
    // "Azure_US" differs from a known route in letter case alone and still falls back, so names
    // are matched exactly. The fallback also overwrites the stored text: "somewhere" is "default"
    // after the start.
    for (const auto& c : std::vector<Case>{{"azure_ja", BuildInServer::azure_ja, "azure_ja"},
                                           {"openai", BuildInServer::openai, "openai"},
                                           {"Azure_US", BuildInServer::default_, "default"},
                                           {"somewhere", BuildInServer::default_, "default"}}) {
        SCOPED_TRACE(c.storedServer);
        // Settings have to be in place before start(), which is when they are read.
        defaults.set(ChatDefaultsKeys::server(), c.storedServer);
        defaults.set(ChatDefaultsKeys::selectedModel(), std::string("gpt-4"));
        defaults.set(ChatDefaultsKeys::pinWindow(), true);
        auto& vm = start();
        EXPECT_EQ(vm.backEnd()->selectServer().value(), c.expected);
        EXPECT_EQ(storedText(ChatDefaultsKeys::server()), c.rewritten);
        EXPECT_EQ(vm.backEnd()->buildInAI()->configuration().server, c.expected);
        EXPECT_EQ(vm.backEnd()->selectModel().value(), "gpt-4");
        EXPECT_TRUE(vm.backEnd()->isPin().value());
        // Ends this round's view model before the next round stores new settings and starts
        // another.
        model.reset();
    }
}

TEST_F(ChatViewModelTest, TheSelectedTabGivesTheSelectedConversation) {
    auto& vm = start();
    const auto a = tab("A");
    vm.tabs()->selectTab(a);
    EXPECT_EQ(vm.tabs()->selectedConversationID().value(), "A");

    // Absent keeps the last id; the same tab again republishes it.
    std::vector<std::optional<std::string>> seen;
    auto watch =
        vm.tabs()->selectedConversationID().subscribe([&](const auto& id) { seen.push_back(id); });
    // Drops whatever arrived on subscribing, so that the list holds just what the following
    // selections publish.
    seen.clear();
    vm.tabs()->selectTab(std::nullopt);
    EXPECT_EQ(vm.tabs()->selectedConversationID().value(), "A");
    EXPECT_TRUE(seen.empty());
    vm.tabs()->selectTab(a);
    // Exactly one entry: an equal value is published again and not suppressed, while selecting no
    // tab has published nothing.
    EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{"A"}));

    // A later change of the conversation's id is not followed.
    a.conversation->id = "thread-1";
    // The tab shares the conversation by pointer and so sees the new id, but the published id was
    // taken when the tab was selected.
    EXPECT_EQ(vm.tabs()->selectedConversationID().value(), "A");
}

TEST_F(ChatViewModelTest, EveryModelIsWrittenBackButAbsentWritesNothing) {
    auto& vm = start();
    vm.backEnd()->setSelectModel("gpt-4o");
    EXPECT_EQ(storedText(ChatDefaultsKeys::selectedModel()), "gpt-4o");
    // Clears the "gpt-4o" written above. Without this, the old entry would hide whether an absent
    // model left the settings alone.
    defaults.remove(ChatDefaultsKeys::selectedModel().name);
    vm.backEnd()->setSelectModel(std::nullopt);
    EXPECT_FALSE(storedText(ChatDefaultsKeys::selectedModel()));
}

TEST_F(ChatViewModelTest, TheServerSetterStoresTheRouteWithoutRebuildingTheClient) {
    auto& vm = start();
    const auto client = vm.backEnd()->openAIClient();
    vm.backEnd()->setSelectServer(BuildInServer::azure_us);
    EXPECT_EQ(storedText(ChatDefaultsKeys::server()), "azure_us");
    // Until the notification below is posted, requests would still go through the client with the
    // old route. Code that changes the route must post it for the change to take effect.
    EXPECT_EQ(vm.backEnd()->openAIClient(), client);
    // The tool bar's notification rebuilds it with the new route.
    notifications.post(Notifications::serverSettingChanges);
    EXPECT_NE(vm.backEnd()->openAIClient(), client);
    EXPECT_EQ(vm.backEnd()->buildInAI()->configuration().server, BuildInServer::azure_us);
}

TEST_F(ChatViewModelTest, SettingsNotificationsRebuildTheClientButKeepTabsAndTasks) {
    // A reply that keeps streaming while the settings change.
    auto stalled = test::LoopbackServer::Reply::events({test::chunkEvent("Hel")});
    // The reply sends one piece and then hangs, which keeps its task registered for the whole
    // test. A finished reply could not show that the settings changes leave tasks alone.
    stalled.stallAfterPieces = true;
    loopback.server.route("POST", test::chatPath, stalled);
    startReadyToChat();
    auto& vm = *model;
    auto conversation = std::make_shared<ChatConversation>(ChatAssistant::defaultAssistant(bundle));
    const PageBarItem only{.id = "T", .conversation = conversation};
    // The conversation is placed in a tab and in the replies before the message is sent, so the
    // loop below can check that both survive the rebuilds.
    vm.tabs()->addTabItem(only);
    vm.replies()->upsertConversation(conversation);
    vm.replies()->sendUserMessage(
        std::make_shared<ChatMessage>("M", std::nullopt, conversation->id, Chat::Role::user, "Hi",
                                      std::chrono::system_clock::now(), 0, 13,
                                      ChatMessage::FileList{}, false),
        conversation);
    ASSERT_TRUE(vm.replies()->chatTasks().contains(conversation->id));
    const auto task = vm.replies()->chatTasks().at(conversation->id);
    // Makes sure the request has reached the server, so the settings change in the middle of a
    // running transfer.
    ASSERT_TRUE(loopback.server.waitForRequests(1));

    // Each notification is tried in both directions: first over to the OpenAI client, then back to
    // the built-in one. Both keys must have the same effect.
    for (const auto& key :
         {Notifications::accountSettingChanges, Notifications::serverSettingChanges}) {
        SCOPED_TRACE(key.name);
        useLoopbackOpenAI();
        const auto before = vm.backEnd()->openAIClient();
        notifications.post(key);
        EXPECT_NE(vm.backEnd()->openAIClient(), before);
        EXPECT_EQ(vm.backEnd()->openAIClient(), vm.backEnd()->openAI());
        EXPECT_EQ(vm.backEnd()->selectModel().value(), "gpt-4");
        EXPECT_EQ(vm.tabs()->tabItems().value(), std::vector<PageBarItem>{only});
        EXPECT_EQ(vm.replies()->conversations().value().size(), 1u);
        // The same task object must still be registered. One that had been cancelled and started
        // anew would fail here.
        EXPECT_EQ(vm.replies()->chatTasks().at(conversation->id), task);
        EXPECT_FALSE(task->isCancelled());
        // Removing the stored source selects the built-in server, as on a first start with empty
        // settings.
        secrets.setText("AiSource_v2", std::nullopt);
        notifications.post(key);
        EXPECT_EQ(vm.backEnd()->openAIClient(), vm.backEnd()->buildInAI());
        // The built-in server serves no plain "gpt-4": its first model.
        EXPECT_EQ(vm.backEnd()->selectModel().value(), "openai/gpt-3.5-turbo");
        // Switching to the built-in server has replaced the model. It is put back because the next
        // round expects "gpt-4" to survive the change to the OpenAI client.
        vm.backEnd()->setSelectModel("gpt-4");
    }
}

TEST_F(ChatViewModelTest, DatabaseChangesReloadIconsAndReplaceTheAssistants) {
    auto& vm = start();
    EXPECT_TRUE(vm.library()->assistants().value().empty());
    // Writes straight to the store. The library picks the row up when the change notification is
    // posted.
    ASSERT_TRUE(succeeded(store.saveDefaultAssistant()));
    // Counted relative to this point, so loads that happened earlier do not matter.
    const int loadsBefore = icons.loads;
    notifications.post(AppDatabase::databaseChanges);
    EXPECT_EQ(icons.loads, loadsBefore + 1);
    ASSERT_EQ(vm.library()->assistants().value().size(), 1u);
    EXPECT_EQ(vm.library()->assistants().value()[0].id, "1");
}

TEST_F(ChatViewModelTest, AccountEventsSaveTheDefaultAssistantOnce) {
    auto& vm = start();
    // Saving the default assistant does not depend on the account being available, but loading the
    // icons does. Hence this event yields the row and no icon load.
    cloud.publish(accountEvent(false));
    // Delivered on the publisher's thread, applied on the main thread.
    EXPECT_EQ(count("SELECT count(*) FROM chatAssistant"), 0);
    scheduler.manual.runPending();
    EXPECT_EQ(count("SELECT count(*) FROM chatAssistant WHERE id = '1'"), 1);
    EXPECT_TRUE(defaults.get(ChatDefaultsKeys::insertAssistant()));
    EXPECT_EQ(icons.loads, 0);  // the account is not available

    // Removes the row but leaves the insertAssistant flag set. The next event must go by the flag,
    // not by the empty table, so that an assistant that was deleted does not come back.
    exec("DELETE FROM chatAssistant");
    cloud.publish(accountEvent(true));
    scheduler.manual.runPending();
    EXPECT_EQ(icons.loads, 1);
    EXPECT_EQ(count("SELECT count(*) FROM chatAssistant"), 0);  // flag set: saved no more
    (void)vm;
}

TEST_F(ChatViewModelTest, AFailedSaveOfTheDefaultAssistantIsTriedAgainAtTheNextEvent) {
    start();
    // The trigger makes each insert into this table fail, which stands for a save that goes wrong.
    exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON chatAssistant "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    cloud.publish(accountEvent(true));
    scheduler.manual.runPending();
    // The flag may be set after a successful save and not before. Setting it too early would leave
    // the user without a default assistant for good, since later events would skip the save.
    EXPECT_FALSE(defaults.get(ChatDefaultsKeys::insertAssistant()));

    exec("DROP TRIGGER refuse");
    cloud.publish(accountEvent(true));
    scheduler.manual.runPending();
    EXPECT_TRUE(defaults.get(ChatDefaultsKeys::insertAssistant()));
    EXPECT_EQ(count("SELECT count(*) FROM chatAssistant WHERE id = '1'"), 1);
}

TEST_F(ChatViewModelTest, CloudEventsFromTheSyncThreadWaitForTheMainThread) {
    auto& vm = start();
    std::thread sync([&] { cloud.publish(accountEvent(true)); });
    // After the join the publish call has returned, so the zero below shows that the work was put
    // off and is not a matter of timing.
    sync.join();
    EXPECT_EQ(icons.loads, 0);
    EXPECT_FALSE(defaults.get(ChatDefaultsKeys::insertAssistant()));
    scheduler.manual.runPending();
    EXPECT_EQ(icons.loads, 1);
    EXPECT_TRUE(defaults.get(ChatDefaultsKeys::insertAssistant()));

    // Other events are the store's business.
    cloud.publish({CloudAction::FetchComplete{}});
    // Even the deletion of the default assistant's own row causes no further icon load here; the
    // count stays at 1.
    cloud.publish({CloudAction::Delete{Table::chatAssistant, "1"}});
    scheduler.manual.runPending();
    EXPECT_EQ(icons.loads, 1);
    (void)vm;
}

// Holds up a cloud delivery until the test lets it go on.
class BlockingSubscriber final : public CloudSubscriber {
public:
    void handleCloudAction(const CloudAction&) override {
        // A promise can be set once, so one blocker serves a single delivery. A second one would
        // throw.
        entered.set_value();
        goOn.wait_for(std::chrono::seconds(20));  // bounded: a fault fails, never hangs
    }
    std::promise<void> entered;
    // Must be given a valid future before the blocker is subscribed, because a delivery waits on
    // it straight away.
    std::shared_future<void> goOn;
};

TEST_F(ChatViewModelTest, AViewModelReleasedDuringACloudDeliveryGoesOnTheMainThread) {
    start();
    // Subscribed after the view model, so the delivery holds the view model
    // while it waits here.
    auto blocker = std::make_shared<BlockingSubscriber>();
    std::promise<void> release;
    blocker->goOn = release.get_future().share();
    cloud.subscribe(blocker);

    std::thread sync([&] { cloud.publish(accountEvent(false)); });
    // Wait until the sync thread is inside the delivery. Releasing the model earlier could destroy
    // it before the delivery had taken its hold, and the case would not be tested.
    ASSERT_EQ(blocker->entered.get_future().wait_for(std::chrono::seconds(20)),
              std::future_status::ready);
    // A weak pointer observes the lifetime without extending it. After the reset below, the
    // delivery's hold is what keeps the view model alive.
    std::weak_ptr<ChatViewModel> watch = model;
    model.reset();  // the owner lets go on the main thread meanwhile
    release.set_value();
    sync.join();

    // The delivery's hold came back to the main thread instead of ending the
    // view model on the sync thread (which its destructor asserts against).
    EXPECT_FALSE(watch.expired());
    scheduler.manual.runPending();
    // Running the queued work on this thread drops the last hold, so the destructor runs here as
    // it requires.
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(cloud.subscriberCount(), 1u);  // the blocker
}

TEST_F(ChatViewModelTest, TearDownLeavesTheBusAndTheNotifications) {
    start();
    EXPECT_EQ(cloud.subscriberCount(), 1u);
    // The event is queued but not yet applied when the model goes. The queued work must therefore
    // not keep the view model alive or assume that it still exists.
    cloud.publish(accountEvent(true));  // posted before the model goes
    model.reset();
    EXPECT_EQ(cloud.subscriberCount(), 0u);
    scheduler.manual.runPending();  // finds no model and does nothing
    notifications.post(AppDatabase::databaseChanges);
    // Zero covers both routes: the queued account event and the database notification posted after
    // the teardown would each have loaded icons in a living view model.
    EXPECT_EQ(icons.loads, 0);
    EXPECT_FALSE(defaults.get(ChatDefaultsKeys::insertAssistant()));
}

}  // namespace
}  // namespace morlane

/*
 * Checks that the store makes its view model only when a first view subscribes, and that later
 * views then share it. RecordingView subscribes on construction and unsubscribes on destruction,
 * so its scope is its subscription, while the fixture counts runs of the factory. The last test
 * calls the reducer directly, with no store in between.
 */
#include <gtest/gtest.h>

#include "shell/core/AppStore.h"
#include "tests/engine/EngineFixture.h"

namespace morlane {
namespace {

// A view as the Parts' views are: it keeps the first state and binds once.
class RecordingView final : public ViewModelable {
public:
    // The counter and the store reference are initialised before this body runs, so a binding made
    // inside subscribe is counted.
    explicit RecordingView(AppStore& store) : store_(store) { store_.subscribe(*this); }
    ~RecordingView() override { store_.unsubscribe(*this); }
    int bindings = 0;

private:
    void bindViewModel() override { ++bindings; }
    AppStore& store_;
};

class AppStoreTest : public test::EngineFixture {
protected:
    // The lambda writes to `made`, which is declared below and initialised later, so the factory
    // must not run while the store is being constructed.
    AppStore store{[this] {
        ++made;
        start();
        return model;
    }};
    int made = 0;
};

TEST_F(AppStoreTest, NothingIsMadeBeforeTheFirstView) {
    EXPECT_EQ(made, 0);
    RecordingView first(store);
    EXPECT_EQ(made, 1);
}

TEST_F(AppStoreTest, EveryViewReachesTheOneViewModel) {
    RecordingView first(store);
    ASSERT_TRUE(first.stateViewModel().has_value());
    const auto& module = first.stateViewModel()->moduleChatState;
    ASSERT_NE(module, nullptr);
    EXPECT_FALSE(module->isActive.value());
    EXPECT_EQ(module->publisher, model);
    {
        RecordingView second(store);
        EXPECT_EQ(second.stateViewModel()->moduleChatState, module);
    }
    // A view made again after others went still gets the same object.
    RecordingView third(store);
    EXPECT_EQ(third.stateViewModel()->moduleChatState->publisher, module->publisher);
    EXPECT_EQ(made, 1);
}

TEST_F(AppStoreTest, TheStateArrivesInsideSubscribe) {
    RecordingView view(store);
    // Had it been posted, nothing would be there before the loop ran.
    EXPECT_TRUE(view.stateViewModel().has_value());
    EXPECT_EQ(view.bindings, 1);
    EXPECT_TRUE(store.isSubscribed(view));
}

TEST_F(AppStoreTest, ALaterDeliveryChangesNothingAndDoesNotBindAgain) {
    RecordingView view(store);
    const auto kept = view.stateViewModel()->moduleChatState;
    store.subscribe(view);
    // A module of its own makes the pointer comparison below notice if the kept state were
    // replaced.
    AppState other{std::make_shared<ModuleChat>()};
    view.newState(other);
    EXPECT_EQ(view.stateViewModel()->moduleChatState, kept);
    EXPECT_EQ(view.bindings, 1);
}

TEST_F(AppStoreTest, AGoneViewIsNoLongerSubscribed) {
    std::optional<RecordingView> view(std::in_place, store);
    // The optional's storage stays in place after reset() has run the destructor, so the old
    // address can still be asked about.
    const StoreSubscriber* address = &*view;
    view.reset();
    // Same address, a different object: not subscribed.
    EXPECT_FALSE(store.isSubscribed(*address));
}

TEST(AppStateReducer, AStateThereComesBackUnchangedWhateverTheAction) {
    int made = 0;
    auto make = [&] {
        ++made;
        // The view model may be null: the reducer must still build a module state, and `made`
        // counts calls, not objects.
        return std::shared_ptr<ChatViewModel>();
    };
    const AppState first = appStateReducer(AppAction::initialize, std::nullopt, make);
    ASSERT_NE(first.moduleChatState, nullptr);
    const AppState again = appStateReducer(AppAction::initialize, first, make);
    EXPECT_EQ(again.moduleChatState, first.moduleChatState);
    EXPECT_EQ(made, 1);
}

}  // namespace
}  // namespace morlane

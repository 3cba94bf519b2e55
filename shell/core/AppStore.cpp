/*
 * Builds a single application state on first demand and hands it to each subscriber during
 * subscribe(). The state is not replaced afterwards, so the subscriber list records membership and
 * is not used for later broadcasts.
 */
#include "shell/core/AppStore.h"

#include <algorithm>

namespace morlane {

AppState appStateReducer(AppAction, const std::optional<AppState>& state,
                         const ChatViewModelMaker& make) {
    if (state) return *state;
    auto module = std::make_shared<ModuleChat>();
    module->publisher = make();
    return AppState{std::move(module)};
}

void ViewModelable::newState(const AppState& state) {
    if (stateViewModel_) return;
    // Stored before binding, since bindViewModel() may read it.
    stateViewModel_ = state;
    bindViewModel();
}

const AppState& AppStore::state() {
    if (!state_) state_ = appStateReducer(AppAction::initialize, state_, make_);
    return *state_;
}

void AppStore::subscribe(StoreSubscriber& subscriber) {
    const AppState& current = state();
    // Subscribing twice keeps one entry but delivers the state again.
    if (!isSubscribed(subscriber)) subscribers_.push_back(&subscriber);
    subscriber.newState(current);
}

void AppStore::unsubscribe(const StoreSubscriber& subscriber) {
    std::erase(subscribers_, &subscriber);
}

bool AppStore::isSubscribed(const StoreSubscriber& subscriber) const {
    return std::ranges::find(subscribers_, &subscriber) != subscribers_.end();
}

}  // namespace morlane

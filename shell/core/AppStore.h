#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Published.h"

namespace morlane {

class ChatViewModel;

// The chat module: the one chat view model, owned for the life of the
// process.
struct ModuleChat {
    // False when made; nothing reads or writes it.
    Published<bool> isActive{false};
    std::shared_ptr<ChatViewModel> publisher;
};

// What every view of the chat reaches the engine through. It never changes
// once made: the store shares one object, it does not stream changes.
struct AppState {
    std::shared_ptr<ModuleChat> moduleChatState;
};

// The one action there is: the store's own, made when it builds its state.
enum class AppAction { initialize };

using ChatViewModelMaker = std::function<std::shared_ptr<ChatViewModel>()>;

// No state yet: make the chat view model (through `make`) and the module
// holding it. A state already there comes back unchanged, whatever the
// action.
AppState appStateReducer(AppAction action, const std::optional<AppState>& state,
                         const ChatViewModelMaker& make);

// A view that follows the store.
class StoreSubscriber {
public:
    virtual ~StoreSubscriber() = default;
    virtual void newState(const AppState& state) = 0;
};

// A subscriber that keeps the first state it is handed and binds to the view
// model once; later deliveries change nothing.
class ViewModelable : public StoreSubscriber {
public:
    void newState(const AppState& state) final;
    const std::optional<AppState>& stateViewModel() const { return stateViewModel_; }

protected:
    // The view's binding step, run once with `stateViewModel` set.
    virtual void bindViewModel() {}

private:
    std::optional<AppState> stateViewModel_;
};

// The application-state store: made once by the application, handed to the
// views. The first subscribe builds the state through the reducer (and so
// makes the chat view model, once per store); every subscribe delivers the
// state to the new subscriber at once, inside the call. Main thread.
class AppStore {
public:
    explicit AppStore(ChatViewModelMaker make) : make_(std::move(make)) {}
    AppStore(const AppStore&) = delete;
    AppStore& operator=(const AppStore&) = delete;

    void subscribe(StoreSubscriber& subscriber);
    // A subscriber unsubscribes before it goes.
    void unsubscribe(const StoreSubscriber& subscriber);

    // The state, built on first use.
    const AppState& state();
    bool isSubscribed(const StoreSubscriber& subscriber) const;

private:
    ChatViewModelMaker make_;
    std::optional<AppState> state_;
    std::vector<StoreSubscriber*> subscribers_;
};

}  // namespace morlane

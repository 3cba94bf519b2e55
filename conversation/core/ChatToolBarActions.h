#pragma once

#include <memory>
#include <string>

#include "platform/NotificationCenter.h"

namespace morlane {

class ChatBackEnd;
class Defaults;
class NotificationCenter;
class Scheduler;
class SecretStore;
class Toaster;

// What the tool bar's menus and pin button change: the engine's back end,
// the stored settings, and the notifications that tell the rest of the
// program. Main thread only.
class ChatToolBarActions {
public:
    // The pin button changed "pinWindow"; the floating panel follows it.
    static constexpr Notification<> pinChanges{"NotificationpinChanges"};

    struct Services {
        std::weak_ptr<ChatBackEnd> backEnd;
        SecretStore& secrets;
        Defaults& defaults;
        NotificationCenter& notifications;
        Toaster& toaster;
        Scheduler& scheduler;
    };

    explicit ChatToolBarActions(Services services);
    ~ChatToolBarActions();

    // A model chosen under a back end. A change of back end is written to
    // the keychain; the engine is told only once the write is known to have
    // worked, and a failed write puts the back end back as it was and shows
    // an error toast. Empty ids change nothing.
    void selectModel(const std::string& backEndId, const std::string& modelId);
    // A route of the built-in server, by its raw value; others do nothing.
    void selectServer(const std::string& routeId);
    void togglePin(bool pinned);

private:
    Services services_;
    // Lets a keychain answer that comes after the tool bar went do nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace morlane

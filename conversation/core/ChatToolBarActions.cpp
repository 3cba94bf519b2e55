/*
 * Applies tool bar choices to the engine, stores those that must last and then posts the
 * notification for them. Each action locks the weak back end first and does nothing once it is
 * gone. Changing the back end is the one step that ends later, when the secret store answers.
 */
#include "conversation/core/ChatToolBarActions.h"

#include "engine/ChatBackEnd.h"
#include "engine/ChatDefaultsKeys.h"
#include "engine/Keys.h"
#include "engine/Notifications.h"
#include "foundation/LocalizedText.h"
#include "foundation/Toaster.h"
#include "platform/Defaults.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/SecretStore.h"

namespace morlane {

ChatToolBarActions::ChatToolBarActions(Services services) : services_(std::move(services)) {}

// Pending answers hold copies of this pointer, so they see the change after the object is gone.
ChatToolBarActions::~ChatToolBarActions() {
    *alive_ = false;
}

void ChatToolBarActions::selectModel(const std::string& backEndId, const std::string& modelId) {
    auto backEnd = services_.backEnd.lock();
    if (!backEnd || backEndId.empty() || modelId.empty()) return;
    if (backEnd->aiSource().value() != backEndId) {
        // Read before the switch, since a failed write needs it to go back.
        const std::string previous = backEnd->aiSource().value();
        backEnd->setAISource(backEndId);
        auto alive = alive_;
        auto weakBackEnd = services_.backEnd;
        auto& scheduler = services_.scheduler;
        auto& notifications = services_.notifications;
        auto& toaster = services_.toaster;
        // The answer may come on the keychain's thread.
        services_.secrets.setText(
            std::string(Keys::aiSource), backEndId,
            [=, &scheduler, &notifications, &toaster](bool stored) {
                scheduler.post([=, &notifications, &toaster] {
                    if (stored) {
                        notifications.post(Notifications::accountSettingChanges);
                        return;
                    }
                    toaster.show({Toaster::Kind::error, LocalizedText::settingFail.value(), {}, 3});
                    auto backEnd = weakBackEnd.lock();
                    // Goes back only if this choice still stands. If the user picks B and then C
                    // before B's write fails, the source is C by now and stays.
                    if (*alive && backEnd && backEnd->aiSource().value() == backEndId)
                        backEnd->setAISource(previous);
                });
            });
    }
    backEnd->setSelectModel(modelId);
}

void ChatToolBarActions::selectServer(const std::string& routeId) {
    auto route = buildInServer(routeId);
    auto backEnd = services_.backEnd.lock();
    if (!route || !backEnd) return;
    // Set before posting, so observers that read the back end find the new route.
    backEnd->setSelectServer(*route);
    services_.notifications.post(Notifications::serverSettingChanges);
}

void ChatToolBarActions::togglePin(bool pinned) {
    auto backEnd = services_.backEnd.lock();
    if (!backEnd) return;
    backEnd->setIsPin(pinned);
    // Stored before the post, so an observer that reads the setting finds the new value.
    services_.defaults.set(ChatDefaultsKeys::pinWindow(), pinned);
    services_.notifications.post(pinChanges);
}

}  // namespace morlane

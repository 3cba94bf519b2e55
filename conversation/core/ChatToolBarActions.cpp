#include "conversation/core/ChatToolBarActions.h"

#include "engine/ChatDefaultsKeys.h"
#include "engine/ChatViewModel.h"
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

ChatToolBarActions::~ChatToolBarActions() {
    *alive_ = false;
}

void ChatToolBarActions::selectModel(const std::string& backEndId, const std::string& modelId) {
    auto model = services_.viewModel.lock();
    if (!model || backEndId.empty() || modelId.empty()) return;
    if (model->aiSource().value() != backEndId) {
        const std::string previous = model->aiSource().value();
        model->setAISource(backEndId);
        auto alive = alive_;
        auto weakModel = services_.viewModel;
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
                    auto model = weakModel.lock();
                    if (*alive && model && model->aiSource().value() == backEndId)
                        model->setAISource(previous);
                });
            });
    }
    model->setSelectModel(modelId);
}

void ChatToolBarActions::selectServer(const std::string& routeId) {
    auto route = buildInServer(routeId);
    auto model = services_.viewModel.lock();
    if (!route || !model) return;
    model->setSelectServer(*route);
    services_.notifications.post(Notifications::serverSettingChanges);
}

void ChatToolBarActions::togglePin(bool pinned) {
    auto model = services_.viewModel.lock();
    if (!model) return;
    model->setIsPin(pinned);
    services_.defaults.set(ChatDefaultsKeys::pinWindow(), pinned);
    services_.notifications.post(pinChanges);
}

}  // namespace morlane

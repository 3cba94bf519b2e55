/*
 * Ties one CloudSync object to the application's life and to its settings tab. The constructor
 * makes it, `start` hands it the database, and `stop` ends it, with the destructor calling `stop`
 * as well.
 */
#include "app/CloudWiring.h"

#include "foundation/LocalizedText.h"
#include "shell/settings/SettingCloudView.h"
#include "shell/settings/SettingsWindowController.h"

namespace morlane {

CloudWiring::CloudWiring(Services services, CloudSync::DatabaseFactory databases)
    : services_(services),
      sync_(CloudSync::make(
          {services.scheduler, services.defaults, services.secrets, std::move(databases)})) {}

// Ownership of the sync object is shared, so dropping `sync_` alone need not end it; the explicit
// stop does.
CloudWiring::~CloudWiring() {
    stop();
}

void CloudWiring::addTab(SettingsWindowController& settings) {
    settings.addAccountTab(
        [this] {
            // The view's callback holds sync weakly: a settings view left open neither keeps it
            // alive nor calls it once it is gone.
            std::weak_ptr<CloudSync> weak = sync_;
            return new SettingCloudView({.defaults = services_.defaults,
                                         .secrets = services_.secrets,
                                         .toast = services_.toast,
                                         .status = sync_->accountStatus(),
                                         .settingsChanged = [weak] {
                                             if (auto sync = weak.lock()) sync->settingsChanged();
                                         }});
        },
        QString::fromStdString(LocalizedText::cloudTab.value()));
}

void CloudWiring::start(std::shared_ptr<AppDatabase> store) {
    sync_->startSync(std::move(store));
}

void CloudWiring::stop() {
    sync_->stop();
}

}  // namespace morlane

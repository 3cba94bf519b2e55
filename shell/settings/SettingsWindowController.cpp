/*
 * Creates the settings window on first use and passes requests on to it. Each way of showing it
 * calls build first, which returns at once if the window exists, so window_ and account_ are set
 * by the time they are used. Tabs given earlier wait in pendingTabs_ and are added at the end of
 * build, in the order they came.
 */
#include "shell/settings/SettingsWindowController.h"

#include "ai-client/AISource.h"
#include "foundation/LocalizedText.h"
#include "shell/settings/AccountSettingsViewController.h"
#include "shell/settings/GeneralSettingsViewController.h"
#include "shell/settings/SettingAzureAPIKeyView.h"
#include "shell/settings/SettingOpenAPIKeyView.h"
#include "shell/settings/SettingsWindow.h"

namespace morlane {

SettingsWindowController::SettingsWindowController(Services services) : services_(services) {}

// Defined here because unique_ptr needs the complete SettingsWindow type to delete it.
SettingsWindowController::~SettingsWindowController() = default;

void SettingsWindowController::addAccountTab(TabMaker make, QString label, int position,
                                             QString backEnd) {
    PendingTab tab{std::move(make), std::move(label), position, std::move(backEnd)};
    if (window_) {
        add(tab);
    } else {
        pendingTabs_.push_back(std::move(tab));
    }
}

void SettingsWindowController::add(const PendingTab& tab) {
    // The view is made here, so the maker of a waiting tab does not run until the window is built.
    account_->addTab({tab.make(), tab.label, tab.backEnd}, tab.position);
}

void SettingsWindowController::build() {
    if (window_) return;
    auto* general = new GeneralSettingsViewController(
        {services_.defaults, services_.notifications, services_.scheduler, services_.launchAtLogin,
         services_.toast, services_.shortcuts, services_.waylandSession, services_.pendingSaves});
    const KeyPaneServices keys{services_.secrets, services_.notifications, services_.toast};
    account_ = new AccountSettingsViewController(
        {{new SettingOpenAPIKeyView(keys), QString::fromStdString(LocalizedText::openAi.value()),
          QString::fromUtf8(AISource::openaiIdentifier)},
         {new SettingAzureAPIKeyView(keys), QString::fromStdString(LocalizedText::azure.value()),
          QString::fromUtf8(AISource::azureIdentifier)}});
    window_ = std::make_unique<SettingsWindow>(std::vector<SettingsPane*>{general, account_});
    window_->setAnchor(services_.panel);
    // The exchange empties the member first, so the loop runs over a list that nothing else can
    // change.
    for (const auto& tab : std::exchange(pendingTabs_, {})) add(tab);
}

void SettingsWindowController::show() {
    build();
    window_->show();
}

void SettingsWindowController::show(const QString& paneIdentifier) {
    build();
    window_->show(paneIdentifier);
}

void SettingsWindowController::showAccountTab(const QString& backEnd) {
    build();
    // The tab is chosen before the window is shown, so it does not come up on another one first.
    account_->selectTab(backEnd);
    window_->show(account_->paneIdentifier());
}

}  // namespace morlane

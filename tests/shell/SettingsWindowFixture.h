/*
 * Supplies the settings window and everything under it for tests, with one scheduler driving
 * notifications and toast by hand. A derived class calls build(), in SetUp or again later, to make
 * shortcuts, panes and window; TearDown takes them apart in an order that keeps the services alive
 * to the last. The raw pane pointers belong to the latest build() and are not to be used once its
 * window is reset.
 */
#pragma once

#include <gtest/gtest.h>

#include <QTabWidget>
#include <memory>

#include "engine/ChatError.h"
#include "foundation/LocalizedText.h"
#include "platform/InMemoryDefaults.h"
#include "platform/InMemorySecretStore.h"
#include "platform/NotificationCenter.h"
#include "platform/qt/GlobalShortcuts.h"
#include "shell/core/HotKeyNames.h"
#include "shell/core/LaunchAtLogin.h"
#include "shell/settings/AccountSettingsViewController.h"
#include "shell/settings/GeneralSettingsViewController.h"
#include "shell/settings/SettingAzureAPIKeyView.h"
#include "shell/settings/SettingOpenAPIKeyView.h"
#include "shell/settings/SettingsWindow.h"
#include "tests/shell/SettingsTestSupport.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/TempDir.h"

namespace morlane::test {

// The settings window as the application builds it, over in-memory settings
// and secrets, virtual time and an autostart folder in a temporary folder.
class SettingsWindowFixture : public ::testing::Test {
protected:
    // May be called again, for example after a palette change. The old window goes first, because
    // its general pane was given the shortcuts that the next line replaces.
    void build() {
        window.reset();
        shortcuts = std::make_unique<GlobalShortcuts>(defaults);
        for (const auto& hotKey : kHotKeyNames)
            shortcuts->registerShortcut(
                QString::fromUtf8(hotKey.name.data(), qsizetype(hotKey.name.size())),
                QKeySequence::fromString(QString::fromUtf8(hotKey.defaultKeys.data(),
                                                           qsizetype(hotKey.defaultKeys.size()))),
                [] {});
        general = new GeneralSettingsViewController(
            {defaults, notifications, scheduler, launch, toast, shortcuts.get()});
        const KeyPaneServices keys{secrets, notifications, toast};
        openAI = new SettingOpenAPIKeyView(keys);
        azure = new SettingAzureAPIKeyView(keys);
        account = new AccountSettingsViewController(
            {{openAI, QString::fromStdString(LocalizedText::openAi.value())},
             {azure, QString::fromStdString(LocalizedText::azure.value())}});
        window = std::make_unique<SettingsWindow>(std::vector<SettingsPane*>{general, account});
    }

    // The toast is dismissed while the window still exists. The last line carries out pending
    // deleteLater() calls, as no event loop may run before the members those objects use are
    // destroyed.
    void TearDown() override {
        toast.dismiss();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Declared first since notifications and toast are built over it and must be destroyed before
    // it.
    ManualScheduler scheduler;
    InMemoryDefaults defaults;
    InMemorySecretStore secrets;
    NotificationCenter notifications{scheduler};
    Toast toast{scheduler, toastWording};
    TempDir temp;
    LaunchAtLogin launch{temp / "autostart", "/usr/bin/morlane"};
    // Offscreen: nothing is grabbed, the choices are still kept.
    std::unique_ptr<GlobalShortcuts> shortcuts;
    GeneralSettingsViewController* general = nullptr;
    SettingOpenAPIKeyView* openAI = nullptr;
    SettingAzureAPIKeyView* azure = nullptr;
    AccountSettingsViewController* account = nullptr;
    // Declared last, so it would be destroyed before the shortcuts and services its panes were
    // given.
    std::unique_ptr<SettingsWindow> window;
};

}  // namespace morlane::test

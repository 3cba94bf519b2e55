#pragma once

#include <QWidget>

#include "shell/core/GeneralSettingsModel.h"
#include "shell/settings/SettingsPane.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QSlider;

namespace morlane {

class LaunchAtLogin;
class Toast;

// The general pane: launch at login, the hot corner and the font size of
// messages. Reads the stored values once, when made.
class GeneralSettingsViewController final : public QWidget, public SettingsPane {
public:
    struct Services {
        Defaults& defaults;
        NotificationCenter& notifications;
        Scheduler& scheduler;
        LaunchAtLogin& launchAtLogin;
        Toast& toast;
        PendingSaves* pendingSaves = nullptr;
    };

    explicit GeneralSettingsViewController(Services services, QWidget* parent = nullptr);

    QString paneIdentifier() const override;
    QString paneTitle() const override;
    QIcon toolbarItemIcon() const override;
    QString toolbarItemDescription() const override;
    QWidget* paneView() override { return this; }

    // The rows a future section (the hot-key recorders) goes above.
    QFormLayout* form() const { return form_; }

private:
    void buildRows();
    void fillValues();
    void launchAction(bool checked);
    void onHotCornerPosition(int index);
    void sliderAction(int value);

    Services services_;
    GeneralSettingsModel model_;
    QFormLayout* form_;
    QLabel* launchLabel_;
    QCheckBox* launchCheckButton_;
    QLabel* hotCornerLabel_;
    QComboBox* hotCornerButton_;
    QLabel* fontLabel_;
    QSlider* fontSlider_;
    QLabel* fontSizeLabel_;
};

}  // namespace morlane

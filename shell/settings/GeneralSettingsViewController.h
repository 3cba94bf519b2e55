#pragma once

#include <QWidget>
#include <vector>

#include "shell/core/GeneralSettingsModel.h"
#include "shell/settings/SettingsPane.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QSlider;

namespace morlane {

class GlobalShortcuts;
class LaunchAtLogin;
class ShortcutRecorder;
class Toast;

// The general pane: launch at login, a recorder for each of the four global
// shortcuts, the hot corner and the font size of messages. Reads the stored
// values once, when made.
class GeneralSettingsViewController final : public QWidget, public SettingsPane {
public:
    struct Services {
        Defaults& defaults;
        NotificationCenter& notifications;
        Scheduler& scheduler;
        LaunchAtLogin& launchAtLogin;
        Toast& toast;
        // The global shortcuts the recorders change; without them the pane
        // has no shortcut rows.
        GlobalShortcuts* shortcuts = nullptr;
        // On a Wayland session no program may follow the pointer across
        // the desktop: the hot corner is shown unavailable, with the reason.
        bool waylandSession = false;
    };

    explicit GeneralSettingsViewController(Services services, QWidget* parent = nullptr);

    QString paneIdentifier() const override;
    QString paneTitle() const override;
    QIcon toolbarItemIcon() const override;
    QString toolbarItemDescription() const override;
    QWidget* paneView() override { return this; }

    QFormLayout* form() const { return form_; }
    // The recorder of a shortcut by name; none without shortcuts.
    ShortcutRecorder* recorder(const QString& name) const;

private:
    void buildRows();
    void addShortcutRows();
    void showShortcutNote();
    static QString shortcutNoteText(const GlobalShortcuts& shortcuts);
    void fillValues();
    void launchAction(bool checked);
    void onHotCornerPosition(int index);
    void showHotCornerUnavailable();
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
    std::vector<ShortcutRecorder*> recorders_;
    QLabel* shortcutNote_ = nullptr;
};

}  // namespace morlane

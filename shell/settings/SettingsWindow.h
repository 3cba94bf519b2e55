#pragma once

#include <QWidget>
#include <vector>

#include "shell/settings/SettingsPane.h"

class QActionGroup;
class QStackedWidget;
class QToolBar;

namespace morlane {

// The settings window: a toolbar with one button per pane above the chosen
// pane. Built once by the application and kept; closing only hides it.
class SettingsWindow final : public QWidget {
public:
    // The panes in toolbar order; their views become the window's children.
    explicit SettingsWindow(std::vector<SettingsPane*> panes, QWidget* parent = nullptr);

    // Brings the window up on the pane last shown (the first one at first)
    // and to the front.
    void show();
    // The same, on the pane of this identifier ("general", "account"); an
    // unknown identifier keeps the current pane.
    void show(const QString& paneIdentifier);

    QString currentPaneIdentifier() const;
    // The toolbar, hidden when there is only one pane.
    QToolBar* toolbar() const { return toolbar_; }

private:
    void selectPane(std::size_t index);

    std::vector<SettingsPane*> panes_;
    QToolBar* toolbar_;
    QActionGroup* actions_;
    QStackedWidget* stack_;
};

}  // namespace morlane

#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "shell/settings/SettingsPane.h"

class QActionGroup;
class QStackedWidget;
class QToolBar;

namespace morlane {

// The settings window: a toolbar with one button per pane above the chosen
// pane, at one size for every pane (the largest one's), so it does not jump
// from pane to pane. Built once by the application and kept; closing only
// hides it. It stays on top like the panel, so whichever was raised last
// is in front: opening it brings it above the panel, usable while the
// panel shows.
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

    // The window it opens over, centred on that window's screen (the
    // panel's); none: the screen under the pointer.
    void setAnchor(std::function<QWidget*()> anchor) { anchor_ = std::move(anchor); }

    QString currentPaneIdentifier() const;
    // The toolbar, hidden when there is only one pane.
    QToolBar* toolbar() const { return toolbar_; }

protected:
    bool event(QEvent* event) override;

private:
    void selectPane(std::size_t index);
    void centreOnAnchorScreen();

    std::vector<SettingsPane*> panes_;
    QToolBar* toolbar_;
    QActionGroup* actions_;
    QStackedWidget* stack_;
    std::function<QWidget*()> anchor_;
    // Shown before the window manager told the frame's size: centred again
    // once it has.
    bool awaitingFrame_ = false;
};

}  // namespace morlane

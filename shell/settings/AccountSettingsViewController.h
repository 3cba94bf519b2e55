#pragma once

#include <QWidget>
#include <vector>

#include "shell/settings/SettingsPane.h"

class QTabWidget;

namespace morlane {

// The account pane: one tab per way of reaching an AI back end. The tab
// views are made by the application and handed in, so a back end of its own
// (a hosted service, cloud sync) adds a tab without this pane knowing it.
class AccountSettingsViewController final : public QWidget, public SettingsPane {
public:
    struct Tab {
        QWidget* view;
        QString label;
    };

    explicit AccountSettingsViewController(std::vector<Tab> tabs = {}, QWidget* parent = nullptr);

    // Adds a tab at `position` (at the end when out of range); the pane
    // takes the view.
    void addTab(Tab tab, int position = -1);
    QTabWidget* tabView() const { return tabView_; }

    QString paneIdentifier() const override;
    QString paneTitle() const override;
    QIcon toolbarItemIcon() const override;
    QString toolbarItemDescription() const override;
    QWidget* paneView() override { return this; }

private:
    QTabWidget* tabView_;
};

}  // namespace morlane

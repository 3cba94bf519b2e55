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
        // The back end the tab sets up ("openai", "azure", "buildIn"), so a
        // back end that lacks a setting can open its own tab; empty for
        // tabs of no back end.
        QString backEnd = {};
    };

    explicit AccountSettingsViewController(std::vector<Tab> tabs = {}, QWidget* parent = nullptr);

    // Adds a tab at `position` (at the end when out of range); the pane
    // takes the view.
    void addTab(Tab tab, int position = -1);
    QTabWidget* tabView() const { return tabView_; }
    // Brings up the tab of this back end; an unknown one keeps the current
    // tab.
    void selectTab(const QString& backEnd);

    QString paneIdentifier() const override;
    QString paneTitle() const override;
    QIcon toolbarItemIcon() const override;
    QString toolbarItemDescription() const override;
    QWidget* paneView() override { return this; }

private:
    QTabWidget* tabView_;
};

}  // namespace morlane

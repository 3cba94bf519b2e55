#pragma once

#include <QIcon>
#include <QString>

class QWidget;

namespace morlane {

// One pane of the settings window: what its toolbar button shows and the
// view it brings up. The window takes the view into its own layout.
class SettingsPane {
public:
    virtual ~SettingsPane() = default;

    virtual QString paneIdentifier() const = 0;
    virtual QString paneTitle() const = 0;
    virtual QIcon toolbarItemIcon() const = 0;
    // Read by assistive technology for the toolbar button.
    virtual QString toolbarItemDescription() const = 0;
    virtual QWidget* paneView() = 0;
};

}  // namespace morlane

/*
 * Hosts views made elsewhere as the tabs of one pane and finds a tab again by the back end it
 * serves. The constructor and later callers both go through addTab, which stores the identifier on
 * the view itself; selectTab reads it back from there, so no separate table has to follow the tab
 * order.
 */
#include "shell/settings/AccountSettingsViewController.h"

#include <QTabWidget>
#include <QVBoxLayout>

#include "foundation/LocalizedText.h"
#include "ui-kit/ImageAsset.h"

namespace morlane {

AccountSettingsViewController::AccountSettingsViewController(std::vector<Tab> tabs, QWidget* parent)
    : QWidget(parent), tabView_(new QTabWidget(this)) {
    setObjectName(QStringLiteral("AccountSettingsViewController"));
    tabView_->setObjectName(QStringLiteral("tabView"));
    tabView_->setDocumentMode(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(tabView_);
    for (auto& tab : tabs) addTab(std::move(tab));
}

namespace {

constexpr const char* backEndProperty = "backEnd";

}  // namespace

void AccountSettingsViewController::addTab(Tab tab, int position) {
    tab.view->setProperty(backEndProperty, tab.backEnd);
    tabView_->insertTab(position, tab.view, tab.label);
}

void AccountSettingsViewController::selectTab(const QString& backEnd) {
    // Tabs of no back end carry an empty string. Without this return an empty request would match
    // the first of them and move the user off the current tab.
    if (backEnd.isEmpty()) return;
    for (int i = 0; i < tabView_->count(); ++i) {
        if (tabView_->widget(i)->property(backEndProperty).toString() == backEnd) {
            tabView_->setCurrentIndex(i);
            return;
        }
    }
}

QString AccountSettingsViewController::paneIdentifier() const {
    return QStringLiteral("account");
}

QString AccountSettingsViewController::paneTitle() const {
    return QString::fromStdString(LocalizedText::account.value());
}

QIcon AccountSettingsViewController::toolbarItemIcon() const {
    return templateIcon(systemSymbol("person.circle"));
}

QString AccountSettingsViewController::toolbarItemDescription() const {
    return QString::fromStdString(LocalizedText::accountSettings.value());
}

}  // namespace morlane

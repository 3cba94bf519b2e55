#pragma once

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/qt/DesktopTools.h"
#include "ui-kit/toast/Toast.h"
#include "ui-kit/toast/ToastHostingView.h"

namespace morlane::test {

// Controls a person can use that carry no name (tests find controls by it).
inline std::vector<QWidget*> unnamedControls(QWidget& root) {
    std::vector<QWidget*> found;
    for (QWidget* child : root.findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(child) ||
                             qobject_cast<QLineEdit*>(child) || qobject_cast<QComboBox*>(child) ||
                             qobject_cast<QAbstractSlider*>(child);
        // Parts Qt makes inside its own controls (a combo box's line edit, a
        // line edit's clear button, a tab bar's scroll buttons, a tool bar's
        // extension) are theirs.
        const QWidget* parent = child->parentWidget();
        const bool internal =
            parent &&
            (qobject_cast<const QComboBox*>(parent) || qobject_cast<const QLineEdit*>(parent) ||
             parent->inherits("QTabBar") || child->objectName().startsWith(QStringLiteral("qt_")));
        if (control && !internal && child->objectName().isEmpty()) found.push_back(child);
    }
    return found;
}

// Whether a toast is up and has finished coming in (what a screenshot of
// it is to show).
inline bool toastIsIn(Toast& toast) {
    const auto views = toast.toastViews();
    return !views.empty() && views.back()->toastView() && !views.back()->isTransitioning();
}

// The title of the toast showing now, "" when none is up.
inline std::string toastTitle(Toast& toast) {
    if (toast.toastViews().empty()) return {};
    return toast.configuration().title;
}

}  // namespace morlane::test

#pragma once

#include <QString>
#include <array>

#include "foundation/LocalizedText.h"

namespace morlane {

// The general pane's hot-key rows, in the order they are shown: the
// shortcut's name, its caption and the object names of its container and
// caption label.
struct ShortcutRow {
    const char* name;
    const LocalizedText& caption;
    const char* container;
    const char* label;
};

inline const std::array<ShortcutRow, 4>& shortcutRows() {
    static const std::array<ShortcutRow, 4> rows{{
        {"toggleShowPanel", LocalizedText::openMorlane, "shortcutContainerView", "shortcutLabel"},
        {"switchNextTab", LocalizedText::nextTab, "nextTabContainer", "nextTabLabel"},
        {"switchPreviousTab", LocalizedText::previousTab, "previousTabContainer",
         "previousTabLabel"},
        {"newTab", LocalizedText::newTab, "newTabContainer", "newTabLabel"},
    }};
    return rows;
}

// The caption of a shortcut by its name; the name itself when unknown.
inline QString shortcutCaption(const QString& name) {
    for (const auto& row : shortcutRows())
        if (name == QLatin1String(row.name)) return QString::fromStdString(row.caption.value());
    return name;
}

}  // namespace morlane

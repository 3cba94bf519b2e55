/*
 * Checks GlobalShortcuts when it has nothing to grab keys from, with its settings held in memory.
 * Two names are registered with default keys, then a table of changes is applied to the same
 * object, and the outcome is read back both from that object and from the settings.
 */
#include <gtest/gtest.h>

#include <QKeySequence>

#include "platform/InMemoryDefaults.h"
#include "platform/qt/GlobalShortcuts.h"

// Without an X connection (offscreen here; a Wayland session alike) nothing
// is grabbed, nothing crashes, and the user's choices are still kept.
namespace morlane {
namespace {

TEST(GlobalShortcutsWithoutX11, KeepsChoicesAndSaysItCannotGrab) {
    InMemoryDefaults settings;
    GlobalShortcuts shortcuts(settings);
    EXPECT_FALSE(shortcuts.isAvailable());
    const QString name = QStringLiteral("toggleShowPanel");
    shortcuts.registerShortcut(name, QKeySequence::fromString(QStringLiteral("Ctrl+Alt+Space")),
                               [] {});
    shortcuts.registerShortcut(QStringLiteral("newTab"),
                               QKeySequence::fromString(QStringLiteral("Meta+Shift+N")), [] {});
    EXPECT_FALSE(shortcuts.isActive(name));
    EXPECT_EQ(shortcuts.shortcut(name), QKeySequence::fromString(QStringLiteral("Ctrl+Alt+Space")));

    struct Row {
        const char* name;
        const char* keys;
        GlobalShortcuts::Change result;
    };
    // The rows share one object, so their order matters. The first is answered unavailable yet
    // still gives Ctrl+Alt+K to toggleShowPanel, which is why newTab later finds those keys taken.
    // In the last row newTab asks for the keys it already has, and a name does not clash with
    // itself.
    const Row rows[] = {
        {"toggleShowPanel", "Ctrl+Alt+K", GlobalShortcuts::Change::unavailable},
        {"noSuchShortcut", "Ctrl+Alt+K", GlobalShortcuts::Change::unknownName},
        {"toggleShowPanel", "Ctrl+Alt", GlobalShortcuts::Change::unsupported},
        {"toggleShowPanel", "Ctrl+K, Ctrl+L", GlobalShortcuts::Change::unsupported},
        // Keys every program needs, and keys another name has, are refused
        // whether or not anything could be grabbed.
        {"toggleShowPanel", "K", GlobalShortcuts::Change::needsModifier},
        {"toggleShowPanel", "Shift+F5", GlobalShortcuts::Change::needsModifier},
        {"toggleShowPanel", "Meta+Shift+N", GlobalShortcuts::Change::taken},
        {"newTab", "Ctrl+Alt+K", GlobalShortcuts::Change::taken},
        {"newTab", "Meta+Shift+N", GlobalShortcuts::Change::unavailable},
    };
    for (const auto& row : rows)
        EXPECT_EQ(shortcuts.setShortcut(QString::fromUtf8(row.name),
                                        QKeySequence::fromString(QString::fromUtf8(row.keys))),
                  row.result)
            << row.name << " " << row.keys;
    // The five toggleShowPanel rows refused after the first left its choice in place, in the
    // object and in the settings.
    EXPECT_EQ(shortcuts.shortcut(name), QKeySequence::fromString(QStringLiteral("Ctrl+Alt+K")));
    EXPECT_EQ(settings.get(GlobalShortcuts::settingsKey(name)), "Ctrl+Alt+K");
}

}  // namespace
}  // namespace morlane

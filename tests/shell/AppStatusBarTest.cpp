#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include "shell/AppStatusBar.h"

namespace morlane {
namespace {

QStringList entryNames(const QMenu& menu) {
    QStringList names;
    for (const QAction* action : menu.actions())
        names << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    return names;
}

QAction* entry(const QMenu& menu, const char* name) {
    return menu.findChild<QAction*>(QString::fromLatin1(name));
}

TEST(AppStatusBar, TheMenuHoldsTheSevenEntriesInOrderWithTheirKeys) {
    QStringList called;
    AppStatusBar bar({.showPanel = [&] { called << QStringLiteral("show"); },
                      .showSettings = [&] { called << QStringLiteral("settings"); },
                      .checkForUpdates = [&] { called << QStringLiteral("update"); },
                      .sendFeedback = [&] { called << QStringLiteral("feedback"); },
                      .quit = [&] { called << QStringLiteral("quit"); }},
                     nullptr);
    const QMenu& menu = *bar.menu();
    EXPECT_EQ(
        entryNames(menu),
        (QStringList{QStringLiteral("openMorlane"), QStringLiteral("-"),
                     QStringLiteral("showSetting"), QStringLiteral("checkForUpdates"),
                     QStringLiteral("feedback"), QStringLiteral("-"), QStringLiteral("quit")}));
    struct Case {
        const char* name;
        const char* title;
        QKeySequence keys;
    };
    const Case cases[] = {
        {"openMorlane", "Open Morlane", QKeySequence(Qt::ALT | Qt::Key_Space)},
        {"showSetting", "Settings", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {"checkForUpdates", "Check for updates", QKeySequence()},
        {"feedback", "Feedback", QKeySequence()},
        {"quit", "Quit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
    for (const auto& c : cases) {
        QAction* action = entry(menu, c.name);
        ASSERT_NE(action, nullptr) << c.name;
        EXPECT_EQ(action->text(), QString::fromLatin1(c.title)) << c.name;
        EXPECT_EQ(action->shortcut(), c.keys) << c.name;
        EXPECT_TRUE(action->isVisible()) << c.name;
        action->trigger();
    }
    EXPECT_EQ(called, (QStringList{QStringLiteral("show"), QStringLiteral("settings"),
                                   QStringLiteral("update"), QStringLiteral("feedback"),
                                   QStringLiteral("quit")}));
    EXPECT_EQ(bar.statusItem()->contextMenu(), bar.menu());
    EXPECT_FALSE(bar.statusItem()->icon().isNull());
}

TEST(AppStatusBar, EntriesWhosePartIsMissingAreHidden) {
    AppStatusBar bar({.showPanel = [] {}, .checkForUpdates = [] {}, .quit = [] {}}, nullptr);
    EXPECT_FALSE(entry(*bar.menu(), "showSetting")->isVisible());
    EXPECT_FALSE(entry(*bar.menu(), "feedback")->isVisible());
    EXPECT_TRUE(entry(*bar.menu(), "openMorlane")->isVisible());
    EXPECT_TRUE(entry(*bar.menu(), "quit")->isVisible());
}

}  // namespace
}  // namespace morlane

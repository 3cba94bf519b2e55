/*
 * Checks the tray menu and the tray icon of AppStatusBar. The bar is built from a set of handlers,
 * and the tests look entries up by object name, trigger them and see which handlers ran or which
 * entries are hidden. The icon is painted on several tray colours and judged by the contrast of
 * its pixels. The last test joins the bar to a GlobalShortcuts over in-memory settings and watches
 * the open entry follow the panel's keys. There is no shared fixture: the tests build their own
 * bars.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

#include "platform/InMemoryDefaults.h"
#include "platform/qt/GlobalShortcuts.h"
#include "shell/AppStatusBar.h"
#include "tests/support/qt/Palettes.h"
#include "tests/support/qt/Screenshots.h"
#include "ui-kit/Contrast.h"

namespace morlane {
namespace {

// Hidden entries are listed as well, and separators appear as "-", so one comparison covers both
// the order and the grouping.
QStringList entryNames(const QMenu& menu) {
    QStringList names;
    for (const QAction* action : menu.actions())
        names << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    return names;
}

// Gives null when no action has that name, so callers that dereference the result at once rely on
// the entry being there, hidden or not.
QAction* entry(const QMenu& menu, const char* name) {
    return menu.findChild<QAction*>(QString::fromLatin1(name));
}

TEST(AppStatusBar, TheMenuHoldsTheSevenEntriesInOrderWithTheirKeys) {
    // Declared before the bar, whose handlers hold a reference to it.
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
        // Its keys are the hot-key part's, told through followPanelKeys.
        {"openMorlane", "Open Morlane", QKeySequence()},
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
        // No event loop runs between this and the check below, so the handlers have to be called
        // directly. The rows stand in menu order, and a handler that is missed, doubled or swapped
        // shows in the list.
        action->trigger();
    }
    EXPECT_EQ(called, (QStringList{QStringLiteral("show"), QStringLiteral("settings"),
                                   QStringLiteral("update"), QStringLiteral("feedback"),
                                   QStringLiteral("quit")}));
    EXPECT_EQ(bar.statusItem()->contextMenu(), bar.menu());
    EXPECT_FALSE(bar.statusItem()->icon().isNull());
}

// The share of the icon's drawn pixels that stand out from the tray (3:1,
// what a shape needs to be made out), the icon painted on the tray colour.
double standingOut(const QImage& icon, const QColor& tray, QImage& onTray) {
    // An opaque image filled with the tray colour first, so half-transparent pixels blend with it
    // and the contrast is measured on the colour one would see.
    onTray = QImage(icon.size(), QImage::Format_RGB32);
    onTray.fill(tray);
    // The temporary painter ends with this statement, before the pixels are read.
    QPainter(&onTray).drawImage(0, 0, icon);
    int drawn = 0;
    int distinct = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            // Pixels less than about half opaque, such as soft edges, count neither as drawn nor
            // as distinct.
            if (qAlpha(icon.pixel(x, y)) < 128) continue;
            ++drawn;
            distinct += contrastRatio(onTray.pixelColor(x, y), tray) >= 3.0;
        }
    }
    // With 200 drawn pixels of which 90 reach the contrast, this gives 0.45. An icon with nothing
    // drawn gives 0 instead of a division by zero, and so fails the check.
    return drawn ? static_cast<double>(distinct) / drawn : 0.0;
}

// Trays are light or dark whatever the application's own scheme: the icon
// must read on either, in either scheme.
TEST(AppStatusBar, TheTrayIconReadsOnLightAndDarkTraysInEitherScheme) {
    const QColor trays[] = {Qt::white, QColor(0xef, 0xef, 0xef), QColor(0x2b, 0x2b, 0x2b),
                            Qt::black};
    for (const bool darkScheme : {false, true}) {
        SCOPED_TRACE(darkScheme ? "dark scheme" : "light scheme");
        // In force before the bar is made, so the icon is taken under this scheme.
        test::ScopedApplicationPalette scheme(darkScheme ? test::darkPalette()
                                                         : test::lightPalette());
        AppStatusBar bar({.showPanel = [] {}}, nullptr);
        const QImage icon = bar.statusItem()
                                ->icon()
                                .pixmap(QSize(22, 22))
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32);
        // QIcon may hand out a pixmap of another size than asked for, and the sheet below is laid
        // out for 22 pixels.
        ASSERT_EQ(icon.size(), QSize(22, 22));
        // Four icons of 22 with five gaps of 8 make 128 pixels. The icons start at 8, 38, 68 and
        // 98, and their 30-pixel tiles start 4 to the left, so the tiles touch without
        // overlapping.
        QImage sheet(22 * 4 + 8 * 5, 22 + 16, QImage::Format_RGB32);
        sheet.fill(Qt::gray);
        QPainter painter(&sheet);
        int x = 8;
        for (const QColor& tray : trays) {
            SCOPED_TRACE(tray.name().toStdString());
            QImage onTray;
            // A share and not the whole, so an icon with both light and dark parts can pass on
            // white and on black. Not fatal, so the sheet is still saved for a look when a tray
            // fails.
            EXPECT_GE(standingOut(icon, tray, onTray), 0.4);
            painter.fillRect(x - 4, 4, 30, 30, tray);
            painter.drawImage(x, 8, onTray);
            x += 30;
        }
        // The painter must let go of the sheet before it is scaled and saved.
        painter.end();
        test::saveScreenshot(
            sheet.scaled(sheet.size() * 4),
            darkScheme ? QStringLiteral("tray-icon-dark") : QStringLiteral("tray-icon-light"));
    }
}

TEST(AppStatusBar, EntriesWhosePartIsMissingAreHidden) {
    // The handlers for settings and feedback are left out and so stay empty. Their entries remain
    // in the menu, hidden, which is why the lookups still find them.
    AppStatusBar bar({.showPanel = [] {}, .checkForUpdates = [] {}, .quit = [] {}}, nullptr);
    EXPECT_FALSE(entry(*bar.menu(), "showSetting")->isVisible());
    EXPECT_FALSE(entry(*bar.menu(), "feedback")->isVisible());
    EXPECT_TRUE(entry(*bar.menu(), "openMorlane")->isVisible());
    EXPECT_TRUE(entry(*bar.menu(), "quit")->isVisible());
}

// The entry names the toggle keys the user has, from the start and after
// each change, never keys of its own. (Offscreen nothing is grabbed, so the
// keys in effect are the ones shown.)
TEST(AppStatusBar, OpenMorlaneShowsThePanelToggleKeysAsBoundAndFollowsChanges) {
    const auto ctrlAltSpace = QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Space);
    const auto chosen = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K);
    struct Case {
        const char* stored;
        QKeySequence shown;
    };
    // Three different beginnings: nothing stored gives the default, a stored sequence wins over
    // it, and "none" means the user wants no keys, which must not fall back to the default.
    const Case cases[] = {{"", ctrlAltSpace}, {"Ctrl+Shift+K", chosen}, {"none", QKeySequence()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Fresh for each row, so no keys carry over. At the end of a turn the bar goes first, then
        // the shortcuts it follows, then the settings.
        InMemoryDefaults settings;
        if (*c.stored)
            settings.set(GlobalShortcuts::settingsKey(QStringLiteral("toggleShowPanel")),
                         std::string(c.stored));
        GlobalShortcuts shortcuts(settings);
        // The answers expected from setShortcut below hold for this route alone, so the row stops
        // if another was chosen.
        ASSERT_EQ(shortcuts.route(), GlobalShortcuts::Route::none);
        AppStatusBar bar({.showPanel = [] {}}, nullptr);
        // Kept through all the changes below, so the bar has to update this very action and not
        // put another in its place.
        QAction* open = entry(*bar.menu(), "openMorlane");
        bar.followPanelKeys(shortcuts);
        // Registered after the bar follows, as at start-up.
        shortcuts.registerShortcut(QStringLiteral("toggleShowPanel"), ctrlAltSpace, [] {});
        // Comes after the panel's own registration, so an entry that took whatever keys were
        // registered last would show Meta+Shift+N here.
        shortcuts.registerShortcut(QStringLiteral("newTab"),
                                   QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_N), [] {});
        EXPECT_EQ(open->shortcut(), c.shown);
        EXPECT_NE(open->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Space));

        const auto altP = QKeySequence(Qt::ALT | Qt::Key_P);
        // The answer says the keys could not be put into effect, yet the choice is kept and the
        // entry must show it.
        EXPECT_EQ(shortcuts.setShortcut(QStringLiteral("toggleShowPanel"), altP),
                  GlobalShortcuts::Change::unavailable);
        EXPECT_EQ(open->shortcut(), altP);
        // Another name's keys leave the entry alone.
        shortcuts.setShortcut(QStringLiteral("newTab"), QKeySequence(Qt::META | Qt::Key_T));
        EXPECT_EQ(open->shortcut(), altP);
        // Returns to the keys given at registration, not to those stored at the start: the row
        // that began with Ctrl+Shift+K also ends up at Ctrl+Alt+Space.
        shortcuts.resetShortcut(QStringLiteral("toggleShowPanel"));
        EXPECT_EQ(open->shortcut(), ctrlAltSpace);
        // Unlike a reset, an empty sequence is a choice of its own: the entry loses its keys and
        // the default does not come back.
        shortcuts.setShortcut(QStringLiteral("toggleShowPanel"), QKeySequence());
        EXPECT_EQ(open->shortcut(), QKeySequence());
    }
}

}  // namespace
}  // namespace morlane

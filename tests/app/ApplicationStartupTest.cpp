#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "app/Application.h"
#include "platform/FileUrl.h"
#include "platform/qt/IniDefaults.h"
#include "shell/HomeWindow.h"
#include "shell/SingleInstance.h"
#include "shell/core/ScreenshotFiles.h"
#include "shell/core/ShellDefaultsKeys.h"
#include "shell/settings/SettingsWindow.h"
#include "shell/settings/SettingsWindowController.h"
#include "tests/app/AppHome.h"
#include "tests/store/OldFileFixture.h"
#include "ui-kit/AlertDialog.h"
#include "ui-kit/toast/AlertToastView.h"

namespace morlane {
namespace {

class ApplicationStartupTest : public test::AppHome {
protected:
    // Starts an application and runs the event loop until its launch steps
    // are done (bounded); its steps.
    std::vector<std::string> startAndFinishLaunching(const std::function<void()>& whileUp = {}) {
        SingleInstance instance(QString::fromStdString(at("runtime")));
        EXPECT_TRUE(instance.claim());
        Application application(instance);
        application.start();
        const auto launched = [&] {
            const auto& steps = application.startupSteps();
            return std::find(steps.begin(), steps.end(), "hotKeys") != steps.end();
        };
        QDeadlineTimer bound(60000);
        while (!launched() && !bound.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Whatever the launch still does runs before the application goes.
        QCoreApplication::processEvents();
        if (whileUp) whileUp();
        return application.startupSteps();
    }
};

TEST_F(ApplicationStartupTest, StartsInOrderAndClearsTheImageCacheOnlyOnce) {
    // An image left in the cache by an earlier version.
    const auto cached = home.path() / "cache" / "morlane" / "images" / "old-entry";
    std::filesystem::create_directories(cached.parent_path());
    std::ofstream(cached) << "image";

    const std::vector<std::string> first = startAndFinishLaunching();
    EXPECT_EQ(first, (std::vector<std::string>{"statusItem", "databases", "panel", "launchHandler",
                                               "crashReports", "cloud", "tokenCalculator",
                                               "hotKeys", "screenshots", "clearCache"}));
    EXPECT_FALSE(std::filesystem::exists(cached));

    std::filesystem::create_directories(cached.parent_path());
    std::ofstream(cached) << "image";
    const std::vector<std::string> second = startAndFinishLaunching();
    EXPECT_EQ(second, (std::vector<std::string>{"statusItem", "databases", "panel", "launchHandler",
                                                "crashReports", "cloud", "tokenCalculator",
                                                "hotKeys", "screenshots"}));
    EXPECT_TRUE(std::filesystem::exists(cached));
}

// Without a tray host the start-up hint is how a new user learns to call
// the panel up again. Here no key reaches the program and no pointer is
// followed, so the hint names neither (a corner chosen on another session
// included) and gives the command a desktop shortcut can run.
TEST_F(ApplicationStartupTest, WithoutATrayTheHintNamesOnlyTheWaysThatWorkHere) {
    if (QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "this platform has a tray";
    {
        IniDefaults settings(IniDefaults::standardFilePath());
        settings.set(ShellDefaultsKeys::hotCorner(), std::int64_t{2});
    }
    std::optional<AlertToast> hint;
    startAndFinishLaunching([&] {
        QDeadlineTimer bound(10000);
        while (!hint && !bound.hasExpired()) {
            for (QWidget* widget : QApplication::allWidgets())
                if (auto* toast = qobject_cast<AlertToastView*>(widget))
                    if (toast->toast().title.value_or("").find("tray") != std::string::npos)
                        hint = toast->toast();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    });
    ASSERT_TRUE(hint.has_value()) << "no hint about the missing tray";
    const std::string detail = hint->subTitle.value_or("");
    EXPECT_NE(detail.find("morlane --toggle-panel"), std::string::npos) << detail;
    EXPECT_EQ(detail.find("hot corner"), std::string::npos) << detail;
    EXPECT_EQ(detail.find("Space"), std::string::npos) << detail;
}

// Without a tray settings are still reached: Ctrl+, in the panel, and a
// later "morlane --settings" (the launcher's Settings action) handed over
// to the running program.
TEST_F(ApplicationStartupTest, SettingsOpenByTheirKeysInThePanelAndByALaterLaunch) {
    const QString folder = QString::fromStdString(at("runtime"));
    SingleInstance instance(folder);
    ASSERT_TRUE(instance.claim());
    Application application(instance);
    application.start();
    const auto pump = [](const std::function<bool()>& done) {
        QDeadlineTimer bound(30000);
        while (!done() && !bound.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    };
    const auto settingsShown = [&] {
        const SettingsWindow* window = application.settingsWindowController().window();
        return window && window->isVisible();
    };
    ASSERT_TRUE(pump([&] { return application.panel()->isActiveWindow(); }));
    EXPECT_FALSE(settingsShown());
    QTest::keyClick(application.panel(), Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(pump(settingsShown)) << "Ctrl+, in the panel";
    application.settingsWindowController().window()->hide();

    auto handed = std::async(std::launch::async, [folder] {
        SingleInstance later(folder);
        return !later.claim() && later.handOver({"--settings"});
    });
    ASSERT_TRUE(pump([&] {
        return handed.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
    }));
    EXPECT_TRUE(handed.get());
    EXPECT_TRUE(pump(settingsShown)) << "morlane --settings";
}

// A shot sent with a message stays; one no message refers to any more goes
// at the next start.
TEST_F(ApplicationStartupTest, AStartRemovesTheScreenshotsNoMessageRefersTo) {
    startAndFinishLaunching();  // makes the database file
    const auto folder = ScreenshotFiles::folder();
    std::filesystem::create_directories(folder);
    const auto sent = folder / "Screen Shot 2024-05-01 at 09.15.30.png";
    const auto dropped = folder / "Screen Shot 2024-05-01 at 09.15.31.png";
    for (const auto& shot : {sent, dropped}) {
        std::ofstream(shot) << "png";
        std::filesystem::last_write_time(
            shot, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((documents() / "gptv3.sqlite").c_str(), &db), SQLITE_OK);
    const std::string insert =
        "INSERT INTO chatMessageFile (id, url, name, mode, type, messageId) VALUES ('F1', '" +
        fileUrlFromPath(sent) + "', 'shot', 'none', 'image', 'M1')";
    EXPECT_EQ(sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);

    startAndFinishLaunching();
    EXPECT_TRUE(std::filesystem::exists(sent));
    EXPECT_FALSE(std::filesystem::exists(dropped));
}

AlertDialog* openAlert() {
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* alert = dynamic_cast<AlertDialog*>(widget); alert && alert->isVisible())
            return alert;
    return nullptr;
}

// The earlier version's file holds a message the copy cannot read: the rest
// comes across, and the user is told in an alert over the panel, once.
TEST_F(ApplicationStartupTest, RowsTheCopyLeftOutAreToldInAnAlertOnce) {
    test::writeOldFile(documents() / "gpt.sqlite",
                       std::string(test::oldSchemaBefore209) + test::fontSizeAdded + test::oldRows +
                           "UPDATE chatMessage SET createdAt = 7 WHERE id = 'M2';");
    std::string told;
    startAndFinishLaunching([&] {
        QDeadlineTimer bound(10000);
        AlertDialog* alert = nullptr;
        while (!(alert = openAlert()) && !bound.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_NE(alert, nullptr) << "nothing was told";
        told = alert->findChild<QLabel*>(QStringLiteral("informativeText"))->text().toStdString();
        alert->findChild<QPushButton*>(QStringLiteral("ok"))->click();
        QCoreApplication::processEvents();
    });
    EXPECT_NE(told.find("1 row of the earlier version of Morlane"), std::string::npos) << told;
    EXPECT_NE(told.find("1 message (column \"createdAt\": not a date)"), std::string::npos) << told;

    bool toldAgain = false;
    startAndFinishLaunching([&] {
        // Only to see that nothing comes: the alert would be up by now.
        QDeadlineTimer quiet(1000);
        while (!quiet.hasExpired()) {
            toldAgain = toldAgain || openAlert();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    });
    EXPECT_FALSE(toldAgain);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((documents() / "gptv3.sqlite").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* count = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM chatMessage", -1, &count, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count, 0), 3);
    sqlite3_finalize(count);
    sqlite3_close(db);
}

}  // namespace
}  // namespace morlane

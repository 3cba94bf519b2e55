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

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QUrlQuery>

#include "app/Application.h"
#include "engine/ChatDefaultsKeys.h"
#include "foundation/LocalizedText.h"
#include "hosted-backend/HostedBackendSettings.h"
#include "platform/FileUrl.h"
#include "platform/qt/IniDefaults.h"
#include "shell/AppStatusBar.h"
#include "shell/HomeWindow.h"
#include "shell/SingleInstance.h"
#include "shell/core/ScreenshotFiles.h"
#include "shell/core/ShellDefaultsKeys.h"
#include "shell/settings/SettingsWindow.h"
#include "shell/settings/SettingsWindowController.h"
#include "tests/app/AppHome.h"
#include "tests/store/OldFileFixture.h"
#include "tests/support/qt/DesktopTools.h"
#include "ui-kit/AlertDialog.h"
#include "ui-kit/FeedbackMail.h"
#include "ui-kit/toast/AlertToastView.h"

namespace morlane {
namespace {

using test::runEventsUntil;

class ApplicationStartupTest : public test::AppHome {
protected:
    // Starts an application and runs the event loop until its launch steps
    // are done (bounded); its steps.
    std::vector<std::string> startAndFinishLaunching(const std::function<void()>& whileUp = {}) {
        return launch({}, [&](Application&) {
            if (whileUp) whileUp();
        });
    }

    // The same with the start's own arguments and the desktop's hooks.
    std::vector<std::string> launch(std::vector<std::string> arguments,
                                    const std::function<void(Application&)>& whileUp,
                                    ApplicationHooks hooks = {}) {
        SingleInstance instance(QString::fromStdString(at("runtime")));
        EXPECT_TRUE(instance.claim());
        Application application(instance, std::move(hooks));
        application.start(std::move(arguments));
        const auto launched = [&] {
            const auto& steps = application.startupSteps();
            return std::find(steps.begin(), steps.end(), "hotKeys") != steps.end();
        };
        EXPECT_TRUE(runEventsUntil(launched, 60000));
        // Whatever the launch still does runs before the application goes.
        QCoreApplication::processEvents();
        if (whileUp) whileUp(application);
        return application.startupSteps();
    }

    // Settings as the user leaves them in the file before a start.
    template <class T>
    void setBeforeStart(const DefaultsKey<T>& key, T value) {
        IniDefaults(IniDefaults::standardFilePath()).set(key, std::move(value));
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
    const auto pump = [](const std::function<bool()>& done) { return runEventsUntil(done, 30000); };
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

// Both ways to send feedback reach the user's mail program, with the
// address the installation set, or with no recipient when none is set.
TEST_F(ApplicationStartupTest, FeedbackFromTheTrayAndTheToolBarOpensTheMail) {
    struct Case {
        const char* name;
        std::string address;
        QString recipient;
    };
    const Case cases[] = {
        {"configured", "feedback@example.org", QStringLiteral("feedback@example.org")},
        {"none set", "", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setBeforeStart(feedbackAddressKey(), c.address);
        std::vector<QUrl> opened;
        ApplicationHooks hooks{.openUrl = [&](const QUrl& url) {
            opened.push_back(url);
            return true;
        }};
        launch(
            {},
            [&](Application& application) {
                auto* entry = application.statusBar()->menu()->findChild<QAction*>(
                    QStringLiteral("feedback"));
                ASSERT_NE(entry, nullptr);
                EXPECT_TRUE(entry->isVisible());
                entry->trigger();
                auto* button =
                    application.panel()->findChild<QPushButton*>(QStringLiteral("feedbackButton"));
                ASSERT_NE(button, nullptr);
                button->click();
            },
            std::move(hooks));
        ASSERT_EQ(opened.size(), 2u) << "the tray entry, then the tool bar's button";
        for (const QUrl& url : opened) {
            EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
            EXPECT_EQ(url.path(), c.recipient);
            EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
                      QStringLiteral("Morlane Feedback"));
        }
    }
}

// A first start acts on its own arguments as the running program acts on a
// later start's: the panel a start shows, then what they ask of it.
TEST_F(ApplicationStartupTest, AFirstStartActsOnItsOwnPanelArguments) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool pinned;
        bool shown;
    };
    const Case cases[] = {
        {"no arguments", {}, false, true},
        {"show", {"--show-panel"}, false, true},
        {"hide", {"--hide-panel"}, false, false},
        {"toggle", {"--toggle-panel"}, false, false},
        {"toggle, pinned", {"--toggle-panel"}, true, true},
        {"hide, pinned", {"--hide-panel"}, true, false},
        {"not ours", {"https://example.org"}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setBeforeStart(ChatDefaultsKeys::pinWindow(), c.pinned);
        launch(c.arguments, [&](Application& application) {
            HomeWindow& panel = *application.panel();
            EXPECT_EQ(panel.isVisible(), c.shown);
            EXPECT_EQ(panel.isDisplayed(), c.shown);
            // A panel left hidden still comes when called.
            application.postPanelRequest(PanelRequest::show);
            EXPECT_TRUE(panel.isVisible());
        });
    }
}

// A sign-in link that starts the program is taken, not dropped: the built-in
// service tab comes up on the account pane and says what became of it (here
// the sign-in was started by a program that has ended, so it is refused).
TEST_F(ApplicationStartupTest, AFirstStartTakesTheSignInLinkItWasStartedWith) {
    setBeforeStart(HostedBackendSettings::addressKey(), std::string("https://backend.example.org"));
    setBeforeStart(HostedBackendSettings::publicKeyKey(), std::string("public-key"));
    launch({"morlane-oauth://oauth/callback?code=c0de&state=s7a7e"}, [&](Application& application) {
        const std::string refused = LocalizedText::oauthCallbackNotPending.value();
        Toast& toast = application.toast();
        EXPECT_TRUE(runEventsUntil([&] {
            return !toast.toastViews().empty() && toast.configuration().title == refused;
        })) << "toast: "
            << toast.configuration().title;
        auto* window = application.settingsWindowController().window();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        auto* tab = window->findChild<QWidget*>(QStringLiteral("SettingBuildInAPIView"));
        ASSERT_NE(tab, nullptr);
        EXPECT_TRUE(tab->isVisible()) << "the tab that took the link is in front";
        EXPECT_TRUE(application.panel()->isVisible());
    });
}

}  // namespace
}  // namespace morlane

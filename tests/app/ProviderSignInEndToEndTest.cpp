#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/Application.h"
#include "hosted-backend/BackendService.h"
#include "hosted-backend/HostedBackendSettings.h"
#include "platform/qt/IniDefaults.h"
#include "platform/qt/KeychainSecretStore.h"
#include "shell/SingleInstance.h"
#include "shell/core/DesktopRegistration.h"
#include "shell/settings/SettingBuildInAPIView.h"
#include "shell/settings/SettingsWindow.h"
#include "shell/settings/SettingsWindowController.h"
#include "tests/app/AppHome.h"
#include "tests/platform/qt/KeychainSupport.h"
#include "tests/support/FakeHostedBackend.h"
#include "tests/support/TempDir.h"
#include "tests/support/qt/Screenshots.h"

namespace morlane {
namespace {

// Follows the backend's redirects as a browser would, until the address is
// the app's callback, and hands that to the desktop's opener.
constexpr const char* standInBrowser = R"(#!/bin/sh
url="$1"
for step in 1 2 3 4 5 6; do
  case "$url" in
    morlane-oauth:*) exec xdg-open "$url" ;;
  esac
  url=$(curl -s --noproxy '*' -o /dev/null -D - "$url" | sed -n 's/^[Ll]ocation: *//p' | tr -d '\r')
  [ -n "$url" ] || exit 1
done
exit 1
)";

// A provider sign-in on the test desktop, end to end: the application in
// this process opens the backend's page through the desktop's opener; a
// stand-in browser (registered for http in a temporary XDG_DATA_HOME)
// follows the fake backend's redirects and opens the callback link, which
// starts the real `morlane`; that start hands the link over to the running
// one, which signs in.
class ProviderSignInEndToEndTest : public test::AppHome {
protected:
    void SetUp() override {
        if (!test::onTestDesktop())
            GTEST_SKIP() << "needs the test desktop: run it through scripts/test-desktop.sh";
        forgetKeptSession();
        AppHome::SetUp();
        if (HasFatalFailure()) return;
        std::filesystem::create_directories(at("runtime"));
        std::filesystem::permissions(at("runtime"), std::filesystem::perms::owner_all);

        IniDefaults settings(IniDefaults::standardFilePath());
        settings.set(HostedBackendSettings::addressKey(), fake.address());
        settings.set(HostedBackendSettings::publicKeyKey(), fake.publicKey());

        // What the real program does at its first start, and a browser.
        const auto registered =
            DesktopRegistration::registerProgram(MORLANE_EXECUTABLE, at("data"), at("config"));
        ASSERT_EQ(registered.failure, "");
        const auto browser = home.write("stand-in-browser", standInBrowser);
        std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
        home.write(
            "data/applications/stand-in-browser.desktop",
            "[Desktop Entry]\nType=Application\nName=Stand-in browser\nExec=" + browser.string() +
                " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
        QProcess mime;
        mime.start(QStringLiteral("xdg-mime"),
                   {QStringLiteral("default"), QStringLiteral("stand-in-browser.desktop"),
                    QStringLiteral("x-scheme-handler/http")});
        ASSERT_TRUE(mime.waitForFinished(10000));
        ASSERT_EQ(mime.exitCode(), 0) << mime.readAllStandardError().toStdString();
    }

    void TearDown() override {
        if (test::onTestDesktop()) forgetKeptSession();
    }

    // The session item of the program's own keychain service, which the
    // application under test reads and writes.
    static void forgetKeptSession() {
        KeychainSecretStore keychain([](const KeychainSecretStore::Failure&) {});
        keychain.setData(std::string(BackendService::sessionItem), std::nullopt);
        EXPECT_TRUE(keychain.waitForWrites(std::chrono::seconds(10)));
    }

    [[nodiscard]] static bool runUntil(const std::function<bool()>& done, int limitMs) {
        QDeadlineTimer bound(limitMs);
        while (!done()) {
            if (bound.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    static void finishLaunching(Application& application) {
        ASSERT_TRUE(runUntil(
            [&] {
                const auto& steps = application.startupSteps();
                return std::find(steps.begin(), steps.end(), "tokenCalculator") != steps.end();
            },
            60000));
    }

    // The built-in service tab of the account pane, brought up.
    static SettingBuildInAPIView* accountTab(Application& application) {
        application.settingsWindowController().show(QStringLiteral("account"));
        auto* window = application.settingsWindowController().window();
        auto* tab =
            window ? window->findChild<QWidget*>(QStringLiteral("SettingBuildInAPIView")) : nullptr;
        return static_cast<SettingBuildInAPIView*>(tab);
    }

    static bool signedIn(SettingBuildInAPIView& tab) {
        return !tab.findChild<QPushButton*>(QStringLiteral("signOutButton"))->isHidden();
    }
    static std::string status(SettingBuildInAPIView& tab) {
        return tab.findChild<QLabel*>(QStringLiteral("statusLabel"))->text().toStdString();
    }

    test::FakeHostedBackend fake;
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR", at("runtime")};
    // The desktop's opener then goes by the XDG defaults alone.
    test::ScopedEnv desktop{"XDG_CURRENT_DESKTOP", ""};
};

TEST_F(ProviderSignInEndToEndTest, TheBrowsersCallbackSignsTheRunningProgramInAndARestartKeepsIt) {
    {
        SingleInstance instance(QString::fromStdString(at("runtime")));
        ASSERT_TRUE(instance.claim());
        Application application(instance);
        application.start();
        finishLaunching(application);
        auto* tab = accountTab(application);
        ASSERT_NE(tab, nullptr);
        ASSERT_FALSE(signedIn(*tab));
        // The account pane's third tab, after OpenAI and Azure; cloud sync's
        // comes last.
        auto* tabs = application.settingsWindowController().window()->findChild<QTabWidget*>(
            QStringLiteral("tabView"));
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(tabs->count(), 4);
        EXPECT_EQ(tabs->indexOf(tab), 2);
        EXPECT_EQ(tabs->tabText(2).toStdString(), "Built-in service");
        EXPECT_EQ(tabs->tabText(3).toStdString(), "Cloud");

        tab->findChild<QPushButton*>(QStringLiteral("googleButton"))->click();
        EXPECT_TRUE(runUntil([&] { return signedIn(*tab); }, 60000))
            << "status: " << status(*tab) << ", authorizations: " << fake.authorizations().size()
            << ", exchanges: " << fake.codeExchanges();
        EXPECT_EQ(status(*tab), "Signed in as octo@example.org");
        EXPECT_EQ(fake.authorizations().size(), 1u);
        EXPECT_EQ(fake.codeExchanges(), 1u);
        test::saveScreenshot(*tab, QStringLiteral("signin-end-to-end-signed-in"));
    }

    // The next start reads the session kept in the keychain: signed in with
    // no further sign-in.
    SingleInstance instance(QString::fromStdString(at("runtime")));
    ASSERT_TRUE(instance.claim());
    Application application(instance);
    application.start();
    finishLaunching(application);
    auto* tab = accountTab(application);
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(runUntil([&] { return signedIn(*tab); }, 10000));
    EXPECT_EQ(status(*tab), "Signed in as octo@example.org");
    EXPECT_EQ(fake.codeExchanges(), 1u);
    EXPECT_EQ(fake.count("POST", "/auth/v1/token?grant_type=password"), 0u);
}

}  // namespace
}  // namespace morlane

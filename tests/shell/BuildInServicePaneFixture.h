#pragma once

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai-client/CurlURLSession.h"
#include "engine/ChatError.h"
#include "hosted-backend/BackendService.h"
#include "hosted-backend/HostedBackendSettings.h"
#include "platform/NotificationCenter.h"
#include "platform/qt/IniDefaults.h"
#include "platform/qt/KeychainSecretStore.h"
#include "platform/qt/QtScheduler.h"
#include "shell/core/ShellNotifications.h"
#include "shell/settings/SettingBuildInAPIView.h"
#include "tests/platform/qt/KeychainSupport.h"
#include "tests/shell/SettingsTestSupport.h"
#include "tests/support/FakeHostedBackend.h"
#include "tests/support/TempDir.h"
#include "ui-kit/toast/Toast.h"

namespace morlane::test {

// Stands in for the browser: keeps the addresses the pane asks the desktop
// to open instead of opening them.
class OpenedLinks : public QObject {
    Q_OBJECT
public:
    std::vector<std::string> links;
public Q_SLOTS:
    void open(const QUrl& url) { links.push_back(url.toString(QUrl::FullyEncoded).toStdString()); }
};

// The event loop with the service's timers run a thousand times sooner, so
// a sign-in's ten minutes pass in less than a second.
class HurriedScheduler final : public Scheduler {
public:
    explicit HurriedScheduler(Scheduler& inner) : inner_(inner) {}
    void post(Work work) override { inner_.post(std::move(work)); }
    Cancellable after(double seconds, Work work) override {
        return inner_.after(seconds / 1000, std::move(work));
    }
    Cancellable every(double seconds, Work work) override {
        return inner_.every(seconds / 1000, std::move(work));
    }
    bool isMainThread() const override { return inner_.isMainThread(); }

private:
    Scheduler& inner_;
};

// The built-in service tab over a real service: the fake backend on
// loopback, the settings in an INI file, the session in the test desktop's
// real keyring (under a service of this program's own), the Qt event loop.
class BuildInServicePaneTest : public ::testing::Test {
public:
    using TimePoint = BackendService::TimePoint;

    void SetUp() override {
        if (!onTestDesktop())
            GTEST_SKIP() << "needs the test desktop's private keyring: run it through "
                            "scripts/test-desktop.sh (test.sh does)";
        configure(fake.address(), fake.publicKey());
        secrets = loadedKeychain();
        ASSERT_EQ(secrets->unavailableReason(), std::nullopt);
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    }

    void TearDown() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        fake.releaseStalls();
        toast.dismiss();
        pane.reset();
        service.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!secrets) return;
        secrets->setData(std::string(BackendService::sessionItem), std::nullopt);
        EXPECT_TRUE(secrets->waitForWrites(std::chrono::seconds(10)));
    }

    void configure(const std::string& address, const std::string& key) {
        defaults.set(HostedBackendSettings::addressKey(), address);
        defaults.set(HostedBackendSettings::publicKeyKey(), key);
    }

    std::unique_ptr<KeychainSecretStore> loadedKeychain() {
        auto store = std::make_unique<KeychainSecretStore>(
            [](const KeychainSecretStore::Failure&) {},
            KeychainSecretStore::Options{
                .service = QStringLiteral("com.veldarine.gpt.signin-test-%1")
                               .arg(QCoreApplication::applicationPid()),
                .keyPrefix = "com.veldarine.gpt."});
        bool loaded = false;
        store->load({std::string(BackendService::sessionItem)}, [&] { loaded = true; });
        EXPECT_TRUE(runEventsUntil([&] { return loaded; }));
        return store;
    }

    // The service as the application makes it, and the pane over it, shown.
    SettingBuildInAPIView& open() {
        service = BackendService::make({.scheduler = *serviceScheduler,
                                        .defaults = defaults,
                                        .secrets = *secrets,
                                        .transport = transport,
                                        .clock = [this] { return now(); }});
        pane = std::make_unique<SettingBuildInAPIView>(
            SettingBuildInAPIView::Services{service, notifications, toast, defaults});
        pane->resize(560, 420);
        pane->show();
        settle();
        return *pane;
    }

    TimePoint now() const {
        return std::chrono::system_clock::now() +
               std::chrono::duration_cast<TimePoint::duration>(clockSkew);
    }

    // Runs what is posted, and what that posts in turn (published values
    // reach the pane a turn late).
    void settle() {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    template <class T = QWidget>
    T* child(const char* name) {
        auto* found = pane->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void type(const char* field, const std::string& text) {
        child<QLineEdit>(field)->setText(QString::fromStdString(text));
    }
    void click(const char* button) { child<QPushButton>(button)->click(); }
    std::string status() { return child<QLabel>("statusLabel")->text().toStdString(); }

    // Waits for a toast that is no loading toast, and gives its title.
    std::string resultToast() {
        const bool shown = waitUntil([&] {
            return !toast.toastViews().empty() &&
                   toast.configuration().alertType.kind != AlertToast::AlertType::Kind::loading;
        });
        return shown ? toast.configuration().title : "(no toast)";
    }
    bool showsLoading() {
        return !toast.toastViews().empty() &&
               toast.configuration().alertType.kind == AlertToast::AlertType::Kind::loading;
    }
    bool resultIsError() {
        return toast.configuration().alertType.color.named() ==
               &toastKindLook(ToastKind::error).color;
    }

    // Signs the account in through the pane and waits for the display.
    void signInThroughThePane(const std::string& email = "ada@example.org",
                              const std::string& password = "correct horse") {
        type("emailField", email);
        type("passwordField", password);
        click("signInButton");
        ASSERT_TRUE(waitUntil([&] { return signOutShown(); }));
    }
    bool signOutShown() { return !child<QPushButton>("signOutButton")->isHidden(); }

    // A provider sign-in as the browser completes it: the button, the
    // backend's redirect to the provider and back, the callback handed over.
    std::string providerCallback(const char* button = "googleButton") {
        const auto before = browser.links.size();
        click(button);
        EXPECT_TRUE(waitUntil([&] { return browser.links.size() > before; }));
        return browser.links.size() > before ? fake.followSignIn(browser.links.back()) : "";
    }
    void handOver(const std::string& link) {
        notifications.post(ShellNotifications::oauthCallBack, link);
    }

    // What the next start finds in the keychain, once the writes are done.
    std::optional<std::string> keptItem() {
        EXPECT_TRUE(secrets->waitForWrites(std::chrono::seconds(10)));
        return loadedKeychain()->text(std::string(BackendService::sessionItem));
    }

    FakeHostedBackend fake;
    TempDir folder;
    IniDefaults defaults{QString::fromStdString((folder.path() / "morlane.ini").string())};
    QtScheduler scheduler;
    Scheduler* serviceScheduler = &scheduler;
    NotificationCenter notifications{scheduler};
    Toast toast{scheduler, toastWording};
    std::shared_ptr<CurlURLSession> transport = std::make_shared<CurlURLSession>();
    std::unique_ptr<KeychainSecretStore> secrets;
    std::shared_ptr<BackendService> service;
    std::unique_ptr<SettingBuildInAPIView> pane;
    OpenedLinks browser;
    std::chrono::duration<double> clockSkew{0};
};

}  // namespace morlane::test

// The "Cloud" tab of the account pane with cloud sync behind it, against the
// PostgreSQL server test.sh starts, on the test display.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "engine/ChatError.h"
#include "foundation/LocalizedText.h"
#include "platform/InMemoryDefaults.h"
#include "platform/InMemorySecretStore.h"
#include "platform/qt/QtScheduler.h"
#include "shell/settings/SettingCloudView.h"
#include "sync/CloudSync.h"
#include "tests/shell/SettingsTestSupport.h"
#include "tests/support/qt/Palettes.h"
#include "tests/support/qt/Screenshots.h"
#include "tests/sync/PgScratch.h"
#include "ui-kit/NamedColors.h"
#include "ui-kit/toast/Toast.h"

namespace morlane {
namespace {

using ::testing::HasSubstr;
using State = CloudAccountStatus::State;

// A keychain whose writes answer only when the test says, as a slow or
// locked keyring does; `refuse` makes them fail.
class HeldSecrets final : public SecretStore {
public:
    // Reads are answered at once from the inner store, so a write still held back is not visible
    // yet.
    std::optional<Bytes> data(const std::string& name) const override { return inner.data(name); }
    void setData(const std::string& name, std::optional<Bytes> value, Done done) override {
        // Name, value and callback are kept by value, because the caller may have returned, or its
        // pane may be gone, by the time the answer is given.
        held.push_back([this, name, value = std::move(value), done = std::move(done)] {
            // Looked at when the write is answered, not when it is asked for, so a test can decide
            // the outcome after the click on Save.
            if (refuse) {
                if (done) done({false, "The keyring is locked"});
                return;
            }
            // The value is in the store before the callback runs, so a callback that reads it back
            // finds it.
            inner.setData(name, value);
            if (done) done({true, {}});
        });
    }
    // Answers the waiting writes in the order in which they came. The list is emptied first, so a
    // write asked for from within a callback waits for the next answer() and does not alter the
    // list being walked.
    void answer() {
        auto answers = std::exchange(held, {});
        for (auto& a : answers) a();
    }
    InMemorySecretStore inner;
    // Its emptiness also tells a test that no write was asked for.
    std::vector<std::function<void()>> held;
    bool refuse = false;
};

class CloudTabTest : public ::testing::Test {
protected:
    // Sync as the application makes it; started, it reads the settings and
    // asks the server at once.
    void makeSync(SecretStore& store, bool started = true) {
        // The store is chosen by the test and must be the one given to makeView(), or sync and
        // pane would look at different passwords.
        sync = CloudSync::make({scheduler, defaults, store, CloudSync::postgres()});
        if (started) sync->startSync(nullptr);
    }

    // Needs makeSync() first, as the view takes its account status from sync. The callback counts
    // each change before passing it on, as the application would, so tests can tell how often sync
    // was told.
    std::unique_ptr<SettingCloudView> makeView(SecretStore& store) {
        auto view = std::make_unique<SettingCloudView>(
            SettingCloudView::Services{.defaults = defaults,
                                       .secrets = store,
                                       .toast = toast,
                                       .status = sync->accountStatus(),
                                       .settingsChanged = [this] {
                                           ++changes;
                                           sync->settingsChanged();
                                       }});
        view->resize(560, 420);
        view->show();
        return view;
    }

    // Returns void because ASSERT_NE needs that. The assert names the missing field and ends only
    // this helper, so the calling test goes on.
    static void type(QWidget& view, const char* field, const std::string& text) {
        auto* edit = view.findChild<QLineEdit*>(QString::fromLatin1(field));
        ASSERT_NE(edit, nullptr) << field;
        edit->setText(QString::fromStdString(text));
    }
    // Sets each of the five fields, so nothing typed for an earlier case remains when a view is
    // used again.
    static void fill(QWidget& view, const CloudServerSettings& settings,
                     const std::string& password) {
        type(view, "hostField", settings.host);
        type(view, "portField", std::to_string(settings.port));
        type(view, "databaseField", settings.database);
        type(view, "userField", settings.user);
        type(view, "passwordField", password);
    }
    static QPushButton* saveButton(QWidget& view) {
        return view.findChild<QPushButton*>(QStringLiteral("saveButton"));
    }
    static std::string statusLine(QWidget& view) {
        return view.findChild<QLabel*>(QStringLiteral("statusField"))->text().toStdString();
    }
    // The colour at the middle of the status light, as painted.
    static QColor dotColor(QWidget& view) {
        auto* dot = view.findChild<QWidget*>(QStringLiteral("statusDot"));
        // Middle and size are both taken from the grabbed image, so the point stays right on a
        // display that scales its pixels.
        const QImage image = dot->grab().toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }

    // Saves and waits until sync has answered for these settings and the
    // pane shows the answer.
    State saveAndSettle(QWidget& view) {
        // The click only starts the save; storing, checking and showing all follow later, which is
        // why the wait below looks at several conditions.
        saveButton(view)->click();
        const bool settled = test::waitUntil(
            [&] {
                // Waits in slices of 10 ms and lets Qt handle events in between, since the answer
                // reaches the pane through the event loop; one long wait here would hold that up.
                if (!sync->waitUntilIdle(std::chrono::milliseconds(10))) return false;
                QCoreApplication::processEvents();
                const auto state = sync->accountStatus().value().state;
                // Each condition closes a gap: Save is enabled again once the store has answered,
                // the state has left checking, and the label has caught up with the status.
                // Without the last, a caller could read the old line.
                return saveButton(view)->isEnabled() && state != State::checking &&
                       statusLine(view) == describe(sync->accountStatus().value());
            },
            30000);
        // An EXPECT and not an ASSERT, as this function returns a value; after a timeout the
        // caller still gets the last state and compares it.
        EXPECT_TRUE(settled) << describe(sync->accountStatus().value());
        return sync->accountStatus().value().state;
    }

    void TearDown() override {
        // The toast goes and sync stops while the members they use still exist. Deferred deletions
        // are then sent by hand, because no event loop runs here to do it.
        toast.dismiss();
        if (sync) sync->stop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Members are destroyed in reverse order, so the scheduler, settings and store declared here
    // outlive the toast and the sync built on them.
    QtScheduler scheduler;
    InMemoryDefaults defaults;
    InMemorySecretStore secrets;
    Toast toast{scheduler, toastWording};
    std::shared_ptr<CloudSync> sync;
    int changes = 0;
};

TEST_F(CloudTabTest, WhatTheServerSaysShowsInWordsAndColour) {
    if (!test::testServer()) GTEST_SKIP() << test::noTestServer;
    // Two separate databases: alice is given the first and may create tables in it, while bob is
    // merely a user in the second and may not.
    test::PgScratch owned(*test::testServer());
    const auto alice = owned.addUser("alice");
    owned.giveDatabaseTo(alice);
    test::PgScratch bare(*test::testServer());
    const auto bob = bare.addUser("bob");

    struct Case {
        const char* name;
        CloudServerSettings settings;
        std::string password;
        State state;
        std::string said;  // what the status line holds besides the state's words
        // A pointer to the colour asset, so its value is looked up when the check runs and not
        // when the table is built.
        const ColorAsset* dot;
    };
    // The last row's host begins with a slash, which PostgreSQL clients take as a socket folder.
    // As the folder does not exist, the attempt fails locally without any network.
    const Case cases[] = {
        {"the owner, who makes the tables", owned.settingsFor(alice),
         test::PgScratch::passwordOf(alice), State::available, "", &NamedColors::green()},
        {"a wrong password", owned.settingsFor(alice), "not-the-password", State::authentication,
         "password", &NamedColors::red()},
        {"no tables and no right to make them", bare.settingsFor(bob),
         test::PgScratch::passwordOf(bob), State::schema, "sync/sql/morlane-cloud.sql",
         &NamedColors::red()},
        {"no server in that folder",
         {"/nonexistent-morlane-socket", 5432, "m", "alice"},
         "pw",
         State::unreachable,
         "",
         &NamedColors::red()},
    };
    makeSync(secrets);
    // One view serves all the rows, so each result also has to replace the text and colour of the
    // one before.
    auto view = makeView(secrets);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fill(*view, c.settings, c.password);
        EXPECT_EQ(saveAndSettle(*view), c.state);
        // Describing the state with no detail gives its bare words, which must occur in the line
        // whatever the server's message adds to them.
        EXPECT_THAT(statusLine(*view), HasSubstr(describe({c.state, {}})));
        EXPECT_THAT(statusLine(*view), HasSubstr(c.said));
        EXPECT_EQ(dotColor(*view).rgb(), c.dot->color().rgb())
            << dotColor(*view).name().toStdString();
        // What was saved is what the next start reads.
        EXPECT_EQ(CloudServerSettings::load(defaults), c.settings);
        EXPECT_EQ(CloudServerSettings::loadPassword(secrets), c.password);
        toast.dismiss();
    }
    // Emptied, sync is off: not an error, and the password item is gone.
    fill(*view, {"", 5432, "", ""}, "");
    // Emptied fields count as a valid save, unlike a half-filled form, and the light takes the
    // palette's neutral colour instead of red.
    EXPECT_EQ(saveAndSettle(*view), State::notConfigured);
    EXPECT_EQ(CloudServerSettings::loadPassword(secrets), std::nullopt);
    EXPECT_EQ(dotColor(*view).rgb(), view->palette().color(QPalette::Mid).rgb());
}

TEST_F(CloudTabTest, RefusedFieldsStoreNothingAndSayWhy) {
    const CloudServerSettings stored{"db.example.org", 5432, "morlane", "alice"};
    stored.save(defaults);
    // Sync is made but not started: the view needs its status object, while the example host must
    // not be contacted.
    makeSync(secrets, false);
    auto view = makeView(secrets);
    struct Case {
        const char* name;
        // Only the fields that differ from the valid settings, applied on top of them.
        std::vector<std::pair<const char*, const char*>> typed;
        // A reference, so the test can tell by address which text a row means.
        const LocalizedText& toast;
    };
    const Case cases[] = {
        {"no database", {{"databaseField", "  "}}, LocalizedText::cloudFieldsMissing},
        {"two hosts",
         {{"hostField", "a.example.org,b.example.org"}},
         LocalizedText::cloudHostInvalid},
        {"port out of range", {{"portField", "70000"}}, LocalizedText::cloudPortInvalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each row from a complete, valid form, so the one field typed next is the sole
        // reason for the refusal.
        fill(*view, stored, "pw");
        for (const auto& [field, text] : c.typed) type(*view, field, text);
        saveButton(*view)->click();
        EXPECT_EQ(test::toastTitle(toast), c.toast.value());
        EXPECT_EQ(CloudServerSettings::load(defaults), stored);
        // The password was valid in each row, so its absence shows that the fields are checked
        // before anything goes to the keychain.
        EXPECT_EQ(CloudServerSettings::loadPassword(secrets), std::nullopt);
        EXPECT_EQ(changes, 0);
        if (&c.toast == &LocalizedText::cloudFieldsMissing) {
            EXPECT_TRUE(test::waitUntil([&] { return test::toastIsIn(toast); }));
            test::saveScreenshot(*view, QStringLiteral("cloud-tab-refused-fields"));
        }
        toast.dismiss();
    }
}

// Follows one save through a refused write, a delayed write and an unchanged form, to fix the
// order: password first, then settings, then the notice to sync.
TEST_F(CloudTabTest, SyncHearsOfNewSettingsOnlyOnceThePasswordIsStored) {
    HeldSecrets held;
    makeSync(held);
    auto view = makeView(held);
    fill(*view, {"/nonexistent-morlane-socket", 5432, "m", "alice"}, "first");
    saveButton(*view)->click();
    // The keychain has not answered: nothing is stored, Save waits.
    EXPECT_FALSE(saveButton(*view)->isEnabled());
    // Settings saved ahead of the password would leave a new host paired with an old password if
    // the write then failed.
    EXPECT_EQ(CloudServerSettings::load(defaults).host, "");
    EXPECT_EQ(changes, 0);
    held.refuse = true;
    held.answer();
    // A refusal has to give the button back, or the user could not try again.
    EXPECT_TRUE(saveButton(*view)->isEnabled());
    EXPECT_EQ(test::toastTitle(toast),
              LocalizedText::keychainWriteFailed.value() + " The keyring is locked");
    EXPECT_EQ(CloudServerSettings::load(defaults).host, "");
    EXPECT_EQ(changes, 0);
    toast.dismiss();

    // Accepted this time, with the pane closed before the answer: the save
    // still finishes.
    held.refuse = false;
    // The fields still hold what was typed before the refusal, so a second click is enough.
    saveButton(*view)->click();
    // The answer now arrives with no view to receive it, so finishing the save must not depend on
    // the view's own widgets.
    view.reset();
    held.answer();
    EXPECT_EQ(CloudServerSettings::load(defaults).host, "/nonexistent-morlane-socket");
    EXPECT_EQ(CloudServerSettings::loadPassword(held), "first");
    // One in all: the refused attempt added nothing and the accepted one was announced once.
    EXPECT_EQ(changes, 1);

    // A pane made now shows what is stored; saving it unchanged asks the
    // keychain nothing and checks the account again.
    view = makeView(held);
    EXPECT_EQ(view->findChild<QLineEdit*>(QStringLiteral("passwordField"))->text(),
              QStringLiteral("first"));
    EXPECT_EQ(view->findChild<QLineEdit*>(QStringLiteral("portField"))->text(),
              QStringLiteral("5432"));
    saveButton(*view)->click();
    // The password equals the stored one, so no write is waiting, and the save completes within
    // the click without answer().
    EXPECT_TRUE(held.held.empty());
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(test::toastTitle(toast), LocalizedText::saveSuccess.value());
}

TEST_F(CloudTabTest, EveryControlIsNamedAndTheTabReadsInLightAndDark) {
    if (!test::testServer()) GTEST_SKIP() << test::noTestServer;
    test::PgScratch scratch(*test::testServer());
    const auto alice = scratch.addUser("alice");
    scratch.giveDatabaseTo(alice);
    makeSync(secrets);
    const std::pair<const char*, QPalette> schemes[] = {{"light", test::lightPalette()},
                                                        {"dark", test::darkPalette()}};
    for (const auto& [scheme, palette] : schemes) {
        SCOPED_TRACE(scheme);
        // Declared before the view, so the view is created under this palette and is gone before
        // the scope ends.
        test::ScopedApplicationPalette applied(palette);
        auto view = makeView(secrets);
        EXPECT_TRUE(test::unnamedControls(*view).empty());
        // In the second round the store already holds the right password from the first, and
        // filling in the wrong one brings the refused state back for the dark picture.
        fill(*view, scratch.settingsFor(alice), "wrong");
        ASSERT_EQ(saveAndSettle(*view), State::authentication);
        toast.dismiss();
        test::saveScreenshot(*view,
                             QStringLiteral("cloud-tab-refused-%1").arg(QLatin1String(scheme)));
        type(*view, "passwordField", test::PgScratch::passwordOf(alice));
        ASSERT_EQ(saveAndSettle(*view), State::available);
        toast.dismiss();
        test::saveScreenshot(*view,
                             QStringLiteral("cloud-tab-connected-%1").arg(QLatin1String(scheme)));
    }
}

}  // namespace
}  // namespace morlane

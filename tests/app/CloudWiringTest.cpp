// Cloud sync as the application runs it: in process, against the PostgreSQL
// server test.sh starts and the test desktop's keyring.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <chrono>
#include <filesystem>

#include "app/Application.h"
#include "app/CloudWiring.h"
#include "engine/ChatError.h"
#include "platform/InMemoryDefaults.h"
#include "platform/InMemorySecretStore.h"
#include "platform/qt/IniDefaults.h"
#include "platform/qt/KeychainSecretStore.h"
#include "platform/qt/QtScheduler.h"
#include "shell/SingleInstance.h"
#include "store/AppDatabase.h"
#include "store/ChatAssistant.h"
#include "store/SqliteFileVersion.h"
#include "sync/PostgresCloud.h"
#include "tests/support/TempDir.h"
#include "tests/support/qt/DesktopTools.h"
#include "tests/sync/PgScratch.h"
#include "ui-kit/toast/Toast.h"

namespace morlane {
namespace {

// Going through cloudItem() gives the record the name and fields that ChatAssistant itself
// produces, so the application can read it like a row from another machine.
CloudWrite assistantRecord(const std::string& id, const std::string& name) {
    ChatAssistant assistant;
    assistant.id = id;
    assistant.name = name;
    assistant.model = "gpt-4";
    assistant.createdAt = 1700000000;
    const auto item = assistant.cloudItem();
    return {"chatAssistant", item.recordName, item.fields, false};
}

// Accepts connections on loopback and never says a word, as a server that
// hangs does.
class SilentServer {
public:
    // The zeroed address leaves the port at 0, so the kernel picks a free one at bind; getsockname
    // then reads it back, and ntohs turns it into host order. Once listen has run, the kernel
    // completes a client's TCP handshake by itself, even before accept() is called.
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(fd_, 4);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    // Connections stay open until here. Closing one earlier would end the client's wait with an
    // error, and the server would no longer hang.
    ~SilentServer() {
        for (int c : accepted_) ::close(c);
        ::close(fd_);
    }
    // True once a client has connected.
    bool accept() {
        // The zero timeout makes this a glance, not a wait, so it can be polled between events.
        // With nothing new pending, it still answers true if an earlier call took a connection.
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return !accepted_.empty();
        accepted_.push_back(::accept(fd_, nullptr, nullptr));
        return true;
    }
    int port = 0;

private:
    int fd_;
    std::vector<int> accepted_;
};

class CloudWiringTest : public ::testing::Test {
protected:
    // The scheduler comes before the toast, which takes it in its initialiser. Preferences and
    // secrets live in memory, so these tests leave the user's settings and keyring alone.
    QtScheduler scheduler;
    InMemoryDefaults defaults;
    InMemorySecretStore secrets;
    Toast toast{scheduler, toastWording};
};

TEST_F(CloudWiringTest, WithoutSettingsTheAccountIsAbsentAndUploadsFailAtOnce) {
    CloudWiring cloud({scheduler, defaults, secrets, toast});
    struct Listener final : CloudSubscriber {
        void handleCloudAction(const CloudAction& action) override {
            if (auto* account = std::get_if<CloudAction::AccountAvailable>(&action.event))
                accounts.push_back(account->available);
        }
        std::vector<bool> accounts;
    };
    // Subscribed before start(), so that the first account announcement cannot be missed.
    auto listener = std::make_shared<Listener>();
    cloud.service().subscribe(listener);
    cloud.start(nullptr);
    ASSERT_TRUE(test::runEventsUntil(
        [&] {
            return cloud.sync().accountStatus().value().state ==
                   CloudAccountStatus::State::notConfigured;
        },
        30000));
    // Waiting for sync to go idle before reading the list gives a second, unwanted announcement
    // the chance to show up; the comparison demands exactly one entry, false.
    ASSERT_TRUE(cloud.sync().waitUntilIdle(std::chrono::seconds(10)));
    EXPECT_EQ(listener->accounts, (std::vector<bool>{false}));

    std::optional<CloudBatchResult> upload;
    cloud.service().updateItems(CloudService::Database::privateZone,
                                {{Table::chatAssistant, "chatAssistant_a", {}}},
                                [&](const CloudBatchResult& result) { upload = result; });
    // No events are run between updateItems and this check, so the callback must have been called
    // before updateItems returned. A failure delivered later through the event loop would leave
    // `upload` empty.
    ASSERT_TRUE(upload.has_value());
    ASSERT_TRUE(std::holds_alternative<CloudFailure>(*upload));
    EXPECT_EQ(std::get<CloudFailure>(*upload).kind, CloudFailure::Kind::unavailable);
}

// The server is declared before the wiring and so destroyed after it: the connection stays open
// and mute through the whole of stop().
TEST_F(CloudWiringTest, QuittingDoesNotWaitForAServerThatHangs) {
    SilentServer server;
    CloudServerSettings{"127.0.0.1", server.port, "morlane", "alice"}.save(defaults);
    CloudServerSettings::savePassword(secrets, "secret");
    CloudWiring cloud({scheduler, defaults, secrets, toast});
    cloud.start(nullptr);
    // Sync's thread is inside its connection attempt, which would wait up
    // to PostgresCloud::connectLimit for an answer.
    ASSERT_TRUE(test::runEventsUntil([&] { return server.accept(); }, 30000));
    // The clock starts once the client is known to be connected. Half of connectLimit is the bound
    // because a stop() that sat out the attempt would take about the full limit and fail clearly.
    const auto before = std::chrono::steady_clock::now();
    cloud.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, PostgresCloud::connectLimit / 2);
}

// The application in this process as a new user on a machine whose other
// machine already syncs: settings in its preferences, the password in the
// desktop keyring.
class ApplicationSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both skips come before anything is written. GoogleTest still calls TearDown after a
        // skip, which is why that method checks scratch_.
        if (qEnvironmentVariableIsEmpty("MORLANE_TEST_DESKTOP"))
            GTEST_SKIP() << "needs the test desktop's keyring: run it through "
                            "scripts/test-desktop.sh (test.sh does)";
        if (!test::testServer()) GTEST_SKIP() << test::noTestServer;
        // The resources are copied beside this test's own executable, because the application runs
        // in this process. Without overwrite_existing, the copy would throw on the second run,
        // when the files are already there.
        const auto self = std::filesystem::read_symlink("/proc/self/exe");
        std::filesystem::create_directories(self.parent_path() / "resources");
        std::filesystem::copy(MORLANE_APP_RESOURCES, self.parent_path() / "resources",
                              std::filesystem::copy_options::overwrite_existing |
                                  std::filesystem::copy_options::recursive);
        storePassword(test::PgScratch::passwordOf(alice()));
    }
    void TearDown() override {
        // The keyring outlives the temporary folders, so the password is taken back here. A null
        // scratch_ means SetUp stopped before storing one.
        if (scratch_) storePassword(std::nullopt);
    }

    // Creates the scratch database and its user on first use, then returns the same name. The name
    // is the one addUser gives back, which queries must use instead of the literal "alice".
    const std::string& alice() {
        if (!scratch_) {
            scratch_ = std::make_unique<test::PgScratch>(*test::testServer());
            alice_ = scratch_->addUser("alice");
            scratch_->giveDatabaseTo(alice_);
        }
        return alice_;
    }

    // The item as the application files it, under its own service.
    void storePassword(const std::optional<std::string>& password) {
        // The store is local to this call, so the write is awaited before it goes away and before
        // the application looks for the password. A failed ASSERT leaves only this function, not
        // its caller.
        KeychainSecretStore keychain([](const KeychainSecretStore::Failure&) {});
        keychain.setText(std::string(CloudWiring::passwordItem), password);
        ASSERT_TRUE(keychain.waitForWrites(std::chrono::seconds(10)));
    }

    std::string at(const char* name) const { return (home.path() / name).string(); }

    // Names of the assistants in the local file.
    std::vector<std::string> localAssistants() {
        std::vector<std::string> names;
        sqlite3* db = nullptr;
        // Opened read-only, so polling before the application has made its file does not create an
        // empty one. A missing file or table gives an empty list, which hasLocal reads as "not
        // yet".
        const auto file = AppDatabase::fileLocation(SqliteFileVersion::v3).string();
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT name FROM chatAssistant ORDER BY name", -1,
                                   &statement, nullptr) == SQLITE_OK)
                while (sqlite3_step(statement) == SQLITE_ROW)
                    names.emplace_back(
                        reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
            // The statement is finalized before the close, since sqlite3_close refuses a
            // connection with live statements. Both calls accept null, and a handle from a failed
            // open needs closing too.
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return names;
    }
    bool hasLocal(const std::string& name) {
        const auto names = localAssistants();
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    // Whether the server holds the record as alice's, not deleted.
    bool onServer(const std::string& record) {
        // Asked through the admin connection, apart from the application's own, so the answer
        // reflects what the server has stored.
        return scratch_->admin()
                   .run(
                       "SELECT count(*) FROM morlane.records WHERE owner = $1 AND name = $2 "
                       "AND NOT deleted",
                       {alice_, record})
                   .text(0, 0) == "1";
    }

    // The folder must be declared before the variables, whose values at() builds from it. They are
    // set before SetUp runs, so the application's files land under this folder, and are restored
    // before it is removed.
    test::TempDir home;
    test::ScopedEnv homeVariable{"HOME", at("home")};
    test::ScopedEnv config{"XDG_CONFIG_HOME", at("config")};
    test::ScopedEnv data{"XDG_DATA_HOME", at("data")};
    test::ScopedEnv cache{"XDG_CACHE_HOME", at("cache")};
    test::ScopedEnv state{"XDG_STATE_HOME", at("state")};
    std::unique_ptr<test::PgScratch> scratch_;
    std::string alice_;
};

TEST_F(ApplicationSyncTest, TheAppFetchesAtLaunchFollowsPushesAndUploadsItsOwn) {
    // Alice's other machine has written an assistant.
    const auto settings = scratch_->settingsFor(alice());
    // Logs in as the same user the application will, so both write records under one owner.
    PostgresCloud other(settings.connectionParameters(test::PgScratch::passwordOf(alice())));
    ASSERT_EQ(other.checkAccount(), std::nullopt);
    ASSERT_EQ(other.createZone("pri-app"), std::nullopt);
    ASSERT_TRUE(std::holds_alternative<CloudModifyOutcome>(
        other.modify("pri-app", {assistantRecord("B", "From elsewhere")})));
    {
        // The block ends this writer before the application opens the same preferences file.
        IniDefaults preferences(IniDefaults::standardFilePath());
        settings.save(preferences);
    }

    SingleInstance instance(QString::fromStdString(at("runtime")));
    ASSERT_TRUE(instance.claim());
    {
        // The inner block is the application's lifetime: leaving it quits the program, so the
        // checks after it see only what was saved.
        Application application(instance);
        application.start();
        EXPECT_TRUE(test::runEventsUntil([&] { return hasLocal("From elsewhere"); }, 30000))
            << testing::PrintToString(localAssistants());
        // The default assistant this machine stored goes up.
        EXPECT_TRUE(test::runEventsUntil([&] { return onServer("chatAssistant_1"); }, 30000));

        // A change made elsewhere now arrives without anything asked.
        ASSERT_TRUE(std::holds_alternative<CloudModifyOutcome>(
            other.modify("pri-app", {assistantRecord("C", "Pushed")})));
        // Only events are run here; no fetch is called for, so the record can arrive only if the
        // application follows the server's changes.
        EXPECT_TRUE(test::runEventsUntil([&] { return hasLocal("Pushed"); }, 30000))
            << testing::PrintToString(localAssistants());
    }
    // Quit: the program's own rows all reached the server, and the local
    // file keeps what came.
    EXPECT_TRUE(hasLocal("Pushed"));
    EXPECT_TRUE(onServer("chatAssistant_1"));
}

}  // namespace
}  // namespace morlane

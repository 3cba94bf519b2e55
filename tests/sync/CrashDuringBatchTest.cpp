// A device killed while the server holds its batch open: nothing of the
// batch is written, and the device sends it again after its restart.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <thread>

#include "store/AppDatabase.h"
#include "store/ChatAssistant.h"
#include "store/Databasable.h"
#include "tests/support/TempDir.h"
#include "tests/sync/PgScratch.h"

extern char** environ;

namespace morlane::test {
namespace {

// Owns one child from spawn until its exit status is collected. `status_` stays empty until
// `waitpid` hands that status over, and once it is set `pid_` must not be signalled again, since
// the system may reuse the number.
class DeviceProcess {
public:
    explicit DeviceProcess(std::vector<std::string> arguments) {
        // The pointers refer to the strings of the by-value parameter, which outlive the spawn
        // call. The closing null marks the end of the array, as exec requires.
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        started_ =
            ::posix_spawn(&pid_, MORLANE_SYNC_DEVICE, nullptr, nullptr, argv.data(), environ) == 0;
    }
    ~DeviceProcess() {
        if (running()) kill();
    }
    bool started() const { return started_; }
    // Looks at the stored status only: a child that ended by itself still counts as running until
    // `wait` collects it.
    bool running() const { return started_ && !status_; }
    void kill() {
        ::kill(pid_, SIGKILL);
        // Collects the killed child. Without this it would stay a zombie, and the destructor would
        // signal it a second time.
        wait(std::chrono::seconds(20));
    }
    // The exit status, once the process ended within the limit.
    std::optional<int> wait(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // `waitpid` has no time limit of its own, so it is polled every 10 ms. A status collected
        // by an earlier call is returned at once.
        while (!status_ && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_)
                status_ = status;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return status_;
    }

private:
    pid_t pid_ = 0;
    bool started_ = false;
    std::optional<int> status_;
};

class CrashDuringBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip comes before anything is created, so `scratch` stays empty when there is no
        // server.
        if (!testServer()) GTEST_SKIP() << noTestServer;
        scratch.emplace(*testServer());
        alice = scratch->addUser("alice");
        scratch->installSchema();
    }

    std::int64_t number(const std::string& sql) {
        // Reads the first column of the first row, so the query must yield a row holding a number.
        return std::stoll(scratch->admin().run(sql).text(0, 0));
    }
    // Waits with a bound until the condition on the server holds.
    // Waits, with a bound, until the count `sql` asks for is above zero.
    [[nodiscard]] bool serverShows(const std::string& sql) {
        return countBecomes(sql, [](std::int64_t n) { return n > 0; });
    }
    // Waits, with a bound, until the count `sql` asks for is zero.
    [[nodiscard]] bool serverShowsNone(const std::string& sql) {
        return countBecomes(sql, [](std::int64_t n) { return n == 0; });
    }
    [[nodiscard]] bool countBecomes(const std::string& sql,
                                    const std::function<bool(std::int64_t)>& wanted) {
        // 4000 tries with 5 ms between them give the server at least 20 seconds.
        for (int i = 0; i < 4000; ++i) {
            if (wanted(number(sql))) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    std::vector<std::string> arguments() {
        const auto settings = scratch->settingsFor(alice);
        // The first element becomes argv[0]. Both runs get the same file path, so the second
        // process opens the store the first one left behind.
        return {MORLANE_SYNC_DEVICE,
                file.string(),
                settings.host,
                std::to_string(settings.port),
                settings.database,
                alice,
                PgScratch::passwordOf(alice),
                "A1",
                "A2",
                "A3"};
    }
    std::int64_t rowsNotInCloud() {
        // Opens the device's own file from the test, which does so only after the device process
        // has ended.
        auto db = AppDatabase::open(file, SqliteFileVersion::v3);
        return static_cast<std::int64_t>(
            Databasable<ChatAssistant>::fetchRecords(*db, "isInCloud", "0").size());
    }

    std::optional<PgScratch> scratch;
    std::string alice;
    TempDir folder;
    // Must be declared after `folder`, which its initializer reads.
    std::filesystem::path file = folder / "gptv3.sqlite";
};

TEST_F(CrashDuringBatchTest, AKilledDeviceLeavesNothingHalfWrittenAndSendsItAfterItsRestart) {
    // Every record written waits for a lock the test holds.
    auto& admin = scratch->admin();
    // The trigger runs before each row is written, so the batch stops at its first record with its
    // transaction still open. The transaction-level lock is given back when that transaction ends.
    admin.execute(R"(
        CREATE FUNCTION morlane.hold_batch() RETURNS trigger LANGUAGE plpgsql AS $$
        BEGIN PERFORM pg_advisory_xact_lock(4242); RETURN NEW; END $$;
        CREATE TRIGGER hold_batch BEFORE INSERT OR UPDATE ON morlane.records
            FOR EACH ROW EXECUTE FUNCTION morlane.hold_batch();)");
    // A session-level lock, kept by the admin connection until it is unlocked. It has to be taken
    // before the device starts, or the batch could commit unhindered.
    admin.run("SELECT pg_advisory_lock(4242)");

    DeviceProcess first(arguments());
    ASSERT_TRUE(first.started());
    // An advisory lock not granted is the trigger waiting, which shows that the batch is under
    // way.
    ASSERT_TRUE(
        serverShows("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted"));
    // The kill must come before the unlock: released first, the batch could commit while the
    // device is still alive.
    first.kill();
    admin.run("SELECT pg_advisory_unlock(4242)");
    // The server finds the session gone and rolls the batch back.
    ASSERT_TRUE(
        serverShowsNone("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'Morlane'"))
        << "the server still holds the killed device's session";
    EXPECT_EQ(number("SELECT count(*) FROM morlane.records"), 0);
    // `max` over no rows is NULL, which `coalesce` turns into a readable 0.
    EXPECT_EQ(number("SELECT coalesce(max(last_number), 0) FROM morlane.zones"), 0);
    EXPECT_EQ(rowsNotInCloud(), 3);

    // The trigger is still installed, but nobody holds the lock now, so the second device's writes
    // pass through it.
    DeviceProcess second(arguments());
    ASSERT_TRUE(second.started());
    const auto status = second.wait(std::chrono::seconds(60));
    ASSERT_TRUE(status);
    // The raw status carries an exit code only if the process ended by exiting; one ended by a
    // signal fails here.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_EQ(number("SELECT count(*) FROM morlane.records WHERE NOT deleted"), 3);
    EXPECT_EQ(rowsNotInCloud(), 0);
}

}  // namespace
}  // namespace morlane::test

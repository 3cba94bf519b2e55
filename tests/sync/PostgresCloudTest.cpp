// What only the PostgreSQL server shows: the tables made on first use, the
// rows of each user kept apart even from plain SQL, batches committing in
// number order, and a call ended while the server holds it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

#include "sync/CloudSchemaSql.h"
#include "sync/PostgresCloud.h"
#include "tests/sync/PgScratch.h"

namespace morlane::test {
namespace {

using ::testing::HasSubstr;

class PostgresCloudTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testServer()) GTEST_SKIP() << noTestServer;
        scratch.emplace(*testServer());
        alice = scratch->addUser("alice");
        bob = scratch->addUser("bob");
    }

    std::unique_ptr<PostgresCloud> client(const std::string& user) {
        return std::make_unique<PostgresCloud>(
            scratch->parametersFor(user, PgScratch::passwordOf(user)));
    }

    std::int64_t number(const std::string& sql) {
        return std::stoll(scratch->admin().run(sql).text(0, 0));
    }

    // Waits, with a bound, until the number of sessions of the database that
    // wait for a lock is what `wanted` takes.
    [[nodiscard]] bool lockWaitsBecome(const std::function<bool(std::int64_t)>& wanted) {
        for (int i = 0; i < 2000; ++i) {
            if (wanted(number("SELECT count(*) FROM pg_locks WHERE NOT granted"))) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    [[nodiscard]] bool someoneWaitsForALock() {
        return lockWaitsBecome([](std::int64_t waits) { return waits > 0; });
    }

    std::optional<PgScratch> scratch;
    std::string alice, bob;
};

TEST_F(PostgresCloudTest, TheTablesAreMadeOnFirstUseOnlyByAUserWhoMay) {
    // Bob may not create schemas in the database: he is told what to run.
    auto bobs = client(bob);
    const auto refused = bobs->checkAccount();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind, CloudProblem::Kind::schema);
    EXPECT_THAT(refused->message, HasSubstr(std::string(cloudSchemaFile)));

    // The database's owner may, and does.
    scratch->giveDatabaseTo(alice);
    EXPECT_EQ(client(alice)->checkAccount(), std::nullopt);
    EXPECT_EQ(number("SELECT count(*) FROM pg_tables WHERE schemaname = 'morlane'"), 2);
    // Then bob's same connection goes ahead too.
    EXPECT_EQ(bobs->checkAccount(), std::nullopt);
    EXPECT_EQ(bobs->createZone(zone), std::nullopt);
}

TEST_F(PostgresCloudTest, TheShippedFileCanRunAgainAndChangesNothing) {
    scratch->installSchema();
    auto alices = client(alice);
    ASSERT_EQ(alices->checkAccount(), std::nullopt);
    ASSERT_EQ(alices->createZone(zone), std::nullopt);
    ASSERT_TRUE(std::holds_alternative<CloudModifyOutcome>(alices->modify(zone, {save("a")})));
    scratch->installSchema();
    EXPECT_EQ(number("SELECT count(*) FROM morlane.records"), 1);
    EXPECT_EQ(number("SELECT count(*) FROM pg_policies WHERE schemaname = 'morlane'"), 2);
}

TEST_F(PostgresCloudTest, PlainSqlOfOneUserNeverReachesAnotherUsersRows) {
    // Alice makes the tables, so she owns them; row security binds her too.
    scratch->giveDatabaseTo(alice);
    auto alices = client(alice);
    ASSERT_EQ(alices->checkAccount(), std::nullopt);
    ASSERT_EQ(alices->createZone(zone), std::nullopt);
    ASSERT_TRUE(std::holds_alternative<CloudModifyOutcome>(alices->modify(zone, {save("a")})));
    auto bobs = client(bob);
    ASSERT_EQ(bobs->checkAccount(), std::nullopt);
    ASSERT_EQ(bobs->createZone(zone), std::nullopt);
    ASSERT_TRUE(std::holds_alternative<CloudModifyOutcome>(bobs->modify(zone, {save("b")})));

    const struct {
        const char* sql;
        // Rows the statement sees or changes; none: the server refuses it.
        std::optional<int> rows;
        // What only the tables' owner may do: the database's owner, who made
        // them, answers for the whole database anyway.
        bool ownersPrivilege = false;
    } cases[] = {
        {"SELECT 1 FROM morlane.records WHERE owner <> current_user", 0},
        {"SELECT 1 FROM morlane.zones WHERE owner <> current_user", 0},
        {"UPDATE morlane.records SET deleted = true WHERE owner <> current_user RETURNING 1", 0},
        {"DELETE FROM morlane.zones WHERE owner <> current_user RETURNING 1", 0},
        {"INSERT INTO morlane.zones (owner, name) VALUES ('postgres', 'x')", std::nullopt},
        {"UPDATE morlane.records SET owner = 'postgres' RETURNING 1", std::nullopt},
        {"TRUNCATE morlane.records", std::nullopt, true},
        {"ALTER TABLE morlane.records NO FORCE ROW LEVEL SECURITY", std::nullopt, true},
    };
    for (const auto* user : {&bob, &alice}) {
        for (const auto& c : cases) {
            if (*user == alice && c.ownersPrivilege) continue;
            SCOPED_TRACE(std::string(*user == bob ? "bob: " : "alice: ") + c.sql);
            auto& connection = scratch->as(*user);
            if (c.rows) {
                EXPECT_EQ(connection.run(c.sql).rows(), *c.rows);
            } else {
                EXPECT_THROW(connection.run(c.sql), PgError);
            }
        }
    }
    EXPECT_EQ(number("SELECT count(*) FROM morlane.records WHERE NOT deleted"), 2);
}

TEST_F(PostgresCloudTest, BatchesOfAZoneCommitInNumberOrder) {
    scratch->installSchema();
    auto alices = client(alice);
    ASSERT_EQ(alices->checkAccount(), std::nullopt);
    ASSERT_EQ(alices->createZone(zone), std::nullopt);

    // Another machine's batch has taken its number and not committed yet.
    auto& other = scratch->as(alice);
    other.execute("BEGIN");
    const auto first = std::stoll(
        other.run("UPDATE morlane.zones SET last_number = last_number + 1 RETURNING last_number")
            .text(0, 0));
    other.run(
        "INSERT INTO morlane.records (zone, name, type, fields, change_number) "
        "VALUES ('pri-app', 'first', 'chatAssistant', '{}', $1)",
        {std::to_string(first)});

    auto later =
        std::async(std::launch::async, [&] { return alices->modify(zone, {save("later")}); });
    ASSERT_TRUE(someoneWaitsForALock());
    // A reader meanwhile sees neither: no later number passes an earlier one.
    auto reader = client(alice);
    const auto before = reader->fetchChanges(zone, std::nullopt, 10);
    ASSERT_TRUE(std::holds_alternative<CloudZoneChanges>(before));
    EXPECT_TRUE(std::get<CloudZoneChanges>(before).records.empty());

    other.execute("COMMIT");
    ASSERT_EQ(later.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    ASSERT_TRUE(std::holds_alternative<CloudModifyOutcome>(later.get()));
    const auto after = std::get<CloudZoneChanges>(reader->fetchChanges(zone, std::nullopt, 10));
    ASSERT_EQ(after.records.size(), 2u);
    EXPECT_EQ(after.records[0].record.recordName, "first");
    EXPECT_EQ(after.records[1].record.recordName, "later");
    EXPECT_EQ(after.records[1].number, first + 1);
}

TEST_F(PostgresCloudTest, StoppingEndsACallTheServerHoldsAndItWritesNothing) {
    scratch->installSchema();
    auto alices = client(alice);
    ASSERT_EQ(alices->checkAccount(), std::nullopt);
    ASSERT_EQ(alices->createZone(zone), std::nullopt);
    auto& other = scratch->as(alice);
    other.execute("BEGIN");
    other.run("UPDATE morlane.zones SET last_number = last_number + 1");

    auto held = std::async(std::launch::async, [&] { return alices->modify(zone, {save("a")}); });
    ASSERT_TRUE(someoneWaitsForALock());
    alices->interrupt();
    ASSERT_EQ(held.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    const auto result = held.get();
    ASSERT_TRUE(std::holds_alternative<CloudProblem>(result));
    EXPECT_EQ(std::get<CloudProblem>(result).kind, CloudProblem::Kind::interrupted);

    // The abandoned session was closed: the server ends its wait for the
    // lock by itself, and nothing of the batch is ever written.
    EXPECT_TRUE(lockWaitsBecome([](std::int64_t waits) { return waits == 0; }))
        << "a session still waits for the lock";
    other.execute("ROLLBACK");
    EXPECT_EQ(number("SELECT count(*) FROM morlane.records"), 0);
    EXPECT_EQ(number("SELECT last_number FROM morlane.zones"), 0);
}

}  // namespace
}  // namespace morlane::test

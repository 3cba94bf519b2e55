// The account on a real server that is not ready yet or goes away: sync
// keeps trying by itself, and the first try that can succeed does.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sync/PostgresCloud.h"
#include "tests/sync/MemorySyncFixture.h"
#include "tests/sync/PgScratch.h"
#include "tests/sync/PrivatePgServer.h"
#include "tests/sync/SyncDevice.h"

namespace morlane::test {
namespace {

using ::testing::HasSubstr;
using State = CloudAccountStatus::State;

TEST(PostgresAccountTest, TablesTheOwnerMakesLaterAreFoundWithoutTheUser) {
    if (!testServer()) GTEST_SKIP() << noTestServer;
    PgScratch scratch(*testServer());
    const auto alice = scratch.addUser("alice");
    SyncDevice device(CloudSync::postgres());
    device.configure(scratch.settingsFor(alice), PgScratch::passwordOf(alice));
    device.start();
    ASSERT_TRUE(device.settle());
    const auto status = device.sync->accountStatus().value();
    EXPECT_EQ(status.state, State::schema);
    EXPECT_THAT(describe(status), HasSubstr("sync/sql/morlane-cloud.sql"));

    scratch.installSchema();
    device.scheduler.advance(1);
    ASSERT_TRUE(device.settle());
    EXPECT_EQ(device.sync->accountStatus().value().state, State::available);
}

TEST(PostgresAccountTest, TheFirstTryAfterTheServerIsBackFindsItAndFetches) {
    // The server test.sh starts says PostgreSQL can run here at all.
    if (!testServer()) GTEST_SKIP() << noTestServer;
    PrivatePgServer server;
    ASSERT_TRUE(server.started) << server.conninfo;
    const CloudServerSettings settings{server.dir, 5432, "postgres", "postgres"};
    SyncDevice device(CloudSync::postgres());
    device.configure(settings, server.password());
    device.start();
    ASSERT_TRUE(device.settle());
    ASSERT_EQ(device.sync->accountStatus().value().state, State::available);

    ASSERT_TRUE(server.pause());
    // Noticed without a call of ours: the listener's connection ends.
    ASSERT_TRUE(eventually({&device}, [&] { return !device.sync->accountAvailable(); }));
    ASSERT_TRUE(server.resume());
    PostgresCloud other(settings.connectionParameters(server.password()));
    ASSERT_TRUE(std::holds_alternative<CloudModifyOutcome>(
        other.modify("pri-app", {assistantRecord("B", "Meanwhile")})));

    device.scheduler.advance(1);
    ASSERT_TRUE(device.settle());
    EXPECT_EQ(device.sync->accountStatus().value().state, State::available)
        << describe(device.sync->accountStatus().value());
    EXPECT_EQ(device.assistantName("B"), "Meanwhile");
}

}  // namespace
}  // namespace morlane::test

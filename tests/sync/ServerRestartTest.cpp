// A real server that goes away and comes back: sync notices at once, and
// the first try after it is back finds it and brings what changed meanwhile.

#include <gtest/gtest.h>

#include "sync/PostgresCloud.h"
#include "tests/sync/MemorySyncFixture.h"
#include "tests/sync/PgScratch.h"
#include "tests/sync/PrivatePgServer.h"
#include "tests/sync/SyncDevice.h"

namespace morlane::test {
namespace {

using State = CloudAccountStatus::State;

TEST(ServerRestartTest, TheFirstTryAfterTheServerIsBackFindsItAndFetches) {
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
    ASSERT_TRUE(eventually({&device}, [&] {
        return device.sync->accountStatus().value().state == State::unreachable;
    }));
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

// Where fetches resume: the stored token of the zone, written with the
// changes it covers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store/Databasable.h"
#include "tests/sync/MemorySyncFixture.h"

namespace morlane::test {
namespace {

using ::testing::ElementsAre;

class CloudTokenTest : public MemorySyncFixture {
protected:
    std::vector<CloudTokenItem> tokenRows() {
        return Databasable<CloudTokenItem>::fetchAll(*device.db);
    }
    // Gives nullopt for a missing row, a row without bytes and bytes that do not decode alike,
    // which is also how a fetch has to treat them: as no place to resume from.
    std::optional<CloudToken> storedToken() {
        auto rows = tokenRows();
        if (rows.empty() || !rows[0].tokenData) return std::nullopt;
        return CloudToken::decode(*rows[0].tokenData);
    }
};

TEST_F(CloudTokenTest, TheStoredFormReadsBackAndAnythingElseIsNoToken) {
    const CloudToken token{"6c1e0f0a-3a8e-4a59-9d8e-2f7d54d6e0b1", 42};
    EXPECT_EQ(toString(token.encode()), "6c1e0f0a-3a8e-4a59-9d8e-2f7d54d6e0b1 42");
    EXPECT_EQ(CloudToken::decode(token.encode()), token);
    // A token is two parts with a single space between, the second a plain number. A missing part,
    // a leading space, a sign or a third part makes it unreadable. The last entry has twenty
    // nines, more than 64 bits can hold, and must be refused rather than wrapped.
    for (const char* bad : {"", "42", " 42", "epoch", "e9 ", "e9 -1", "e9 4x", "e9 4 2", "zz 1",
                            "e9 99999999999999999999"}) {
        EXPECT_EQ(CloudToken::decode(toBytes(bad)), std::nullopt) << bad;
    }
}

TEST_F(CloudTokenTest, AFirstLaunchFetchesTheWholeZoneAndStoresOneRowForIt) {
    elsewhere({assistantRecord("A", "A")});
    startDevice();
    ASSERT_FALSE(calls->fetchTokens.empty());
    // The first fetch carries no token, which asks for the zone from its beginning. Only the first
    // entry is checked, because further fetches may follow once a token is stored.
    EXPECT_EQ(calls->fetchTokens.front(), std::nullopt);
    const auto rows = tokenRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].zoneName, "pri-app");
    EXPECT_EQ(storedToken()->number, server->lastNumber("alice", "pri-app"));

    // Later tokens rewrite the same row.
    elsewhere({assistantRecord("B", "B")});
    device.sync->fetchZoneChanges();
    ASSERT_TRUE(device.settle());
    EXPECT_EQ(tokenRows().size(), 1u);
    EXPECT_EQ(storedToken()->number, server->lastNumber("alice", "pri-app"));
}

TEST_F(CloudTokenTest, AfterARestartTheFetchResumesFromTheStoredToken) {
    const struct {
        const char* name;
        // Without a value the row keeps the token the device stored; otherwise these bytes replace
        // it before the restart.
        std::optional<Bytes> stored;
        bool resumes;
    } cases[] = {
        {"the token it stored", std::nullopt, true},
        {"bytes that are no token", toBytes("not a token"), false},
        {"no bytes", Bytes{}, false},
    };
    startDevice();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All rounds share one device and the same two records. Naming them after the case makes
        // each round a real change, so a name left from an earlier round cannot pass the check on
        // B.
        elsewhere({assistantRecord("A", c.name)});
        device.sync->fetchZoneChanges();
        ASSERT_TRUE(device.settle());
        // Read before the row is overwritten, as this is the token the restarted device must send
        // in the case that resumes.
        const auto before = *storedToken();
        if (c.stored)
            Databasable<CloudTokenItem>::save(
                *device.db, {"pri-app", *c.stored, std::chrono::system_clock::now()});
        // Changed while this device is off.
        device.sync->stop();
        elsewhere({assistantRecord("B", c.name)});
        // Cleared so that the front entry is the first fetch after the restart and not one from
        // the earlier run.
        calls->fetchTokens.clear();
        device.restart();
        ASSERT_TRUE(device.settle());
        ASSERT_FALSE(calls->fetchTokens.empty());
        EXPECT_EQ(calls->fetchTokens.front(), c.resumes ? std::optional(before) : std::nullopt);
        // Either way the zone ends up whole here, and the row holds the
        // zone's latest token again.
        EXPECT_EQ(device.assistantName("B"), c.name);
        EXPECT_EQ(storedToken()->number, server->lastNumber("alice", "pri-app"));
    }
}

TEST_F(CloudTokenTest, ATokenIsNeverStoredAheadOfTheChangesItCovers) {
    startDevice();
    // The merge cannot be written: the token stays where it was, so the
    // next fetch brings the same changes again.
    const auto before = storedToken();
    // The trigger blocks only updates of the token row; assistant rows could still be written.
    // That A is missing afterwards shows that both belong to one transaction and are undone
    // together.
    device.db->dbWriter().write([](Connection& c) {
        c.execute(
            "CREATE TRIGGER full_disk BEFORE UPDATE ON cloudToken BEGIN SELECT "
            "RAISE(ABORT, 'database or disk is full'); END");
    });
    elsewhere({assistantRecord("A", "A")});
    device.sync->fetchZoneChanges();
    ASSERT_TRUE(device.settle());
    EXPECT_EQ(storedToken(), before);
    EXPECT_TRUE(device.assistantIds().empty());

    device.db->dbWriter().write([](Connection& c) { c.execute("DROP TRIGGER full_disk"); });
    calls->fetchTokens.clear();
    device.sync->fetchZoneChanges();
    ASSERT_TRUE(device.settle());
    // Exactly one fetch, sent with the old token, brings A. Had the token moved on alone, the
    // server would have had nothing new to give and A would have stayed away for good.
    EXPECT_THAT(calls->fetchTokens, ElementsAre(before));
    EXPECT_THAT(device.assistantIds(), ElementsAre("A"));
}

}  // namespace
}  // namespace morlane::test

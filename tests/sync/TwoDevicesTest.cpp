// Two machines of one user on the real PostgreSQL server: what one does
// shows on the other, through pushes alone.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store/Databasable.h"
#include "tests/sync/PgScratch.h"
#include "tests/sync/SyncDevice.h"

namespace morlane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each test gets a scratch database of its own. Devices are locals of the test body, so they are
// gone, with sync stopped, before the scratch member is destroyed.
class TwoDevicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testServer()) GTEST_SKIP() << noTestServer;
        scratch.emplace(*testServer());
        alice = scratch->addUser("alice");
        scratch->installSchema();
    }

    // Every call makes a separate machine with its own file and settings; two calls for one user
    // give two machines that meet only on the server. It is returned settled, so a test starts
    // after the first sync.
    std::unique_ptr<SyncDevice> device(const std::string& user) {
        auto d = std::make_unique<SyncDevice>(CloudSync::postgres());
        d->configure(scratch->settingsFor(user), PgScratch::passwordOf(user));
        d->start();
        EXPECT_TRUE(d->settle());
        EXPECT_TRUE(d->sync->accountAvailable()) << describe(d->sync->accountStatus().value());
        return d;
    }

    std::optional<PgScratch> scratch;
    std::string alice;
};

TEST_F(TwoDevicesTest, AnAssistantMadeOnOneMachineShowsOnTheOtherAndBack) {
    auto a = device(alice);
    auto b = device(alice);
    a->saveAssistant("X", "Tutor", {"F"});
    // Waits for the assistant and its file together, since the checks below rely on both having
    // arrived.
    ASSERT_TRUE(eventually({a.get(), b.get()}, [&] {
        return b->assistantName("X") == "Tutor" && b->fileIds() == std::vector<std::string>{"F"};
    }));
    EXPECT_GE(b->databaseChanges(), 1);
    // Rows that came from the server must be marked as being there, or they would look like local
    // changes still to be sent.
    EXPECT_THAT(b->notInCloud(), IsEmpty());

    b->saveAssistant("X", "Tutor, revised");
    ASSERT_TRUE(
        eventually({a.get(), b.get()}, [&] { return a->assistantName("X") == "Tutor, revised"; }));
    EXPECT_THAT(a->notInCloud(), IsEmpty());
}

TEST_F(TwoDevicesTest, ADeletionKeepsTheOtherMachinesConversationsUnderTheDefault) {
    auto a = device(alice);
    auto b = device(alice);
    a->saveAssistant("X", "Tutor", {"F"});
    ASSERT_TRUE(eventually({a.get(), b.get()}, [&] { return b->assistantName("X").has_value(); }));
    // This conversation exists on b alone, so a cannot move it when deleting the assistant; b has
    // to do so when the deletion reaches it.
    b->addConversation("C", "X");

    a->deleteAssistant("X");
    ASSERT_TRUE(eventually({a.get(), b.get()}, [&] { return !b->assistantName("X"); }));
    // "1" is the id SyncDevice gives its default assistant, which the next line finds stored under
    // its name.
    EXPECT_EQ(b->conversationAssistant("C"), "1");
    EXPECT_EQ(b->assistantName("1"), "Assistant");
    EXPECT_THAT(b->fileIds(), IsEmpty());
    // The record stays on the server as a row marked deleted, so the count is 1 and not 0.
    EXPECT_EQ(std::stoll(scratch->admin()
                             .run("SELECT count(*) FROM morlane.records WHERE name = "
                                  "'chatAssistant_X' AND deleted")
                             .text(0, 0)),
              1);
}

TEST_F(TwoDevicesTest, OfTwoSavesTheLastToReachTheServerWinsEverywhere) {
    auto a = device(alice);
    auto b = device(alice);
    a->saveAssistant("X", "Original");
    ASSERT_TRUE(eventually({a.get(), b.get()}, [&] { return b->assistantName("X").has_value(); }));
    // Both orders are tried, so the outcome cannot hang on which machine was created first. In the
    // second round b saves "first, b then a", and a's "second, b then a" has to win.
    const struct {
        SyncDevice* first;
        SyncDevice* second;
        const char* name;
    } cases[] = {{a.get(), b.get(), "a then b"}, {b.get(), a.get(), "b then a"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.first->saveAssistant("X", std::string("first, ") + c.name);
        // The first save must be on the server before the second is made, otherwise the order of
        // arrival would be open. The second machine is not settled in between, so it may save
        // without having seen the first.
        ASSERT_TRUE(c.first->settle());
        c.second->saveAssistant("X", std::string("second, ") + c.name);
        const std::string winner = std::string("second, ") + c.name;
        ASSERT_TRUE(eventually({a.get(), b.get()}, [&] {
            return a->assistantName("X") == winner && b->assistantName("X") == winner;
        }));
    }
}

TEST_F(TwoDevicesTest, AZoneMadeAgainGetsEverythingBackFromBothMachines) {
    auto a = device(alice);
    auto b = device(alice);
    a->saveAssistant("X", "From a");
    b->saveAssistant("Y", "From b");
    // Both machines must hold both assistants before the zone goes, so that either could restore
    // all of it.
    ASSERT_TRUE(eventually({a.get(), b.get()}, [&] {
        return a->assistantName("Y").has_value() && b->assistantName("X").has_value();
    }));

    // The zone and its records go, as an administrator's clean-up would do.
    scratch->as(alice).run("DELETE FROM morlane.zones");
    // The zone was removed by plain SQL and not through sync, so a is told to fetch in order to
    // find out.
    a->sync->fetchZoneChanges();
    // Two is X plus Y, as no files were saved. One of them was made on b, so records received from
    // another machine count as well as a machine's own.
    ASSERT_TRUE(eventually({a.get(), b.get()}, [&] {
        return std::stoll(scratch->admin()
                              .run("SELECT count(*) FROM morlane.records WHERE NOT deleted")
                              .text(0, 0)) == 2;
    }));
    b->sync->fetchZoneChanges();
    // Waits until neither machine has anything left to send; the id lists then show that nothing
    // was lost on the way.
    ASSERT_TRUE(eventually({a.get(), b.get()},
                           [&] { return a->notInCloud().empty() && b->notInCloud().empty(); }));
    EXPECT_THAT(a->assistantIds(), ElementsAre("X", "Y"));
    EXPECT_THAT(b->assistantIds(), ElementsAre("X", "Y"));
}

TEST_F(TwoDevicesTest, TwoUsersOfOneDatabaseNeverSeeEachOthersAssistants) {
    const auto bob = scratch->addUser("bob");
    auto alices = device(alice);
    auto bobs = device(bob);
    alices->saveAssistant("X", "Alice's");
    bobs->saveAssistant("Y", "Bob's");
    ASSERT_TRUE(alices->settle());
    ASSERT_TRUE(bobs->settle());
    // Fetches are asked for after both uploads are done, so a record visible to the wrong user
    // would have been brought in by now. Without them its absence would prove little.
    alices->sync->fetchZoneChanges();
    bobs->sync->fetchZoneChanges();
    ASSERT_TRUE(alices->settle());
    ASSERT_TRUE(bobs->settle());
    EXPECT_THAT(alices->assistantIds(), ElementsAre("X"));
    EXPECT_THAT(bobs->assistantIds(), ElementsAre("Y"));
    // Asked as bob and not as the superuser, since it is bob's own view of the table that matters:
    // the query succeeds and finds no rows.
    EXPECT_EQ(
        scratch->as(bob).run("SELECT 1 FROM morlane.records WHERE name = 'chatAssistant_X'").rows(),
        0);
}

}  // namespace
}  // namespace morlane::test

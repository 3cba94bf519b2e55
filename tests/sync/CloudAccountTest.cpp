// The account: what the "Cloud" tab shows, what the bus hears, and how sync
// keeps trying to reach a server that went away, on virtual time.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/sync/MemorySyncFixture.h"

namespace morlane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using State = CloudAccountStatus::State;

class CloudAccountTest : public MemorySyncFixture {};

// Each row runs a fresh device against the one shared server. A comma-separated host list counts
// as not configured, even with a good password and a reachable server.
TEST_F(CloudAccountTest, TheAccountIsAvailableOnlyWhenConfiguredReachableAndSignedIn) {
    const struct {
        const char* name;
        CloudServerSettings settings;
        const char* password;
        bool reachable;
        State state;
        const char* detail;
        // Whether sync keeps trying by itself.
        bool retries;
    } cases[] = {
        {"not configured",
         {"", 5432, "morlane", "alice"},
         "alice-secret",
         true,
         State::notConfigured,
         "",
         false},
        {"a list of hosts",
         {"a.example,b.example", 5432, "morlane", "alice"},
         "alice-secret",
         true,
         State::notConfigured,
         "",
         false},
        {"wrong password", aliceSettings(), "guess", true, State::authentication,
         "password authentication failed", false},
        {"server down", aliceSettings(), "alice-secret", false, State::unreachable,
         "Connection refused", true},
        {"all well", aliceSettings(), "alice-secret", true, State::available, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set in each row, because the server keeps the switch: without this, "server down" would
        // carry over into "all well".
        server->setReachable(c.reachable);
        SyncDevice d(memoryClouds(server));
        d.configure(c.settings, c.password);
        d.start();
        ASSERT_TRUE(d.settle());
        const auto status = d.sync->accountStatus().value();
        EXPECT_EQ(status.state, c.state);
        EXPECT_THAT(status.detail, HasSubstr(c.detail));
        EXPECT_EQ(d.sync->accountAvailable(), c.state == State::available);
        // Exactly one answer per start, in the failing rows too: virtual time stands still here,
        // so no retry can add a second.
        EXPECT_THAT(d.events->accountAnswers(), ElementsAre(c.state == State::available));
        // An active timer on the virtual clock is the sign of a planned retry. Only the
        // unreachable server leaves one; a bad password or missing settings wait for the user.
        EXPECT_EQ(d.scheduler.activeTimers() > 0, c.retries);
        // Available: the zone is made and its pushes are listened to.
        EXPECT_EQ(d.defaults.get(CloudDefaultsKeys::isPriZoneCreated()),
                  c.state == State::available);
        EXPECT_EQ(d.defaults.get(CloudDefaultsKeys::isPriZoneSubscribed()),
                  c.state == State::available);
    }
}

// Without a detail the sentence stands alone; with one, the server's text follows a colon, quotes
// unchanged.
TEST_F(CloudAccountTest, ThePaneShowsTheStateInWordsWithTheServersOwn) {
    EXPECT_EQ(describe({State::notConfigured, {}}), "Cloud sync is not set up");
    EXPECT_EQ(describe({State::authentication, "password authentication failed for user \"a\""}),
              "The user name or password was refused: password authentication failed for user "
              "\"a\"");
}

// Goes from a refused password to a good one and then to no settings on one running device, with
// settingsChanged() as the only signal.
TEST_F(CloudAccountTest, ASettingsChangeIsAnAccountChange) {
    startDevice("guess");
    EXPECT_EQ(device.sync->accountStatus().value().state, State::authentication);
    // Stored on the server while the device is still locked out, so its arrival below shows that
    // the new sign-in also fetches.
    elsewhere({assistantRecord("A", "From elsewhere")});

    CloudServerSettings::savePassword(device.secrets, std::string("alice-secret"));
    device.sync->settingsChanged();
    // The tab shows the new check at once.
    EXPECT_EQ(device.sync->accountStatus().value().state, State::checking);
    ASSERT_TRUE(device.settle());
    EXPECT_EQ(device.sync->accountStatus().value().state, State::available);
    // One answer for the refused password and one for the good one; the checking state in between
    // is not announced.
    EXPECT_THAT(device.events->accountAnswers(), ElementsAre(false, true));
    EXPECT_THAT(device.assistantIds(), ElementsAre("A"));

    // Cleared settings end the connections.
    CloudServerSettings{}.save(device.defaults);
    device.sync->settingsChanged();
    ASSERT_TRUE(device.settle());
    EXPECT_EQ(device.sync->accountStatus().value().state, State::notConfigured);
    EXPECT_FALSE(device.sync->accountAvailable());
}

// The waits add up: 1, 1+2=3, 3+4=7, then 15, 31 and 63. The next doubling would be 64, so it is
// cut to 60, which gives 123 and 183.
TEST_F(CloudAccountTest, AnUnreachableServerIsTriedAgainWithDoublingWaitsUpToAMinute) {
    server->setReachable(false);
    startDevice();
    std::vector<double> attemptsAt;
    int seen = server->connectionAttempts();
    ASSERT_EQ(seen, 1);
    // 2400 steps of 0.1 s make 240 s, which ends before the next try, due at 243. Small steps,
    // each settled, let a failed try set its next timer before time moves on and date each attempt
    // to a tenth of a second.
    for (int tick = 0; tick < 4 * 60 * 10; ++tick) {
        device.scheduler.advance(0.1);
        ASSERT_TRUE(device.settle());
        if (server->connectionAttempts() != seen) {
            seen = server->connectionAttempts();
            attemptsAt.push_back(device.scheduler.now());
        }
    }
    // 1, 2, 4, … seconds after each failure, never more than 60.
    EXPECT_THAT(attemptsAt, ElementsAre(1, 3, 7, 15, 31, 63, 123, 183));
    EXPECT_EQ(device.sync->accountStatus().value().state, State::unreachable);

    // The server is back: the next try finds it, and fetches what came meanwhile.
    server->setReachable(true);
    elsewhere({assistantRecord("A", "Meanwhile")});
    // One full maximum wait is enough to pass the try due at 243, wherever in the wait the clock
    // stands.
    device.scheduler.advance(60);
    ASSERT_TRUE(device.settle());
    EXPECT_EQ(device.sync->accountStatus().value().state, State::available);
    EXPECT_THAT(device.assistantIds(), ElementsAre("A"));

    // Lost again: the waits start over from one second.
    server->setReachable(false);
    ASSERT_TRUE(device.settle());
    EXPECT_EQ(device.sync->accountStatus().value().state, State::unreachable);
    // Counted after the loss has settled, so only the timed retry can raise it. The waits had
    // grown to 60 s; a try at exactly one second shows that the success in between reset them.
    const int before = server->connectionAttempts();
    device.scheduler.advance(0.9);
    ASSERT_TRUE(device.settle());
    EXPECT_EQ(server->connectionAttempts(), before);
    device.scheduler.advance(0.1);
    ASSERT_TRUE(device.settle());
    EXPECT_EQ(server->connectionAttempts(), before + 1);
}

// Ten minutes is ten times the longest wait, so a retry on the usual schedule would show in the
// count.
TEST_F(CloudAccountTest, ARefusedSignInIsNotTriedAgainByItself) {
    startDevice("guess");
    const int attempts = server->connectionAttempts();
    device.scheduler.advance(600);
    ASSERT_TRUE(device.settle());
    EXPECT_EQ(server->connectionAttempts(), attempts);
}

TEST_F(CloudAccountTest, AnAnswerAboutSettingsSinceReplacedNeverShows) {
    // The answer for a wrong password is on its way to the main thread when
    // the user saves the right one.
    device.configure(aliceSettings(), "guess");
    device.start();
    // Waits for sync's own work but does not call settle(), so the answer about "guess" is still
    // undelivered when the settings change.
    ASSERT_TRUE(device.sync->waitUntilIdle(std::chrono::seconds(20)));
    std::vector<State> shown;
    auto watching = device.sync->accountStatus().subscribe(
        [&](const CloudAccountStatus& status) { shown.push_back(status.state); });
    // Drops whatever the subscription has reported so far; only states shown after the change
    // count.
    shown.clear();
    device.configure(aliceSettings(), "alice-secret");
    device.sync->settingsChanged();
    ASSERT_TRUE(device.settle());
    // A late answer about the old password would show up here as State::authentication.
    EXPECT_THAT(shown, ElementsAre(State::checking, State::available));
}

}  // namespace
}  // namespace morlane::test

// The change notifications on the real PostgreSQL server: another database
// user can neither name nor hear a user's channel, and a push that does not
// advance the zone past what a machine fetched makes it fetch nothing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "sync/PostgresCloud.h"
#include "sync/PostgresListener.h"
#include "tests/sync/PgScratch.h"
#include "tests/sync/SyncDevice.h"
#include "tests/sync/WatchedCloud.h"

namespace morlane::test {
namespace {

using ::testing::Not;

// Unwraps the value of a call that has to succeed. The problem's text is recorded first, because
// std::get then throws on the wrong alternative and ends the test without it. The result is a
// reference into the argument, so with a temporary such as ok(cloud->modify(...)) it lasts only to
// the end of the statement; callers keep a copy with const auto.
template <class T>
const T& ok(const CloudResult<T>& result) {
    if (const auto* problem = std::get_if<CloudProblem>(&result))
        ADD_FAILURE() << "unexpected problem: " << problem->message;
    return std::get<T>(result);
}

// Something that happens on another thread, waited for with a bound.
template <class T>
class Seen {
public:
    void add(T value) {
        std::lock_guard lock(mutex_);
        values_.push_back(std::move(value));
        changed_.notify_all();
    }
    // The count is a total since the object was made, not a number of new values, and values added
    // before the call count too. Returns false if the total is not reached within 20 seconds.
    [[nodiscard]] bool waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20),
                                 [&] { return values_.size() >= count; });
    }
    // Returns a copy, so the caller can look through it without the lock while another thread goes
    // on adding.
    std::vector<T> values() {
        std::lock_guard lock(mutex_);
        return values_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<T> values_;
};

// The handlers capture this object's address, so it must outlive the listener that holds them. The
// tests declare it before the listener, which is therefore destroyed first.
struct Listening {
    Seen<bool> connected;
    Seen<CloudPush> pushes;
    CloudPushHandlers handlers() {
        return {[this] { connected.add(true); }, [this](const CloudPush& p) { pushes.add(p); }, {}};
    }
};

class PushChannelTest : public ::testing::Test {
protected:
    // A skip here returns before scratch is filled, and GoogleTest then does not run the test
    // body, so the bodies may dereference scratch unchecked.
    void SetUp() override {
        if (!testServer()) GTEST_SKIP() << noTestServer;
        scratch.emplace(*testServer());
        alice = scratch->addUser("alice");
        bob = scratch->addUser("bob");
        scratch->installSchema();
    }

    // Uses EXPECT rather than ASSERT because ASSERT needs a function returning void; a failed step
    // is reported and the client is still handed back.
    std::unique_ptr<PostgresCloud> client(const std::string& user) {
        auto cloud = std::make_unique<PostgresCloud>(
            scratch->parametersFor(user, PgScratch::passwordOf(user)));
        EXPECT_EQ(cloud->checkAccount(), std::nullopt);
        EXPECT_EQ(cloud->createZone(zone), std::nullopt);
        return cloud;
    }

    // Evaluates the listener's own SQL expression on a connection of the given user, so the answer
    // is what the server computes for that user, not something rebuilt in the test.
    std::string channelOf(const std::string& user) {
        return scratch->as(user).run("SELECT " + PostgresListener::channelSql()).text(0, 0);
    }

    std::optional<PgScratch> scratch;
    std::string alice, bob;
};

TEST_F(PushChannelTest, AnotherDatabaseUserCanNeitherNameNorHearTheUsersChannel) {
    auto alices = client(alice);
    Listening alicesMachine;
    auto aliceListener = alices->listen(alicesMachine.handlers());
    // PostgreSQL does not keep notifications for sessions that start listening later, so both
    // machines must be connected before anything is written.
    ASSERT_TRUE(alicesMachine.connected.waitFor(1));
    auto bobs = client(bob);
    Listening bobsMachine;
    auto bobListener = bobs->listen(bobsMachine.handlers());
    ASSERT_TRUE(bobsMachine.connected.waitFor(1));

    const auto alicesChannel = channelOf(alice);
    ASSERT_THAT(alicesChannel, Not(::testing::IsEmpty()));
    // What bob can work out: the channel named after alice's user name, the
    // program's own expression run as bob, and alice's row read directly.
    const std::vector<std::string> guesses = {
        scratch->as(bob).run("SELECT 'morlane_' || md5($1::text)", {alice}).text(0, 0),
        channelOf(bob),
    };
    for (const auto& guess : guesses) EXPECT_NE(guess, alicesChannel);
    EXPECT_EQ(scratch->as(bob)
                  .run("SELECT epoch FROM morlane.zones WHERE name = $1",
                       {std::string(PostgresListener::channelZone)})
                  .rows(),
              1);  // his own, and no one else's

    // Bob listens on every name he has; alice's batch reaches her alone.
    PgWaker waker;
    // A plain connection beside bob's normal listener, so that he can listen on names the listener
    // would not choose. The waker is declared first and so outlives the connection that uses it.
    auto eavesdropper = PgConnection::open(scratch->parametersFor(bob, PgScratch::passwordOf(bob)),
                                           waker, std::chrono::seconds(10));
    // LISTEN takes an identifier and no bind parameters, so the name has to be quoted into the
    // statement.
    for (const auto& guess : guesses)
        eavesdropper->execute("LISTEN " + eavesdropper->escapeIdentifier(guess));
    // Three saves in one batch against bob's single one below keep the two batch numbers apart.
    // Numbers count changes within a zone, so in fresh zones alice's is 3 and bob's 1, and the
    // loop that waits for bob's number cannot take alice's push for it.
    const auto alicesBatch = ok(alices->modify(zone, {save("a"), save("b"), save("c")}));
    ASSERT_TRUE(alicesMachine.pushes.waitFor(1));
    const auto alicesEpoch = alicesMachine.pushes.values().front().epoch;
    EXPECT_EQ(alicesMachine.pushes.values().front().number, alicesBatch.number);

    // Bob's own batch comes after alice's through the server's one queue of
    // notifications: when it arrives, alice's would have come before it.
    const auto bobsBatch = ok(bobs->modify(zone, {save("z")}));
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    // Bounds the wait for notifications: unless done is set within 20 seconds, it wakes the
    // connection's waker so that the blocked loop can end through the catch below.
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!finished.wait_for(lock, std::chrono::seconds(20), [&] { return done; })) waker.wake();
    });
    std::vector<nlohmann::json> heard;
    try {
        // Collects everything heard up to bob's own push. The empty check must come first because
        // back() needs an element, and a payload without a number reads as -1 and keeps the loop
        // going.
        while (heard.empty() || heard.back().value("number", -1) != bobsBatch.number)
            for (const auto& payload : eavesdropper->waitForNotifications())
                heard.push_back(nlohmann::json::parse(payload));
    } catch (const PgError& error) {
        ADD_FAILURE() << "bob's own push never came: " << error.what();
    }
    {
        // The flag changes under the mutex the watchdog waits with; otherwise the notification
        // could fall between its check of the flag and its sleep, and be missed.
        std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_all();
    // Joined before the first ASSERT that follows, since returning with a joinable std::thread
    // would terminate the whole program.
    watchdog.join();
    ASSERT_EQ(heard.size(), 1u) << "bob heard: " << nlohmann::json(heard).dump();
    EXPECT_NE(heard[0].value("epoch", ""), alicesEpoch);
    EXPECT_EQ(alicesMachine.pushes.values().size(), 1u);
}

TEST_F(PushChannelTest, APushThatDoesNotAdvanceTheZoneFetchesNothing) {
    // Another machine of alice's has written changes 1 to 3.
    auto other = client(alice);
    ok(other->modify(zone, {save("chatAssistant_a"), save("chatAssistant_b")}));
    ok(other->modify(zone, {save("chatAssistant_c")}));

    // Shared with the factory below, so fetches are counted together whichever cloud object makes
    // them.
    auto calls = std::make_shared<CloudCalls>();
    // Declared before the device because the log callback refers to it, and the device, destroyed
    // first, may log until then.
    Seen<std::string> ignored;
    SyncDevice device(
        [calls](const CloudServerSettings& settings, const std::optional<std::string>& password) {
            return std::make_unique<WatchedCloud>(CloudSync::postgres()(settings, password), calls);
        },
        {.debugLog = [&](std::string_view line) {
            // The log line is the proof that a push arrived and was turned down. An unchanged
            // fetch count alone could also mean that it was still on its way.
            if (line.starts_with("Cloud push ignored")) ignored.add(std::string(line));
        }});
    device.configure(scratch->settingsFor(alice), PgScratch::passwordOf(alice));
    device.start();
    ASSERT_TRUE(device.settle());
    ASSERT_TRUE(device.sync->accountAvailable());
    // Listening, and caught up with what was there before.
    ASSERT_TRUE(eventually({&device}, [&] {
        return device.defaults.get(CloudDefaultsKeys::isPriZoneSubscribed()) &&
               device.events->fetchCompletes() > 0 && calls->fetchCount() > 0;
    }));
    const auto fetched = CloudToken::decode(*device.events->completes().back().token);
    ASSERT_TRUE(fetched);
    ASSERT_EQ(fetched->number, 3);

    // Whoever sends these knows the channel: here the superuser.
    const auto channel = channelOf(alice);
    // The device stands at change 3 throughout, as no change 4 is ever written. With the same
    // epoch or none, 3, 1 and -5 bring nothing new, while 4 does; with another epoch even 1 must
    // fetch, because numbers of different epochs cannot be compared.
    const struct {
        const char* what;
        std::int64_t number;
        std::optional<std::string> epoch;
        bool fetches;
    } pushes[] = {
        {"the last change fetched", 3, fetched->epoch, false},
        {"an older change", 1, fetched->epoch, false},
        {"no epoch, nothing new", 3, std::nullopt, false},
        {"no epoch, a negative number", -5, std::nullopt, false},
        {"a later change", 4, fetched->epoch, true},
        {"the zone made again", 1, std::string("00000000-0000-4000-8000-000000000000"), true},
    };
    std::size_t ignoredSoFar = 0;
    for (const auto& push : pushes) {
        SCOPED_TRACE(push.what);
        const int fetchesBefore = calls->fetchCount();
        nlohmann::json payload = {{"zone", zone}, {"number", push.number}};
        // Without an epoch the key is left out of the payload altogether, rather than sent as
        // null.
        if (push.epoch) payload["epoch"] = *push.epoch;
        scratch->admin().run("SELECT pg_notify($1, $2)", {channel, payload.dump()});
        if (push.fetches) {
            ASSERT_TRUE(eventually({&device}, [&] { return calls->fetchCount() > fetchesBefore; }));
        } else {
            // The order matters: first the push is known to have been ignored, then the device
            // runs out of work, and only then does an equal count show that no fetch followed. The
            // expected total grows by one each time because waitFor counts from the start.
            ASSERT_TRUE(ignored.waitFor(++ignoredSoFar));
            ASSERT_TRUE(device.settle());
            EXPECT_EQ(calls->fetchCount(), fetchesBefore);
        }
    }
    // Four of the six pushes are ignored, so neither of the two that fetched was also logged as
    // ignored.
    EXPECT_EQ(ignored.values().size(), 4u);
}

}  // namespace
}  // namespace morlane::test

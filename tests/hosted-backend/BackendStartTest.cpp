#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/hosted-backend/BackendFixture.h"

namespace morlane::test {
namespace {

// What the keychain holds after start-up, against what was kept before.
enum class Item { none, unchanged, rotated, forgotten };

struct StartCase {
    const char* name;
    bool keepSession;  // sign in with an earlier run first
    std::function<void(BackendFixture&, double& elapsed)> before;
    std::vector<AuthEvent> events;
    bool signedIn;
    Item item;
};

class BackendStartTest : public BackendFixture, public ::testing::WithParamInterface<StartCase> {
protected:
    // An earlier run that signed in and quit.
    void earlierRun() {
        start();
        signIn();
        kept = keptItem();
        service.reset();
        scheduler.manual.runPending();
        events = std::make_shared<RecordingSubscriber>(scheduler);
    }
    std::optional<std::string> kept;
};

const StartCase startCases[] = {
    {"nothing kept", false, {}, {AuthEvent::signedOut}, false, Item::none},
    {"a session still fresh", true, {}, {AuthEvent::signedIn}, true, Item::unchanged},
    {"a session due for renewal",
     true,
     [](BackendFixture&, double& elapsed) { elapsed = 3600; },
     {AuthEvent::signedIn, AuthEvent::tokenRefreshed},
     true,
     Item::rotated},
    {"a session due while the backend is down",
     true,
     [](BackendFixture& f, double& elapsed) {
         elapsed = 3600;
         f.fake.shutDown();
     },
     {AuthEvent::signedIn},
     true,
     Item::unchanged},
    {"a session ended elsewhere",
     true,
     [](BackendFixture& f, double& elapsed) {
         elapsed = 3600;
         f.fake.revokeAllSessions();
     },
     {AuthEvent::signedIn, AuthEvent::signedOut},
     false,
     Item::forgotten},
    {"an unreadable item",
     false,
     [](BackendFixture& f, double&) {
         f.secrets.setText(std::string(BackendService::sessionItem), "{\"access_token\":1");
     },
     {AuthEvent::signedOut},
     false,
     Item::forgotten},
    {"a session of another backend",
     true,
     [](BackendFixture& f, double&) { f.configure("https://other.example.net", "other-key"); },
     {AuthEvent::signedOut},
     false,
     Item::forgotten},
    {"a session while the settings are empty",
     true,
     [](BackendFixture& f, double&) { f.configure("", ""); },
     {AuthEvent::signedOut},
     false,
     Item::unchanged},
};

TEST_P(BackendStartTest, ReportsTheKeptSessionAndRenewsItInTheBackground) {
    const auto& c = GetParam();
    if (c.keepSession) earlierRun();
    const auto requestsBefore = fake.requests().size();
    double elapsed = 0;
    if (c.before) c.before(*this, elapsed);
    scheduler.manual.advance(elapsed);

    auto& backend = start();
    // The kept account shows at once, before any answer of the network.
    EXPECT_EQ(backend.user().value().has_value(),
              c.keepSession && c.events.front() == AuthEvent::signedIn);
    if (c.item == Item::unchanged && c.signedIn && elapsed > 0) {
        // The renewal fails for want of a network: the session stays.
        Awaited<User> user;
        backend.refreshUser(user.completion());
        EXPECT_FALSE(wait(user).isSuccess());
    }
    pumpUntil([&] { return events->events.size() >= c.events.size(); });
    scheduler.manual.runPending();

    EXPECT_EQ(events->events, c.events);
    EXPECT_TRUE(events->onMainThread);
    EXPECT_EQ(backend.user().value().has_value(), c.signedIn);
    switch (c.item) {
        case Item::none:
        case Item::forgotten:
            EXPECT_EQ(keptItem(), std::nullopt);
            break;
        case Item::unchanged:
            EXPECT_EQ(keptItem(), kept);
            break;
        case Item::rotated: {
            const auto session = keptSession();
            ASSERT_TRUE(session);
            EXPECT_NE(keptItem(), kept);
            EXPECT_TRUE(fake.isLiveRefreshToken(session->refreshToken));
            EXPECT_EQ(session->user, backend.user().value());
            break;
        }
    }
    if (std::string(c.name) == "a session of another backend") {
        EXPECT_EQ(fake.requests().size(), requestsBefore) << "its tokens went nowhere";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BackendStartTest, ::testing::ValuesIn(startCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

}  // namespace
}  // namespace morlane::test

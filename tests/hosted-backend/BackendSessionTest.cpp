/*
 * Follows a signed-in session through renewal, refusal, loss of the network and sign-out. SetUp
 * signs in by password and keeps that session as the one to compare with. Two kinds of time
 * matter: scheduler.manual.advance moves the clock and runs timers that fall due, while clockSkew
 * moves only the clock the service reads and leaves its timers waiting. Renewal is due at 3540
 * seconds, a minute before the access token runs out at 3600. Answers arrive over a real loopback
 * connection, so the tests pump until an effect shows before they check it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/hosted-backend/BackendFixture.h"

namespace morlane::test {
namespace {

using Fault = FakeHostedBackend::Fault;

// The query belongs to the match: other grants use the same token path and must not be counted as
// refreshes.
const std::string refreshPath = "/auth/v1/token?grant_type=refresh_token";
const std::string rowsPath = "/rest/v1/public/MorlaneIcon";

class BackendSessionTest : public BackendFixture {
protected:
    // The order matters: signIn needs the running service, and the kept session exists only once
    // signing in has finished.
    void SetUp() override {
        start();
        signIn();
        first = *keptSession();
    }
    // One row request from start to finish. It is the usual way here to make the service look at
    // its session.
    Result<Json> select() {
        Awaited<Json> rows;
        service->selectRows(FakeHostedBackend::table, rows.completion());
        return wait(rows);
    }
    // The bearer tokens the fake saw on row requests, in order.
    std::vector<std::string> rowBearers() const {
        std::vector<std::string> out;
        for (const auto& r : fake.requests())
            if (r.path == rowsPath) out.push_back(r.header("authorization"));
        return out;
    }
    // The session as it was right after signing in, so tests can tell its tokens from renewed
    // ones.
    BackendSession first;
};

TEST_F(BackendSessionTest, IsRenewedAMinuteBeforeItExpiresAndTheRotatedTokenIsKept) {
    // One second short of the renewal at 3540, so no refresh may have been sent.
    scheduler.manual.advance(3539);
    EXPECT_EQ(fake.count("POST", refreshPath), 0u);
    scheduler.manual.advance(1);
    // Two events came before this one, so the third is the renewal. The timer only sends the
    // request; the event needs the server's answer, hence the pumping.
    pumpUntil([&] { return events->events.size() == 3; });
    EXPECT_EQ(events->events.back(), AuthEvent::tokenRefreshed);
    EXPECT_EQ(fake.count("POST", refreshPath), 1u);

    const auto renewed = keptSession();
    ASSERT_TRUE(renewed);
    EXPECT_NE(renewed->refreshToken, first.refreshToken);
    EXPECT_TRUE(fake.isLiveRefreshToken(renewed->refreshToken));
    EXPECT_FALSE(fake.isLiveRefreshToken(first.refreshToken)) << "rotated";
    EXPECT_EQ(renewed->user, service->user().value());

    // And again an hour later, from the rotated token.
    scheduler.manual.advance(3540);
    // The new session's time counts from its own renewal, so another 3540 seconds make it due
    // again.
    pumpUntil([&] { return events->events.size() == 4; });
    EXPECT_EQ(events->events.back(), AuthEvent::tokenRefreshed);
    EXPECT_TRUE(fake.isLiveRefreshToken(keptSession()->refreshToken));
}

TEST_F(BackendSessionTest, RequestsAtExpiryShareOneRefresh) {
    // The clock jumps past the renewal time before the timer could run, as
    // after the machine slept.
    clockSkew = 3590;
    // Both requests are made before the main thread runs again, so the second finds the renewal
    // still unanswered and has to join it.
    Awaited<Json> a, b;
    service->selectRows(FakeHostedBackend::table, a.completion());
    service->selectRows(FakeHostedBackend::table, b.completion());
    EXPECT_TRUE(wait(a).isSuccess()) << messageOf(a.result->error());
    EXPECT_TRUE(wait(b).isSuccess()) << messageOf(b.result->error());
    // The renewed session's own timer is not due for almost an hour.
    scheduler.manual.advance(3539);
    scheduler.manual.runPending();

    EXPECT_EQ(fake.count("POST", refreshPath), 1u);
    const std::string bearer = "Bearer " + keptSession()->accessToken;
    // Both requests waited for the renewal: each went out once, and none carried the old token.
    EXPECT_EQ(rowBearers(), (std::vector<std::string>{bearer, bearer}));
    EXPECT_TRUE(service->user().value().has_value());
}

TEST_F(BackendSessionTest, ARefusedAccessTokenIsRenewedOnceAndTheRequestSentAgain) {
    // The server now refuses a token that the service, whose clock has not moved, still takes for
    // valid. The renewal therefore starts from the refusal and not from the time.
    fake.expireAccessTokens();
    const auto rows = select();
    ASSERT_TRUE(rows.isSuccess()) << messageOf(rows.error());
    EXPECT_EQ(fake.count("POST", refreshPath), 1u);
    EXPECT_EQ(rowBearers(), (std::vector<std::string>{"Bearer " + first.accessToken,
                                                      "Bearer " + keptSession()->accessToken}));

    // A second refusal after the renewal is the answer: one refresh, one resend.
    fake.failNext("GET", rowsPath, Fault::unauthorized, 2);
    const auto refused = select();
    EXPECT_EQ(messageOf(refused.error()), "JWT expired");
    EXPECT_EQ(fake.count("POST", refreshPath), 2u);
    EXPECT_EQ(rowBearers().size(), 4u);
}

TEST_F(BackendSessionTest, ASessionEndedElsewhereSignsOutAndForgetsTheItem) {
    fake.revokeAllSessions();
    // Puts the clock past the renewal time, so the request must refresh first, and the server
    // refuses that refresh because the session was revoked.
    clockSkew = 3590;
    const auto rows = select();
    EXPECT_EQ(messageOf(rows.error()), "Your session has ended. Please sign in again.");
    scheduler.manual.runPending();
    EXPECT_EQ(events->events.back(), AuthEvent::signedOut);
    EXPECT_EQ(service->user().value(), std::nullopt);
    EXPECT_EQ(keptItem(), std::nullopt);
    // Later requests go out anonymously.
    EXPECT_TRUE(select().isSuccess());
    EXPECT_EQ(rowBearers().back(), "");
}

TEST_F(BackendSessionTest, AFailingBackendKeepsTheSessionAndTriesAgainAMinuteLater) {
    // The first fault meets the timer's refresh and the second the one started by the request, so
    // the third attempt goes through.
    fake.failNext("POST", refreshPath, Fault::html502, 2);
    scheduler.manual.advance(3540);
    // The fake counts a request when it arrives, which is too early here. The transport's count
    // shows that the answer is back, and runPending then lets the service act on it before the
    // checks.
    pumpUntil([&] { return transport->finished("refresh_token") == 1; });
    scheduler.manual.runPending();
    EXPECT_EQ(fake.count("POST", refreshPath), 1u);
    EXPECT_EQ(keptSession(), first);
    // A failed renewal is not announced, so the last event is still the one from signing in.
    EXPECT_EQ(events->events.back(), AuthEvent::signedIn);

    // A request meanwhile tries again; that fails too, but the access token
    // has not run out yet, so the request goes out with it.
    const auto rows = select();
    ASSERT_TRUE(rows.isSuccess()) << messageOf(rows.error());
    EXPECT_EQ(fake.count("POST", refreshPath), 2u);
    EXPECT_EQ(rowBearers(), std::vector<std::string>{"Bearer " + first.accessToken});
    EXPECT_TRUE(service->user().value().has_value());

    scheduler.manual.advance(BackendService::refreshRetrySeconds);
    pumpUntil([&] { return events->events.back() == AuthEvent::tokenRefreshed; });
    EXPECT_EQ(fake.count("POST", refreshPath), 3u);
    EXPECT_TRUE(fake.isLiveRefreshToken(keptSession()->refreshToken));
}

TEST_F(BackendSessionTest, ARenewalDueAfterTheAddressChangedSendsTheTokenNowhere) {
    // The settings change while the service is running with a session from the old backend, and it
    // is not started again.
    FakeHostedBackend other;
    configure(other.address(), other.publicKey());
    scheduler.manual.advance(3540);
    pumpUntil([&] { return events->events.back() == AuthEvent::signedOut; });
    EXPECT_TRUE(other.requests().empty()) << "a token went to the newly set backend";
    // The old backend gets no refresh either: the session is dropped and nothing is sent.
    EXPECT_EQ(fake.count("POST", refreshPath), 0u);
    EXPECT_EQ(service->user().value(), std::nullopt);
    EXPECT_EQ(keptItem(), std::nullopt);
}

TEST_F(BackendSessionTest, OfflineTheSessionIsKept) {
    fake.shutDown();
    clockSkew = 3700;  // past its expiry
    const auto rows = select();
    EXPECT_FALSE(rows.isSuccess());
    // Status 0 means that no HTTP answer came. That is what separates this from a refused refresh,
    // which would end the session.
    EXPECT_EQ(backendStatusOf(rows.error()), 0) << "a transport failure, not a refusal";
    EXPECT_EQ(keptSession(), first);
    EXPECT_TRUE(service->user().value().has_value());
    EXPECT_EQ(events->events.back(), AuthEvent::signedIn);
}

TEST_F(BackendSessionTest, SignOutForgetsTheSessionHereAndEndsItOnTheServer) {
    AwaitedDone out;
    service->signOut(out.done());
    // Gone at once, before the server answers.
    EXPECT_EQ(service->user().value(), std::nullopt);
    EXPECT_EQ(keptItem(), std::nullopt);
    // Null means that the server confirmed the sign-out, so both tokens must be dead there.
    EXPECT_EQ(wait(out), nullptr);
    scheduler.manual.runPending();
    EXPECT_EQ(events->events.back(), AuthEvent::signedOut);
    EXPECT_FALSE(fake.isLiveAccessToken(first.accessToken));
    EXPECT_FALSE(fake.isLiveRefreshToken(first.refreshToken));
}

TEST_F(BackendSessionTest, SignOutWithAnExpiredAccessTokenStillEndsTheServersSession) {
    fake.expireAccessTokens();
    AwaitedDone out;
    service->signOut(out.done());
    EXPECT_EQ(wait(out), nullptr);
    // Only the refresh token is checked, because the test itself had already made the access token
    // invalid.
    EXPECT_FALSE(fake.isLiveRefreshToken(first.refreshToken));
}

TEST_F(BackendSessionTest, SignOutWithTheServerDownStillSignsOutHereAndSaysSo) {
    fake.shutDown();
    AwaitedDone out;
    service->signOut(out.done());
    // The error reports the part that failed on the server; the user and the kept item are gone
    // all the same, as the checks below show.
    EXPECT_EQ(messageOf(wait(out)),
              "You are signed out on this computer, but the server could not be reached.");
    EXPECT_EQ(service->user().value(), std::nullopt);
    EXPECT_EQ(keptItem(), std::nullopt);
    scheduler.manual.runPending();
    EXPECT_EQ(events->events.back(), AuthEvent::signedOut);
}

TEST_F(BackendSessionTest, ARefreshAnsweredAfterSignOutIsDropped) {
    // Holds back the answer to the refresh, so that the sign-out can happen while it is under way.
    fake.failNext("POST", refreshPath, Fault::stall);
    clockSkew = 3590;
    Awaited<Json> rows;
    service->selectRows(FakeHostedBackend::table, rows.completion());
    // Waits until the refresh has reached the server; signing out earlier would not test a late
    // answer.
    pumpUntil([&] { return fake.count("POST", refreshPath) == 1; });
    // The server does not hear of the sign-out, so the session lives on there.
    fake.failNext("POST", "/auth/v1/logout", Fault::html502);
    AwaitedDone out;
    service->signOut(out.done());
    EXPECT_NE(wait(out), nullptr);
    // The waiting request ends with the sign-out and not with the refresh, which is still stalled
    // at this point.
    EXPECT_EQ(messageOf(wait(rows).error()), "Your session has ended. Please sign in again.");

    // The stalled refresh now succeeds on the server, too late to matter.
    fake.releaseStalls();
    // Lets the late answer arrive and be handled before the checks; otherwise they could pass
    // simply because nothing had come in yet.
    pumpUntil([&] { return transport->finished("refresh_token") == 1; });
    scheduler.manual.runPending();
    EXPECT_FALSE(fake.isLiveRefreshToken(first.refreshToken)) << "the server did renew it";
    EXPECT_EQ(service->user().value(), std::nullopt);
    EXPECT_EQ(keptItem(), std::nullopt);
    EXPECT_EQ(events->events.back(), AuthEvent::signedOut);
}

TEST_F(BackendSessionTest, SignOutWhenNobodyIsSignedInSendsNothing) {
    AwaitedDone out;
    service->signOut(out.done());
    EXPECT_EQ(wait(out), nullptr);
    // Taken after the first sign-out, which does reach the server. The second must leave the
    // number as it is, so one logout is counted in all.
    const auto requests = fake.requests().size();
    AwaitedDone again;
    service->signOut(again.done());
    EXPECT_EQ(wait(again), nullptr);
    EXPECT_EQ(fake.requests().size(), requests);
    EXPECT_EQ(fake.count("POST", "/auth/v1/logout"), 1u);
}

}  // namespace
}  // namespace morlane::test

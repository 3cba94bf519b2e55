/*
 * Covers signing in through an outside provider, where the answer returns as a callback address.
 * oauthSignInURL makes a sign-in pending and gives the address to open, fake.followSignIn plays
 * the browser and yields the callback, and signInWithCallback matches its state and exchanges the
 * code for a session. Time is virtual, so a pending sign-in expires when a test advances the
 * scheduler. The forged callbacks form a table: each row builds a callback, and one shared test
 * checks that it is refused without an exchange.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/hosted-backend/BackendFixture.h"

namespace morlane::test {
namespace {

class BackendProviderTest : public BackendFixture {
protected:
    void SetUp() override { start(); }

    // Hands a callback to the service and runs the main thread until the outcome is there. The
    // result is copied out because the awaited object ends with this call.
    Result<User> finish(const std::string& callback) {
        Awaited<User> result;
        service->signInWithCallback(callback, result.completion());
        return wait(result);
    }
    // The state a provider address carries in its redirect.
    static std::string stateOf(const std::string& callback) {
        // The 6 is the length of "state=", so this is where the value begins. With
        // "?state=abc&code=c" the result is "abc"; when no & follows, the length is larger than
        // what remains and substr stops at the end. The callback must contain a state.
        const auto at = callback.find("state=") + 6;
        return callback.substr(at, callback.find('&', at) - at);
    }
};

TEST_F(BackendProviderTest, SignsInThroughTheBrowserWithAProofKey) {
    std::vector<bool> signing;
    // The first false in the list expected below is the value at the time of subscribing; the call
    // itself adds true and then false.
    auto seen = service->isSignIning().subscribe([&](bool v) { signing.push_back(v); });
    const std::string address = service->oauthSignInURL(OAuthProvider::github);
    // Set and cleared within the one call, in order.
    EXPECT_EQ(signing, (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(service->isAwaitingProviderSignIn().value());
    EXPECT_TRUE(address.starts_with(fake.address() + "/auth/v1/authorize?provider=github&"))
        << address;

    const std::string callback = fake.followSignIn(address);
    const auto authorizations = fake.authorizations();
    ASSERT_EQ(authorizations.size(), 1u);
    EXPECT_EQ(authorizations[0].method, "S256");
    // The state is part of the redirect address, which is how it finds its way back: the browser
    // returns to this address with the code appended.
    EXPECT_EQ(authorizations[0].redirect, "morlane-oauth://oauth?state=" + stateOf(callback));
    EXPECT_TRUE(callback.starts_with(authorizations[0].redirect + "&code=")) << callback;

    Awaited<User> signedIn;
    service->signInWithCallback(callback, signedIn.completion());
    // The main thread has not been run since the call, so the exchange cannot have completed yet
    // and the wait must still show.
    EXPECT_TRUE(service->isAwaitingProviderSignIn().value()) << "until the exchange is done";
    const auto& user = wait(signedIn);
    ASSERT_TRUE(user.isSuccess()) << messageOf(user.error());
    // The fake only exchanges a code for the verifier whose S256 it was given.
    EXPECT_EQ(fake.codeExchanges(), 1u);
    EXPECT_EQ(user.value().email, "octo@example.org");
    EXPECT_EQ(service->user().value(), user.value());
    EXPECT_FALSE(service->isAwaitingProviderSignIn().value());
    // The kept item must name the same user as the live service.
    EXPECT_EQ(keptSession()->user, user.value());
    // The event may still be queued on the scheduler, so pending work runs before the last event
    // is read.
    scheduler.manual.runPending();
    EXPECT_EQ(events->events.back(), AuthEvent::signedIn);
}

TEST_F(BackendProviderTest, AnAccountWithoutEmailIsAUserWithoutOne) {
    fake.setProviderAccount(std::nullopt);
    const auto user = finish(fake.followSignIn(service->oauthSignInURL(OAuthProvider::twitter)));
    ASSERT_TRUE(user.isSuccess()) << messageOf(user.error());
    EXPECT_EQ(user.value().email, std::nullopt);
    EXPECT_EQ(service->user().value()->email, std::nullopt);
}

TEST_F(BackendProviderTest, AProviderErrorShowsItsDescriptionAndEndsTheWait) {
    fake.setProviderError("access_denied", "The user denied access to the app.");
    const auto result = finish(fake.followSignIn(service->oauthSignInURL(OAuthProvider::google)));
    EXPECT_EQ(messageOf(result.error()), "The user denied access to the app.");
    // A provider error carries no code to exchange, so the token endpoint must not be asked at
    // all.
    EXPECT_EQ(fake.codeExchanges(), 0u);
    EXPECT_FALSE(service->isAwaitingProviderSignIn().value());
    EXPECT_EQ(service->user().value(), std::nullopt);
}

TEST_F(BackendProviderTest, ASuccessEndsEveryOtherPendingSignIn) {
    // Two sign-ins are pending together, each with a real code. The later one is finished first,
    // and the earlier callback is then refused by its state alone, so the number of exchanges
    // stays at one.
    const std::string first = fake.followSignIn(service->oauthSignInURL(OAuthProvider::google));
    const std::string second = fake.followSignIn(service->oauthSignInURL(OAuthProvider::google));
    ASSERT_TRUE(finish(second).isSuccess());
    EXPECT_EQ(messageOf(finish(first).error()),
              "This sign-in was not started here or has already been used. Please sign in again.");
    EXPECT_EQ(fake.codeExchanges(), 1u);
}

TEST_F(BackendProviderTest, AnUnansweredSignInExpiresAndEndsTheWait) {
    service->oauthSignInURL(OAuthProvider::github);
    // A pending sign-in lives for 600 seconds: still awaited at 599, ended at 600.
    scheduler.manual.advance(599);
    EXPECT_TRUE(service->isAwaitingProviderSignIn().value());
    scheduler.manual.advance(1);
    EXPECT_FALSE(service->isAwaitingProviderSignIn().value());
}

TEST_F(BackendProviderTest, AFailedExchangeShowsWhyAndSignsNobodyIn) {
    // The fault hits the exchange itself, after a valid callback. Its HTML page is not a readable
    // answer, so the message gives the status and none of the page.
    fake.failNext("POST", "/auth/v1/token?grant_type=authorization_code",
                  FakeHostedBackend::Fault::html502);
    const auto result = finish(fake.followSignIn(service->oauthSignInURL(OAuthProvider::github)));
    EXPECT_NE(messageOf(result.error()).find("HTTP status: 502"), std::string::npos);
    EXPECT_EQ(service->user().value(), std::nullopt);
    EXPECT_EQ(keptItem(), std::nullopt);
    EXPECT_FALSE(service->isAwaitingProviderSignIn().value());
}

// Login forgery: callbacks the app did not ask for, or asks for no more.
class BackendForgedCallbackTest;

// One row of the table. The fixture is only declared at this point, since it takes this struct as
// its parameter type and so has to be defined after it.
struct ForgedCallback {
    // Becomes part of the test's name, so it must be unique and consist of letters, digits and
    // underscores.
    const char* name;
    // Makes the callback; may start and finish sign-ins on the way.
    std::function<std::string(BackendForgedCallbackTest&)> make;
    std::string message;
};

// The functions in the table are not members, so finish, protected in the base, is made public for
// them.
class BackendForgedCallbackTest : public BackendProviderTest,
                                  public ::testing::WithParamInterface<ForgedCallback> {
public:
    using BackendProviderTest::finish;
    // A real sign-in's callback, as the browser brings it back.
    std::string realCallback() {
        return fake.followSignIn(service->oauthSignInURL(OAuthProvider::github));
    }
    BackendService& backend() { return *service; }
};

// States that are unknown, used or guessed get the same words, so the message does not tell them
// apart. It is defined ahead of the table because globals in one source file are initialized in
// order and the rows copy it.
const std::string notPending =
    "This sign-in was not started here or has already been used. Please sign in again.";

const ForgedCallback forgedCallbacks[] = {
    {"no_pending_sign_in",
     [](BackendForgedCallbackTest&) {
         return std::string("morlane-oauth://oauth?state=guessed&code=c-stolen");
     },
     notPending},
    {"unknown_state",
     [](BackendForgedCallbackTest& t) {
         const std::string real = t.realCallback();
         // Keeps the real code from the first & onwards and swaps the state alone, so the refusal
         // can only come from the state.
         return "morlane-oauth://oauth?state=forged" + real.substr(real.find('&'));
     },
     notPending},
    {"used_state",
     [](BackendForgedCallbackTest& t) {
         const std::string real = t.realCallback();
         EXPECT_TRUE(t.finish(real).isSuccess());
         // Signs out again so that nobody is signed in when the used callback is replayed; a
         // replay that worked would then show as a new user.
         AwaitedDone out;
         t.backend().signOut(out.done());
         t.wait(out);
         return real;
     },
     notPending},
    {"expired_state",
     [](BackendForgedCallbackTest& t) {
         const std::string real = t.realCallback();
         // One second past the limit of 600. An expired state gets a message of its own and not
         // the one for unknown states.
         t.scheduler.manual.advance(601);
         return real;
     },
     "This sign-in has expired. Please sign in again."},
    {"tokens_instead_of_a_code",
     [](BackendForgedCallbackTest& t) {
         const std::string real = t.realCallback();
         // The state is real and pending; only the code is gone, replaced by tokens in the
         // fragment.
         return real.substr(0, real.find('&')) + "#access_token=at-x&refresh_token=rt-x";
     },
     "This sign-in answer carries tokens instead of a code and was refused."},
    {"another_address",
     [](BackendForgedCallbackTest&) {
         return std::string("https://evil.example.net/oauth?state=s&code=c");
     },
     "Invalid URL address"},
};

TEST_P(BackendForgedCallbackTest, IsRefusedAndNothingIsExchanged) {
    const auto& c = GetParam();
    const std::string callback = c.make(*this);
    // Runs what the row's own sign-ins left queued, so that it cannot be mistaken for an effect of
    // the callback.
    scheduler.manual.runPending();
    // Compared with a snapshot and not with zero, because used_state has already made one exchange
    // of its own.
    const auto exchangesBefore = fake.codeExchanges();
    const auto userBefore = service->user().value();

    const auto result = finish(callback);
    EXPECT_EQ(messageOf(result.error()), c.message);
    EXPECT_EQ(fake.codeExchanges(), exchangesBefore);
    EXPECT_EQ(service->user().value(), userBefore);
}

INSTANTIATE_TEST_SUITE_P(Cases, BackendForgedCallbackTest, ::testing::ValuesIn(forgedCallbacks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace morlane::test

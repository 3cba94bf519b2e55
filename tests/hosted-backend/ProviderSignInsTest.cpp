/*
 * Checks the parts of a provider sign-in that need no network: making the PKCE verifier and its
 * challenge, reading the callback URL, and matching a callback to the sign-in that was begun.
 * begin hands out a state and a verifier, the callback brings the state back, and accept returns
 * the code together with the stored sign-in. Times are passed in by the tests, so expiry is tried
 * without waiting.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "hosted-backend/HostedBackendError.h"
#include "hosted-backend/OAuthCallback.h"
#include "hosted-backend/Pkce.h"
#include "hosted-backend/ProviderSignIns.h"

namespace morlane {
namespace {

using Kind = HostedBackendError::Kind;
using namespace std::chrono_literals;

TEST(Pkce, ChallengeIsTheUnpaddedUrlSafeSha256OfTheVerifier) {
    // Worked out independently with Python's hashlib and base64 modules.
    EXPECT_EQ(codeChallengeS256("dBjftJeZ4CVP-mJ92ZNhgYwn8ycTsfsiW9F1h9DsI6A"),
              "djzvdi-SR2KFTq7o29kBQRbxtLKIl64AiH_oTSr23OI");
    const auto verifier = makeCodeVerifier();
    // 43 is the shortest verifier PKCE allows, and also the length of 32 bytes in unpadded base64:
    // 256 bits at 6 per character, rounded up.
    EXPECT_EQ(verifier.size(), 43u);
    EXPECT_EQ(verifier.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    // Two calls in a row must differ, as a verifier that repeats would protect nothing.
    EXPECT_NE(makeCodeVerifier(), verifier);
}

TEST(OAuthCallback, OnlyTheAppsSchemeAndHostExactly) {
    struct Case {
        std::string url;
        bool taken;
    };
    // Scheme and host are compared exactly, including case, and a port or a longer host name is
    // refused. What follows the host, be it path, query or fragment, does not matter here.
    const Case cases[] = {
        {"morlane-oauth://oauth", true},
        {"morlane-oauth://oauth?state=s&code=c", true},
        {"morlane-oauth://oauth/path?code=c#x=1", true},
        {"morlane-oauth://oauth#access_token=t", true},
        {"Morlane-oauth://oauth?code=c", false},
        {"morlane-oauth://OAUTH?code=c", false},
        {"morlane-oauth://oauthx?code=c", false},
        {"morlane-oauth://oauth:80?code=c", false},
        {"morlane-oauth://other?code=c", false},
        {"https://oauth?code=c", false},
        {"oauth", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OAuthCallback::parse(c.url).has_value(), c.taken) << c.url;
}

TEST(OAuthCallback, ReadsDecodedParametersOfQueryAndFragmentAndSeesTokens) {
    const auto callback = OAuthCallback::parse(
        "morlane-oauth://oauth?state=a%2Bb&error_description=Access+denied%21&code=x#frag=1");
    ASSERT_TRUE(callback);
    // The escaped %2B becomes a real plus, whereas a bare + stands for a space, as the description
    // below shows.
    EXPECT_EQ(callback->parameter("state"), "a+b");
    EXPECT_EQ(callback->parameter("error_description"), "Access denied!");
    EXPECT_EQ(callback->parameter("frag"), "1");
    EXPECT_EQ(callback->parameter("missing"), std::nullopt);
    // A code and a harmless fragment do not count as tokens. Below, an access token is noticed in
    // the fragment as well as in the query.
    EXPECT_FALSE(callback->carriesTokens());
    // Which of two states was meant cannot be told.
    EXPECT_EQ(OAuthCallback::parse("morlane-oauth://oauth?state=a&state=b")->parameter("state"),
              std::nullopt);
    EXPECT_TRUE(OAuthCallback::parse("morlane-oauth://oauth#access_token=t&refresh_token=r")
                    ->carriesTokens());
    EXPECT_TRUE(
        OAuthCallback::parse("morlane-oauth://oauth?state=s&access_token=t")->carriesTokens());
}

class ProviderSignInsTest : public ::testing::Test {
protected:
    OAuthCallback callback(const std::string& query) {
        // Dereferenced without a check because the fixed prefix is one that parse takes.
        return *OAuthCallback::parse("morlane-oauth://oauth?" + query);
    }
    // No value means the callback was accepted, and then the sign-in is used up. Errors of other
    // types pass through and fail the test.
    std::optional<Kind> refusal(const OAuthCallback& c, ProviderSignIns::TimePoint at) {
        try {
            signIns.accept(c, at);
            return std::nullopt;
        } catch (const HostedBackendError& e) {
            return e.kind();
        }
    }

    // A fixed start, so that each test states its times as offsets from it and does not depend on
    // the clock.
    const ProviderSignIns::TimePoint t0 = std::chrono::sys_days{std::chrono::year{2024} / 1 / 1};
    ProviderSignIns signIns;
};

TEST_F(ProviderSignInsTest, EachStartHasItsOwnStateAndVerifierInItsRedirect) {
    const auto first = signIns.begin(t0);
    const auto second = signIns.begin(t0);
    EXPECT_NE(first.state, second.state);
    EXPECT_NE(first.verifier, second.verifier);
    // The state travels in the redirect address, which is how the callback can later name its
    // sign-in.
    EXPECT_EQ(first.redirect, "morlane-oauth://oauth?state=" + first.state);
    EXPECT_EQ(first.expiresAt, t0 + 600s);
    EXPECT_EQ(signIns.nextExpiry(), t0 + 600s);
}

TEST_F(ProviderSignInsTest, RefusesWhatNoPendingSignInNamesAndUsesEachOnce) {
    // Nothing has begun yet, so even a well-formed callback has nothing to belong to.
    EXPECT_EQ(refusal(callback("state=none&code=c"), t0), Kind::callbackNotPending);
    const auto pending = signIns.begin(t0);
    const auto good = callback("state=" + pending.state + "&code=c1");
    struct Case {
        const char* what;
        OAuthCallback callback;
        Kind refusal;
    };
    // The third case names the right state but brings tokens, and is refused for those. It must
    // leave the sign-in pending just like the two that name none.
    const Case cases[] = {
        {"no state", callback("code=c1"), Kind::callbackNotPending},
        {"unknown state", callback("state=forged&code=c1"), Kind::callbackNotPending},
        {"tokens instead of a code",
         *OAuthCallback::parse("morlane-oauth://oauth?state=" + pending.state +
                               "#access_token=a&refresh_token=r"),
         Kind::callbackWithTokens},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.callback, t0 + 1s), c.refusal) << c.what;
    // None of those used the sign-in up.
    const auto accepted = signIns.accept(good, t0 + 2s);
    EXPECT_EQ(accepted.code, "c1");
    EXPECT_EQ(accepted.signIn.verifier, pending.verifier);
    EXPECT_FALSE(signIns.hasPending());
    EXPECT_EQ(refusal(good, t0 + 3s), Kind::callbackNotPending) << "used twice";
}

TEST_F(ProviderSignInsTest, ExpiresAfterTenMinutesWhetherOrNotTheTimerRan) {
    const auto late = signIns.begin(t0);
    // Begun one second later, so that it reaches its 600 seconds exactly at the sweep below, at t0
    // + 601s. The end of the time already counts as expired.
    const auto swept = signIns.begin(t0 + 1s);
    // Checked at the callback itself...
    EXPECT_EQ(refusal(callback("state=" + late.state + "&code=c"), t0 + 600s),
              Kind::callbackExpired);
    // ...and by the sweep the service's timer runs.
    signIns.expire(t0 + 601s);
    EXPECT_FALSE(signIns.hasPending());
    // A swept sign-in is still reported as expired and not as unknown, so its state has to be
    // remembered beyond the sweep.
    EXPECT_EQ(refusal(callback("state=" + swept.state + "&code=c"), t0 + 602s),
              Kind::callbackExpired);
}

TEST_F(ProviderSignInsTest, ErrorsAndMissingCodesUseTheSignInUpAndSuccessEndsTheOthers) {
    const auto denied = signIns.begin(t0);
    try {
        signIns.accept(callback("state=" + denied.state +
                                "&error=access_denied&error_description=The+user+said+no"),
                       t0);
        FAIL() << "an error was taken";
    } catch (const HostedBackendError& e) {
        EXPECT_EQ(e.kind(), Kind::callbackFailed);
        // The message is the provider's own description, with each + decoded to a space.
        EXPECT_EQ(e.message(), "The user said no");
    }
    const auto codeless = signIns.begin(t0);
    EXPECT_EQ(refusal(callback("state=" + codeless.state), t0), Kind::callbackWithoutCode);
    // Neither the denied nor the codeless sign-in is left: a callback with the right state uses it
    // up even when it fails.
    EXPECT_FALSE(signIns.hasPending());

    const auto a = signIns.begin(t0);
    // The result is not needed. It is there so that endAll has more than one sign-in to end.
    signIns.begin(t0);
    signIns.endAll();
    EXPECT_FALSE(signIns.hasPending());
    // A sign-in ended this way is answered as not pending, unlike one whose time ran out.
    EXPECT_EQ(refusal(callback("state=" + a.state + "&code=c"), t0), Kind::callbackNotPending);
}

}  // namespace
}  // namespace morlane

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/FakeHostedBackend.h"

// The fake backend refuses what a real one would; otherwise the service's
// tests against it would prove little.

namespace morlane::test {
namespace {

using json = nlohmann::json;

class FakeHostedBackendTest : public ::testing::Test {
protected:
    httplib::Result post(const std::string& path, const json& body, bool withKey = true) {
        httplib::Headers headers;
        if (withKey) headers.emplace("X-API-Key", fake.publicKey());
        return client.Post(path.c_str(), headers, body.dump(), "application/json");
    }
    json signIn(const std::string& email = "ada@example.org") {
        fake.addAccount(email, "pw");
        const auto answer =
            post("/auth/v1/token?grant_type=password", {{"email", email}, {"password", "pw"}});
        return json::parse(answer->body);
    }
    json refresh(const std::string& token) {
        const auto answer =
            post("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", token}});
        json out = json::parse(answer->body);
        out["status"] = answer->status;
        return out;
    }

    FakeHostedBackend fake;
    httplib::Client client{"127.0.0.1", std::stoi(fake.address().substr(17))};
};

TEST_F(FakeHostedBackendTest, RefusesRequestsWithoutTheKey) {
    fake.addAccount("ada@example.org", "pw");
    const auto answer = post("/auth/v1/token?grant_type=password",
                             {{"email", "ada@example.org"}, {"password", "pw"}}, false);
    EXPECT_EQ(answer->status, 401);
    EXPECT_EQ(fake.requestsWithoutKey(), 1u);
}

TEST_F(FakeHostedBackendTest, AReusedRefreshTokenIsRefusedAndEndsItsWholeFamily) {
    const json session = signIn();
    const json renewed = refresh(session["refresh_token"]);
    ASSERT_EQ(renewed["status"], 200);
    EXPECT_FALSE(fake.isLiveRefreshToken(session["refresh_token"]));
    EXPECT_TRUE(fake.isLiveRefreshToken(renewed["refresh_token"]));

    const json reused = refresh(session["refresh_token"]);
    EXPECT_EQ(reused["status"], 400);
    EXPECT_EQ(reused["error"], "invalid_grant");
    // Whoever holds the newer tokens is cut off too.
    EXPECT_FALSE(fake.isLiveRefreshToken(renewed["refresh_token"]));
    EXPECT_FALSE(fake.isLiveAccessToken(renewed["access_token"]));
    EXPECT_EQ(refresh(renewed["refresh_token"])["status"], 400);
}

TEST_F(FakeHostedBackendTest, ExchangesACodeOnceAndOnlyForItsVerifier) {
    const std::string verifier = "v3rifier-v3rifier-v3rifier-v3rifier-v3rif";
    const std::string redirect = "morlane-oauth://oauth?state=s1";
    httplib::Params query{{"provider", "google"},
                          {"redirect_uri", redirect},
                          {"code_challenge", s256(verifier)},
                          {"code_challenge_method", "S256"}};
    const std::string callback = fake.followSignIn(fake.address() + "/auth/v1/authorize?" +
                                                   httplib::detail::params_to_query_str(query));
    const std::string code = callback.substr(callback.find("code=") + 5);
    const auto exchange = [&](const std::string& withVerifier, const std::string& withRedirect) {
        return post("/auth/v1/token?grant_type=authorization_code",
                    {{"code", code},
                     {"code_verifier", withVerifier},
                     {"redirect_uri", withRedirect}})
            ->status;
    };
    EXPECT_EQ(exchange("another-verifier", redirect), 400);
    // The failed try used the code up: a thief's guess costs the real owner.
    EXPECT_EQ(exchange(verifier, redirect), 400);
    EXPECT_EQ(fake.codeExchanges(), 2u);

    // Plain challenges and foreign redirects are refused at the start.
    query.erase("code_challenge_method");
    query.emplace("code_challenge_method", "plain");
    EXPECT_EQ(
        client.Get(("/auth/v1/authorize?" + httplib::detail::params_to_query_str(query)).c_str())
            ->status,
        400);
}

TEST_F(FakeHostedBackendTest, SignOutAndExpiryEndAccessTokens) {
    const json session = signIn();
    httplib::Headers bearer{
        {"X-API-Key", fake.publicKey()},
        {"Authorization", "Bearer " + session["access_token"].get<std::string>()}};
    EXPECT_EQ(client.Get("/rest/v1/public/MorlaneIcon?select=*", bearer)->status, 200);
    fake.expireAccessTokens();
    EXPECT_EQ(client.Get("/rest/v1/public/MorlaneIcon?select=*", bearer)->status, 401);

    const json other = signIn("bob@example.org");
    EXPECT_EQ(post("/auth/v1/logout", {{"refresh_token", other["refresh_token"]}})->status, 204);
    EXPECT_FALSE(fake.isLiveRefreshToken(other["refresh_token"]));
    EXPECT_EQ(refresh(other["refresh_token"])["status"], 400);
}

}  // namespace
}  // namespace morlane::test

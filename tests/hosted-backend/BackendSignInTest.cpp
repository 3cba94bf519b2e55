#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/hosted-backend/BackendFixture.h"
#include "tests/support/CapturedConsole.h"

namespace morlane::test {
namespace {

using Fault = FakeHostedBackend::Fault;

class BackendSignInTest : public BackendFixture {
protected:
    void SetUp() override {
        start();
        signingSeen = service->isSignIning().subscribe([this](bool v) { signing.push_back(v); });
    }
    std::exception_ptr signUp(const std::string& email, const std::string& password) {
        AwaitedDone done;
        service->signUp(email, password, done.done());
        return wait(done);
    }
    Result<User> signInWith(const std::string& email, const std::string& password) {
        Awaited<User> result;
        service->signIn(email, password, result.completion());
        return wait(result);
    }

    std::vector<bool> signing;
    Cancellable signingSeen;
};

TEST_F(BackendSignInTest, SignUpCreatesAnUnconfirmedAccountAndSignsNobodyIn) {
    EXPECT_EQ(signUp("new@example.org", "s3cret pass"), nullptr);
    EXPECT_EQ(service->user().value(), std::nullopt);
    EXPECT_EQ(signing, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(messageOf(signInWith("new@example.org", "s3cret pass").error()),
              "Email not confirmed");
    EXPECT_EQ(messageOf(signUp("new@example.org", "another")), "User already registered");

    fake.confirm("new@example.org");
    const auto user = signInWith("new@example.org", "s3cret pass");
    ASSERT_TRUE(user.isSuccess());
    EXPECT_EQ(user.value().email, "new@example.org");
    EXPECT_EQ(service->isSignIning().value(), false);
}

TEST_F(BackendSignInTest, SignInSetsTheUserKeepsTheSessionAndTellsSubscribersAfterwards) {
    const std::string id = fake.addAccount("ada@example.org", "correct horse");
    const auto user = signInWith("ada@example.org", "correct horse");
    ASSERT_TRUE(user.isSuccess());
    EXPECT_EQ(user.value().id, id);
    Awaited<User> current;
    service->refreshUser(current.completion());
    EXPECT_FALSE(current.result) << "answered from inside the call";
    EXPECT_EQ(wait(current).value(), user.value());
    EXPECT_EQ(service->user().value(), user.value());
    scheduler.manual.runPending();
    EXPECT_EQ(events->events, (std::vector<AuthEvent>{AuthEvent::signedOut, AuthEvent::signedIn}));
    // Subscribers hear of the sign-in once `user` already shows it.
    EXPECT_EQ(events->usersSeen.back(), user.value());
    EXPECT_TRUE(events->onMainThread);
    const auto kept = keptSession();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->user, user.value());
    EXPECT_TRUE(fake.isLiveAccessToken(kept->accessToken));
    // Sign-in requests carry the key and no bearer.
    const auto request = fake.requests().back();
    EXPECT_EQ(request.header("x-api-key"), fake.publicKey());
    EXPECT_EQ(request.header("authorization"), "");
}

TEST_F(BackendSignInTest, AWrongPasswordLeavesThePreviousAccountSignedIn) {
    const User ada = signIn("ada@example.org", "correct horse");
    fake.addAccount("bob@example.org", "bob's pass");
    const auto refused = signInWith("bob@example.org", "wrong");
    EXPECT_EQ(messageOf(refused.error()), "Invalid login credentials");
    EXPECT_EQ(service->user().value(), ada);
    EXPECT_EQ(keptSession()->user, ada);
    EXPECT_EQ(signing.back(), false);
}

TEST_F(BackendSignInTest, ASessionThatCannotBeReadAfterSignInFailsTheSignIn) {
    // The backend hands out a session that is due at once, and its renewal
    // meets a failing gateway: the current session cannot be read.
    fake.setAccessTokenLifetime(0);
    fake.failNext("POST", "/auth/v1/token?grant_type=refresh_token", Fault::html502);
    fake.addAccount("ada@example.org", "correct horse");
    const auto result = signInWith("ada@example.org", "correct horse");
    EXPECT_NE(messageOf(result.error()).find("HTTP status: 502"), std::string::npos)
        << messageOf(result.error());
    EXPECT_EQ(signing, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(fake.count("POST", "/auth/v1/token?grant_type=refresh_token"), 1u);
}

struct BadAnswer {
    const char* name;
    Fault fault;
    std::string message;  // a part of the message shown
};

class BackendBadAnswerTest : public BackendSignInTest,
                             public ::testing::WithParamInterface<BadAnswer> {};

const BadAnswer badAnswers[] = {
    {"html_502", Fault::html502, "cannot read. HTTP status: 502"},
    {"json_401", Fault::unauthorized, "JWT expired"},
    {"malformed_json", Fault::malformedJson, "cannot read. HTTP status: 200"},
    {"stall", Fault::stall, "time"},
};

TEST_P(BackendBadAnswerTest, ShowsItsMessageAndEndsSigningIn) {
    const auto& c = GetParam();
    fake.addAccount("ada@example.org", "correct horse");
    if (c.fault == Fault::stall) {
        // A short idle limit, so the stalled answer gives up soon.
        requestTimeout = 1;
        start();
        signingSeen = service->isSignIning().subscribe([this](bool v) { signing.push_back(v); });
        signing.clear();
    }
    fake.failNext("POST", "/auth/v1/token", c.fault);
    Awaited<User> result;
    service->signIn("ada@example.org", "correct horse", result.completion());
    if (c.fault == Fault::stall) {
        // The main thread goes on while the backend stalls.
        Awaited<Json> rows;
        service->selectRows(FakeHostedBackend::table, rows.completion());
        EXPECT_TRUE(wait(rows).isSuccess()) << messageOf(rows.result->error());
        EXPECT_FALSE(result.result.has_value());
        EXPECT_TRUE(service->isSignIning().value());
    }
    const auto& failed = wait(result);
    ASSERT_FALSE(failed.isSuccess());
    const std::string message = messageOf(failed.error());
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(message.find("hunter2"), std::string::npos) << "the page's body was shown";
    EXPECT_EQ(message.find("correct horse"), std::string::npos);
    EXPECT_EQ(service->isSignIning().value(), false);
    EXPECT_EQ(signing.back(), false);
    EXPECT_EQ(service->user().value(), std::nullopt);
    EXPECT_EQ(keptItem(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Faults, BackendBadAnswerTest, ::testing::ValuesIn(badAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackendSignInTest, NoPasswordTokenOrCodeReachesTheConsoleAndEventsAreLoggedByName) {
    std::string secrets;
    const std::string output = capturedConsole([&] {
        fake.addAccount("ada@example.org", "correct horse");
        signInWith("ada@example.org", "wrong horse");
        signInWith("ada@example.org", "correct horse");
        const auto first = keptSession();
        secrets += first->accessToken + "\n" + first->refreshToken + "\n";
        // A renewal, then a provider sign-in and a sign-out.
        scheduler.manual.advance(3540);
        pumpUntil([&] { return events->events.size() >= 3; });
        const auto renewed = keptSession();
        secrets += renewed->accessToken + "\n" + renewed->refreshToken + "\n";
        const std::string callback =
            fake.followSignIn(service->oauthSignInURL(OAuthProvider::google));
        secrets += callback.substr(callback.find("code=") + 5) + "\n";
        Awaited<User> provider;
        service->signInWithCallback(callback, provider.completion());
        EXPECT_TRUE(wait(provider).isSuccess());
        // The proof-key verifier, as the code exchange sent it.
        const auto requests = fake.requests();
        const auto exchange = std::ranges::find_if(requests, [](const auto& request) {
            const auto grant = request.params.find("grant_type");
            return grant != request.params.end() && grant->second == "authorization_code";
        });
        ASSERT_NE(exchange, requests.end());
        secrets += nlohmann::json::parse(exchange->body).at("code_verifier").get<std::string>();
        secrets += "\n";
        AwaitedDone out;
        service->signOut(out.done());
        EXPECT_EQ(wait(out), nullptr);
        scheduler.manual.runPending();
    });
    EXPECT_EQ(events->events, (std::vector<AuthEvent>{AuthEvent::signedOut, AuthEvent::signedIn,
                                                      AuthEvent::tokenRefreshed,
                                                      AuthEvent::signedIn, AuthEvent::signedOut}));
    for (const std::string word : {"correct horse", "wrong horse", "at-", "rt-", "c-"})
        EXPECT_EQ(output.find(word), std::string::npos) << word << " in:\n" << output;
    std::size_t start = 0;
    for (std::size_t end; (end = secrets.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_EQ(output.find(secrets.substr(start, end - start)), std::string::npos);
    EXPECT_NE(output.find("登录状态: signedIn\n"), std::string::npos) << output;
    EXPECT_NE(output.find("登录状态: tokenRefreshed\n"), std::string::npos) << output;
    EXPECT_NE(output.find("登录状态: signedOut\n"), std::string::npos) << output;
}

// Every operation, with the settings empty or unusable: it fails at once
// with a message saying so, and nothing is sent.
TEST_F(BackendSignInTest, UnusableSettingsFailEveryOperationAtOnce) {
    struct Setting {
        std::string address;
        std::string key;
        std::string message;
    };
    const Setting settings[] = {
        {"", "", "not configured"},
        {fake.address(), "", "not configured"},
        {"http://backend.example.net", fake.publicKey(), "https://"},
    };
    for (const auto& setting : settings) {
        configure(setting.address, setting.key);
        std::vector<std::string> messages;
        const auto collect = [&](std::exception_ptr e) { messages.push_back(messageOf(e)); };
        AwaitedDone up, stored;
        Awaited<User> in, callback, refreshed;
        Awaited<Json> inserted, selected;
        service->signUp("a@example.org", "pw", up.done());
        service->signIn("a@example.org", "pw", in.completion());
        service->refreshUser(refreshed.completion());
        service->signInWithCallback("morlane-oauth://oauth?state=s&code=c", callback.completion());
        service->insertRow(FakeHostedBackend::table, Json::object(), inserted.completion());
        service->selectRows(FakeHostedBackend::table, selected.completion());
        service->upload({.bucket = "MorlaneIcon", .path = "a.png"}, stored.done());
        try {
            service->oauthSignInURL(OAuthProvider::github);
        } catch (...) {
            collect(std::current_exception());
        }
        try {
            service->publicAddress("MorlaneIcon", "a.png");
        } catch (...) {
            collect(std::current_exception());
        }
        // Never from inside the call; no network is involved, so one turn of
        // the main thread answers all.
        EXPECT_FALSE(up.error || stored.error || in.result || callback.result || refreshed.result ||
                     inserted.result || selected.result);
        scheduler.manual.runPending();
        collect(wait(up));
        collect(wait(stored));
        for (auto* r : {&in, &callback, &refreshed}) collect(wait(*r).error());
        for (auto* r : {&inserted, &selected}) collect(wait(*r).error());
        ASSERT_EQ(messages.size(), 9u);
        for (const auto& message : messages)
            EXPECT_NE(message.find(setting.message), std::string::npos) << message;
        EXPECT_EQ(service->isSignIning().value(), false);
    }
    EXPECT_TRUE(fake.requests().empty());
}

}  // namespace
}  // namespace morlane::test

/*
 * Tests the update check from its parts up to a whole request. Version comparison and the address
 * rule are checked directly with tables; the full check then runs over a real HTTP client against
 * a server on this computer. The helper checkAgainst turns the callback answer into a return
 * value, so each case can compare one Result. The last test covers an empty address, a refused one
 * and a port nobody listens on.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "ai-client/CurlURLSession.h"
#include "foundation/LocalizedText.h"
#include "shell/core/UpdateFeed.h"
#include "tests/support/LoopbackServer.h"

namespace morlane {
namespace {

using Result = UpdateFeed::Result;
using test::LoopbackServer;

TEST(UpdateFeed, VersionsCompareByNumberNotByText) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // Parts compare as numbers from left to right, and missing parts count as zero. In "0.10.0"
    // against "0.9.9" the second part decides, 10 over 9, although as text "1" sorts before "9".
    const Case cases[] = {
        {"0.1.0", "0.1.0", 0}, {"0.1", "0.1.0", 0},    {"0.10.0", "0.9.9", 1},
        {"1", "0.99.99", 1},   {"0.1.0", "0.1.1", -1}, {"2.0.0.1", "2.0.0", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateFeed::compareVersions(c.a, c.b), c.order) << c.a << " " << c.b;
    for (const char* bad : {"", "1.", ".1", "1..2", "v1.2", "1.2-beta", "-1"})
        EXPECT_THROW(UpdateFeed::compareVersions(bad, "1.0"), std::invalid_argument) << bad;
}

TEST(UpdateFeed, OnlyHttpsOrThisComputerIsFetched) {
    struct Case {
        const char* address;
        bool fetchable;
    };
    const Case cases[] = {
        {"https://example.org/feed.json", true},
        {"http://127.0.0.1:8080/feed", true},
        {"http://localhost/feed", true},
        {"http://[::1]:9/feed", true},
        {"http://example.org/feed", false},
        {"http://127.0.0.1.evil.org/feed", false},
        {"http://localhost.evil.org/", false},
        {"file:///etc/passwd", false},
        {"https://", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateFeed::isFetchable(c.address), c.fetchable) << c.address;
}

Result checkAgainst(const std::string& url, const std::string& running = "0.1.0") {
    CurlURLSession transport;
    std::promise<Result> answer;
    auto future = answer.get_future();
    UpdateFeed::check(transport, url, running, [&](Result result) { answer.set_value(result); });
    // Waiting with a limit turns a callback that does not come into an ordinary Failed result, so
    // the test reports a mismatch instead of hanging.
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
        return UpdateFeed::Failed{"no completion"};
    return future.get();
}

TEST(UpdateFeed, TheFeedOnLoopbackIsComparedWithTheRunningVersion) {
    const std::string unreadable = LocalizedText::updateFeedUnreadable;
    struct Case {
        const char* name;
        LoopbackServer::Reply reply;
        Result expected;
    };
    // The row with the script link needs the named raw string delimiter, because its text contains
    // a closing parenthesis followed by a quote, which would end a plain raw string early.
    const Case cases[] = {
        {"newer",
         LoopbackServer::Reply::json(R"({"version":"0.2.0","url":"https://example.org/r"})"),
         UpdateFeed::Newer{"0.2.0", "https://example.org/r"}},
        {"same",
         LoopbackServer::Reply::json(R"({"version":"0.1.0","url":"https://example.org/r"})"),
         UpdateFeed::UpToDate{}},
        {"older",
         LoopbackServer::Reply::json(R"({"version":"0.0.9","url":"https://example.org/r"})"),
         UpdateFeed::UpToDate{}},
        {"not JSON", LoopbackServer::Reply::json("<html>"), UpdateFeed::Failed{unreadable}},
        {"no url", LoopbackServer::Reply::json(R"({"version":"9.0"})"),
         UpdateFeed::Failed{unreadable}},
        {"version not a number",
         LoopbackServer::Reply::json(R"({"version":"latest","url":"https://example.org"})"),
         UpdateFeed::Failed{unreadable}},
        {"link that is no web address",
         LoopbackServer::Reply::json(R"json({"version":"9.0","url":"javascript:alert(1)"})json"),
         UpdateFeed::Failed{unreadable}},
        {"server error", LoopbackServer::Reply::json("{}", 500), UpdateFeed::Failed{"HTTP 500"}},
    };
    for (const auto& c : cases) {
        // A new server for each case starts its request list empty, so the count below shows that
        // one check makes exactly one request, even after a 500.
        LoopbackServer server;
        server.route("GET", "/feed.json", c.reply);
        EXPECT_EQ(checkAgainst(server.baseUrl() + "/feed.json"), c.expected) << c.name;
        EXPECT_EQ(server.requests().size(), 1u) << c.name;
    }
}

TEST(UpdateFeed, WithoutAFeedNothingIsFetchedAndAnUnreachableFeedIsAFailure) {
    EXPECT_EQ(checkAgainst(""), Result(UpdateFeed::ComesWithPackage{}));
    EXPECT_EQ(checkAgainst("http://example.org/feed"),
              Result(UpdateFeed::Failed{LocalizedText::updateFeedNotFetchable}));
    std::string closedPort;
    {
        LoopbackServer gone;
        closedPort = gone.baseUrl();
    }
    // The server has gone out of scope, so its address is well formed and fetchable but nothing
    // answers there.
    const auto result = checkAgainst(closedPort + "/feed.json");
    // This has to be an ASSERT, since std::get on another alternative would throw. Only a
    // non-empty reason is required, as its wording comes from the failed connection.
    ASSERT_TRUE(std::holds_alternative<UpdateFeed::Failed>(result));
    EXPECT_FALSE(std::get<UpdateFeed::Failed>(result).reason.empty());
}

}  // namespace
}  // namespace morlane

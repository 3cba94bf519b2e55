/*
 * Starts a LoopbackServer, calls it over real HTTP and compares both the replies and the server's
 * own record of the requests.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include "tests/support/LoopbackServer.h"

namespace morlane::test {
namespace {

// The fixture every network test leans on: check it records and replies as
// promised, with a plain HTTP client.
TEST(LoopbackServer, RecordsRequestsAndRepliesAsScripted) {
    LoopbackServer server;
    server.route("POST", "/v1/echo", [](const LoopbackServer::Request& r) {
        // The pieces join around the body: "abc" becomes {"got":"abc"}.
        return LoopbackServer::Reply::json(R"({"got":")" + r.body + "\"}", 201);
    });
    httplib::Client client("127.0.0.1", server.port());
    const auto posted = client.Post("/v1/echo?x=1", {{"X-Test", "yes"}}, "abc", "text/plain");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 201);
    EXPECT_EQ(posted->body, R"({"got":"abc"})");

    const auto missing = client.Get("/nowhere");
    // True means that an answer came at all; the status is a separate check.
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);

    const auto requests = server.requests();
    // The request without a route is recorded too.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/v1/echo");
    // The route matched on the path alone, while target keeps the query.
    EXPECT_EQ(requests[0].target, "/v1/echo?x=1");
    // Sent as X-Test: header names are looked up without regard to case.
    EXPECT_EQ(requests[0].header("x-test"), "yes");
    EXPECT_EQ(requests[0].body, "abc");
}

TEST(LoopbackServer, SendsPiecesInOrder) {
    LoopbackServer server;
    // The split falls inside the blank line that ends the first event, so a lost or reordered
    // piece would show in the body.
    server.route("GET", "/events", LoopbackServer::Reply::events({"data: a\n", "\ndata: b\n\n"}));
    httplib::Client client("127.0.0.1", server.port());
    const auto reply = client.Get("/events");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, "data: a\n\ndata: b\n\n");
    EXPECT_EQ(reply->get_header_value("Content-Type"), "text/event-stream");
}

}  // namespace
}  // namespace morlane::test

/*
 * These tests check how separate URL parts are put together into one address, and when that is
 * refused. Each row fills a URLComponents value, and url() must return the exact text, or nothing
 * if a part is not valid. Paths and query values are taken as plain text and escaped on the way
 * out. The second test fixes the wording of the error made for a bad address.
 */
#include <gtest/gtest.h>

#include "ai-client/URLComponents.h"

namespace morlane {
namespace {

TEST(URLComponentsTest, FormsAndEscapesAddresses) {
    struct Case {
        const char* name;
        URLComponents parts;
        // Absent where the parts cannot form an address; url() reports this without saying which
        // part was wrong.
        std::optional<std::string> url;
    };
    // Fields a row leaves out keep their defaults, which is where https comes from. Escaping
    // depends on the place: in a path "?", "#" and "%" are encoded but "/", ":", "@" and "=" are
    // kept, while in a query value "&", "=" and "+" are encoded too, so "a&b=c+d #e" remains one
    // item. A missing value gives "flag", an empty one "e=". Host text is not repaired: a space,
    // port, path or user info inside it refuses the whole address, as does port 70000, which is
    // above 65535.
    const Case cases[] = {
        {"plain path",
         {.host = "api.openai.com", .path = "/v1/models"},
         "https://api.openai.com/v1/models"},
        {"empty query list adds no question mark",
         {.host = "h.test", .path = "/v1/files", .queryItems = {}},
         "https://h.test/v1/files"},
        {"query items in the order given",
         {.host = "res.openai.azure.com",
          .path = "/openai/deployments/d/chat/completions",
          .queryItems = {{"api-version", "2023-05-15"}, {"b", "2"}, {"a", "1"}}},
         "https://res.openai.azure.com/openai/deployments/d/chat/"
         "completions?api-version=2023-05-15&b=2&a=1"},
        {"item without value",
         {.host = "h.test", .path = "/x", .queryItems = {{"flag", std::nullopt}, {"e", ""}}},
         "https://h.test/x?flag&e="},
        {"query values cannot split",
         {.host = "h.test", .path = "/x", .queryItems = {{"after", "a&b=c+d #e"}}},
         "https://h.test/x?after=a%26b%3Dc%2Bd%20%23e"},
        {"path characters escaped, slashes kept",
         {.host = "h.test", .path = "/v1/files/a b?c#d%/content"},
         "https://h.test/v1/files/a%20b%3Fc%23d%25/content"},
        {"non-ASCII path as UTF-8 bytes",
         {.host = "h.test", .path = "/v1/assistants/ü"},
         "https://h.test/v1/assistants/%C3%BC"},
        {"path sub-delimiters and colon kept",
         {.host = "h.test", .path = "/a:b@c;d=e,f"},
         "https://h.test/a:b@c;d=e,f"},
        {"empty path", {.host = "h.test"}, "https://h.test"},
        {"port and other scheme",
         {.scheme = "http", .host = "127.0.0.1", .port = 8080, .path = "/v1/x"},
         "http://127.0.0.1:8080/v1/x"},
        {"IPv6 literal", {.host = "[::1]", .port = 9, .path = "/"}, "https://[::1]:9/"},
        {"empty host", {.host = "", .path = "/v1/models"}, std::nullopt},
        {"host with surrounding space", {.host = " h.test", .path = "/v1/models"}, std::nullopt},
        {"host with a port in it", {.host = "h.test:8080", .path = "/v1/models"}, std::nullopt},
        {"host with a path in it", {.host = "h.test/v1", .path = "/models"}, std::nullopt},
        {"host with user info", {.host = "user@h.test", .path = "/"}, std::nullopt},
        {"non-ASCII host", {.host = "bücher.test", .path = "/"}, std::nullopt},
        {"relative path", {.host = "h.test", .path = "v1/models"}, std::nullopt},
        {"port out of range", {.host = "h.test", .port = 70000, .path = "/"}, std::nullopt},
        {"bad scheme", {.scheme = "1x", .host = "h.test", .path = "/"}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(c.parts.url(), c.url) << c.name;
}

TEST(URLComponentsTest, BadURLErrorNamesHostAndPath) {
    const APIError error = badURLError(" bad host", "/v1/models");
    // The message repeats the host unchanged. The space after "Host:" is the one that begins " bad
    // host", so the faulty input can be seen in the text.
    EXPECT_EQ(error.message, "Bad URL: Scheme:https  Host: bad host Path:/v1/models");
    EXPECT_EQ(error.type, std::nullopt);
    EXPECT_EQ(error.param, std::nullopt);
}

}  // namespace
}  // namespace morlane

/*
 * These tests pin how address text is split into scheme, host, port and base path, and how those
 * parts are joined again into a request URL. Parsing yields either an address or a problem code,
 * and the tables give the code for each refused text. Accepted addresses then go through
 * operationPath, which merges the base path with an operation's path, and address, which appends
 * and encodes the query. The last test covers a separate check on Azure resource names. No test
 * here opens a connection.
 */
#include <gtest/gtest.h>

#include "ai-client/AzureOpenAI.h"
#include "ai-client/ServiceAddress.h"

namespace morlane {
namespace {

using Problem = ServiceAddress::Problem;

TEST(ServiceAddressTest, ReadsBothFormsAndRefusesWhatCannotServe) {
    struct Case {
        const char* text;
        Problem problem;
        std::string origin;  // when parsed
        std::string basePath;
    };
    const Case cases[] = {
        {"api.example", Problem::none, "https://api.example", ""},
        {"  my.proxy.example:8443 \r\n", Problem::none, "https://my.proxy.example:8443", ""},
        {"[::1]:443", Problem::none, "https://[::1]:443", ""},
        {"httpbin.example", Problem::none, "https://httpbin.example", ""},
        {"http://127.0.0.1:8080/v1", Problem::none, "http://127.0.0.1:8080", "/v1"},
        {"HTTP://Example.test/v1/", Problem::none, "http://Example.test", "/v1"},
        {"https://[::1]:8443/", Problem::none, "https://[::1]:8443", ""},
        {"https://h.test", Problem::none, "https://h.test", ""},
        {"https://h.test/openai/my v1", Problem::none, "https://h.test", "/openai/my%20v1"},
        {"", Problem::empty, "", ""},
        {" \t\n", Problem::empty, "", ""},
        {"ftp://h.test/", Problem::scheme, "", ""},
        {"file:///etc/passwd", Problem::scheme, "", ""},
        {"https://user:pw@h.test/", Problem::userInfo, "", ""},
        {"user@evil.example", Problem::userInfo, "", ""},
        {"https://h.test/v1?key=1", Problem::query, "", ""},
        {"https://h.test/v1?", Problem::query, "", ""},
        {"https://h.test/v1#top", Problem::fragment, "", ""},
        {"host/path", Problem::path, "", ""},
        {"bad host", Problem::malformed, "", ""},
        {"host:port", Problem::malformed, "", ""},
        {"h.test:70000", Problem::malformed, "", ""},
        {"bücher.test", Problem::malformed, "", ""},
        {"https://[fe80::1%25eth0]/", Problem::malformed, "", ""},
        {"https:///v1", Problem::malformed, "", ""},
        // Escapes in a host are decoded; the result must be a host too.
        {"http://%41b.test/x", Problem::none, "http://Ab.test", "/x"},
        {"http://%25%25.test/", Problem::malformed, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = ServiceAddress::parse(c.text);
        EXPECT_EQ(parsed.problem, c.problem);
        // An address must be present exactly when the problem is none. This one is an assertion
        // because the lines below depend on it.
        ASSERT_EQ(parsed.address.has_value(), c.problem == Problem::none);
        // Refused rows end here, so their empty origin and basePath columns are not compared.
        if (!parsed.address) continue;
        EXPECT_EQ(parsed.address->origin(), c.origin);
        EXPECT_EQ(parsed.address->basePath, c.basePath);
    }
}

TEST(ServiceAddressTest, AMalformedAddressSaysWhyInTheParsersWords) {
    // 99999 is above 65535, the highest port number, so the failure comes from the port and the
    // detail text has to mention it.
    const auto parsed = ServiceAddress::parse("https://h.test:99999/v1");
    EXPECT_EQ(parsed.problem, Problem::malformed);
    EXPECT_NE(parsed.detail.find("Port"), std::string::npos) << parsed.detail;
}

TEST(ServiceAddressTest, TheBareFormTakesNoSchemeAndNoPath) {
    EXPECT_EQ(ServiceAddress::parseHost("http://h.test").problem, Problem::scheme);
    EXPECT_EQ(ServiceAddress::parseHost("h.test/v1").problem, Problem::path);
    EXPECT_EQ(ServiceAddress::parseHost("h.test:8443").address->origin(), "https://h.test:8443");
}

TEST(ServiceAddressTest, ABasePathTakesThePlaceOfTheLeadingVersionSegment) {
    struct Case {
        const char* address;
        const char* path;
        const char* expected;
    };
    // A base path replaces "/v1" only where that is a whole leading segment: "/openai" with
    // "/v1/chat/completions" gives "/openai/chat/completions". "/v10/x" and "/other" do not start
    // with that segment, so they go straight after the origin and the base path "/p" is not used.
    // Without a base path, "/v1" stays.
    const Case cases[] = {
        {"http://127.0.0.1:8080/v1", "/v1/chat/completions",
         "http://127.0.0.1:8080/v1/chat/completions"},
        {"https://gw.test/openai/", "/v1/chat/completions",
         "https://gw.test/openai/chat/completions"},
        {"https://gw.test/", "/v1/models", "https://gw.test/v1/models"},
        {"gw.test", "/v1/models", "https://gw.test/v1/models"},
        {"https://gw.test/p", "/v1", "https://gw.test/p"},
        {"https://gw.test/p", "/v10/x", "https://gw.test/v10/x"},
        {"https://gw.test/p", "/other", "https://gw.test/other"},
    };
    for (const auto& c : cases) {
        const auto parsed = ServiceAddress::parse(c.address);
        ASSERT_TRUE(parsed.address) << c.address;
        // The path is mapped first and joined second; address does not itself add the base path,
        // as operationPath has already put it in.
        EXPECT_EQ(parsed.address->address(parsed.address->operationPath(c.path), {}), c.expected)
            << c.address << " + " << c.path;
    }
}

TEST(ServiceAddressTest, QueryPartsAreEncodedWholeAndPathEscapesKeptOnRequest) {
    // Built by hand instead of parsed, so that only the joining and encoding are under test.
    const ServiceAddress address{.scheme = "https", .host = "h.test", .port = {}, .basePath = {}};
    // The separators inside a value are encoded, so "a&b=c+d" stays one value, and "ü" becomes its
    // two UTF-8 bytes. An item with no value is written as its bare name, without "=".
    EXPECT_EQ(address.address("/x", {{"after", "a&b=c+d #e/ü"}, {"flag", std::nullopt}}),
              "https://h.test/x?after=a%26b%3Dc%2Bd%20%23e%2F%C3%BC&flag");
    // The last argument says whether the path is already escaped. With true, "%20" is kept; with
    // false, its percent sign is data and becomes "%25". Even with true, "%zz" is not a valid
    // escape, so its percent sign is encoded.
    EXPECT_EQ(address.address("/files/a%20b", {}, true), "https://h.test/files/a%20b");
    EXPECT_EQ(address.address("/files/a%20b", {}, false), "https://h.test/files/a%2520b");
    EXPECT_EQ(address.address("/files/%zz", {}, true), "https://h.test/files/%25zz");
}

TEST(ServiceAddressTest, AzureResourceNamesMustBeOneDNSLabel) {
    struct Case {
        std::string name;
        bool label;
    };
    // A DNS label holds 1 to 63 characters, which is why both 63 and 64 are tried. Hyphens may
    // stand inside but not at either end, and a dot would make two labels.
    const Case cases[] = {
        {"my-resource", true},
        {"a", true},
        {std::string(63, 'a'), true},
        {"", false},
        {"-a", false},
        {"a-", false},
        {"a.b", false},
        {"a b", false},
        {std::string(64, 'a'), false},
        {"evil.example/x", false},
        {"ü", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isDNSLabel(c.name), c.label) << c.name;
}

}  // namespace
}  // namespace morlane

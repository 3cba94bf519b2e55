#include <gtest/gtest.h>

#include <string>

#include "ai-client/ServiceAddress.h"

namespace morlane {
namespace {

using Problem = ServiceAddress::Problem;
using namespace std::string_literals;

// The settings keep an address written out (origin and base path), and the
// requests are built from that: a text is taken only when what is kept reads
// back as the very same address.
TEST(ServiceAddressRoundTripTest, AnAcceptedAddressReadsBackAsItselfAndNothingElseIsTaken) {
    struct Case {
        std::string text;
        Problem problem;
        std::string written;  // origin + base path, when taken
    };
    const Case cases[] = {
        {"api.example.com", Problem::none, "https://api.example.com"},
        {"http://127.0.0.1:8080/v1", Problem::none, "http://127.0.0.1:8080/v1"},
        {"https://[::1]:8443/openai/", Problem::none, "https://[::1]:8443/openai"},
        {"https://h.test/a b/", Problem::none, "https://h.test/a%20b"},
        {"https://3", Problem::none, "https://0.0.0.3"},
        {"http://%41b.test/x", Problem::none, "http://Ab.test/x"},
        // An escaped host decodes to "3", which reads back as 0.0.0.3.
        {"https://%33", Problem::malformed, ""},
        {"%33", Problem::malformed, ""},
        {"http://%31%32%37.1/v1", Problem::malformed, ""},
        // A path where the host belongs is no host.
        {"/v1", Problem::malformed, ""},
        {"//api.example.com", Problem::malformed, ""},
        {"https:////v1", Problem::malformed, ""},
        // Nothing after a NUL (or any control character) may be dropped.
        {"api.example.com\0.evil.net"s, Problem::malformed, ""},
        {"https://api.example.com\0.evil.net/v1"s, Problem::malformed, ""},
        {"https://api.example.com/v1\0/x"s, Problem::malformed, ""},
        {"api.example.com\x7f", Problem::malformed, ""},
        {"https://api.example.com/v\x01", Problem::malformed, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        const auto parsed = ServiceAddress::parse(c.text);
        EXPECT_EQ(parsed.problem, c.problem);
        ASSERT_EQ(parsed.address.has_value(), c.problem == Problem::none);
        if (!parsed.address) {
            EXPECT_FALSE(parsed.detail.empty());
            continue;
        }
        const std::string written = parsed.address->origin() + parsed.address->basePath;
        EXPECT_EQ(written, c.written);
        const auto again = ServiceAddress::parse(written);
        ASSERT_TRUE(again.address) << again.detail;
        EXPECT_EQ(*again.address, *parsed.address);
    }
}

}  // namespace
}  // namespace morlane

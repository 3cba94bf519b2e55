/*
 * Checks, from tables of addresses and bare hosts, which ones may be reached: https to any named
 * host, plain http only to the loopback of this computer. Both tests share `AddressCase`, whose
 * flag holds the expected answer of the function under test.
 */
#include "ai-client/LocalAddress.h"

#include <gtest/gtest.h>

#include <string_view>

namespace morlane {
namespace {

struct AddressCase {
    std::string_view address;
    bool allowed;
};

TEST(LocalAddressTest, HttpsAnywhereAndHttpOnlyToThisComputer) {
    const AddressCase cases[] = {
        {"https://updates.example.org/feed.json", true},
        {"HTTPS://Updates.Example.org", true},
        {"https://10.0.0.8:8443/reports", true},
        {"https://", false},
        {"https:///feed.json", false},
        {"http://127.0.0.1:8080/feed", true},
        {"http://127.0.0.1", true},
        {"http://127.4.5.6/collector", true},
        {"http://127.255.255.255:1", true},
        {"http://localhost:9000/", true},
        {"HTTP://LocalHost?x=1", true},
        {"http://[::1]:8443/v1", true},
        {"http://[::1]", true},
        {"http://example.org/feed", false},
        {"http://10.0.0.8/feed", false},
        {"http://128.0.0.1/", false},
        {"http://127.0.0.256/", false},
        {"http://127.0.0/", false},
        {"http://127.0.0.1.1/", false},
        {"http://127.0.0.1.example.org/", false},
        {"http://localhost.example.org/", false},
        {"http://[::2]/", false},
        {"http://[::1/", false},
        {"http://127.0.0.1:80@example.org/", false},
        {"http://user@localhost/", false},
        {"http://localhost:port/", false},
        {"http://localhost:/", false},
        {"http://", false},
        {"ftp://127.0.0.1/feed", false},
        {"file:///etc/passwd", false},
        {"127.0.0.1:8080", false},
        {"", false},
    };
    for (const auto& [address, allowed] : cases) {
        SCOPED_TRACE(address);
        EXPECT_EQ(isHttpsOrLoopbackHttp(address), allowed);
    }
}

TEST(LocalAddressTest, LoopbackHostsByName) {
    // Hosts without scheme or port. IPv6 needs its brackets, and IPv4 needs four parts, so the
    // short form `127.1` is refused. A leading zero is refused in the first part (`0127`) but
    // accepted in the last (`01`).
    const AddressCase cases[] = {
        {"localhost", true},  {"LOCALHOST", true},    {"[::1]", true},        {"127.0.0.1", true},
        {"127.1.2.3", true},  {"::1", false},         {"127.1", false},       {"0127.0.0.1", false},
        {"127.0.0.01", true}, {"127.0.0.1 ", false},  {"127.0.0.1/8", false}, {"localhost.", false},
        {"", false},          {"192.168.0.1", false}, {"127..0.1", false},
    };
    for (const auto& [host, loopback] : cases) {
        SCOPED_TRACE(host);
        EXPECT_EQ(isLoopbackHost(host), loopback);
    }
}

}  // namespace
}  // namespace morlane

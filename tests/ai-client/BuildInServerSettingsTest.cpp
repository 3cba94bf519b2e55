/*
 * Checks how a typed host and public key become stored settings, and that settings survive a round
 * trip through a defaults store. The first test runs a table of field pairs through the parser and
 * compares either the result or the kind of error thrown. The second writes to an in-memory store
 * and reads back. Both take their valid key from one shared test key pair.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "TestKeyPair.h"
#include "ai-client/BuildInServerSettings.h"
#include "platform/InMemoryDefaults.h"

namespace morlane {
namespace {

using Kind = BuildInServerSettingsError::Kind;
using test::TestKeyPair;

// Inserting the CR pushes the LF one place on, so the search resumes at `at + 2`, just past it;
// from `at + 1` it would find the same LF for ever. In "a\nb" the LF at 1 moves to 2 and the
// search goes on at 3.
std::string crlfLines(std::string pem) {
    for (auto at = pem.find('\n'); at != std::string::npos; at = pem.find('\n', at + 2))
        pem.insert(at, "\r");
    return pem;
}

// The two fields of the built-in service tab as typed, and what is stored or
// why nothing is.
TEST(BuildInServerSettingsTest, FieldsAreCheckedAsTheClientWillUseThem) {
    const std::string pem = TestKeyPair::shared().publicKeyPem();
    struct Case {
        const char* name;
        std::string host;
        std::string key;
        std::optional<BuildInServerSettings> stored;
        std::optional<Kind> refused;
    };
    // Accepted rows give four values, which leaves `refused` empty; refused rows pass nullopt for
    // `stored` and name the error kind.
    const Case cases[] = {
        {"host and key", "ai.example.test", pem, BuildInServerSettings{"ai.example.test", pem}},
        {"blanks around both", "  ai.example.test\t", "\n " + pem + "\n\n",
         BuildInServerSettings{"ai.example.test", pem}},
        {"host with a port", "127.0.0.1:8443", pem, BuildInServerSettings{"127.0.0.1:8443", pem}},
        {"key with CR LF line ends", "ai.example.test", crlfLines(pem),
         BuildInServerSettings{"ai.example.test", pem}},
        {"both blank clear the server", " ", "\n", BuildInServerSettings{}},
        {"no host", "", pem, std::nullopt, Kind::hostMissing},
        {"no key", "ai.example.test", "  ", std::nullopt, Kind::publicKeyMissing},
        {"host with a scheme", "https://ai.example.test", pem, std::nullopt, Kind::invalidHost},
        {"host with a path", "ai.example.test/v1", pem, std::nullopt, Kind::invalidHost},
        {"host with a blank inside", "ai example.test", pem, std::nullopt, Kind::invalidHost},
        {"key that is no PEM", "ai.example.test", "public-key", std::nullopt,
         Kind::invalidPublicKey},
        {"key that is not RSA", "ai.example.test", test::ecPublicKeyPem(), std::nullopt,
         Kind::invalidPublicKey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const auto settings = BuildInServerSettings::fromFields(c.host, c.key);
            // Reaching this line means nothing was thrown, so a row that names a refusal fails
            // here before the comparison.
            ASSERT_FALSE(c.refused.has_value()) << "accepted";
            EXPECT_EQ(settings, c.stored);
        } catch (const BuildInServerSettingsError& error) {
            ASSERT_TRUE(c.refused.has_value()) << error.what();
            EXPECT_EQ(error.kind(), *c.refused);
        }
    }
}

TEST(BuildInServerSettingsTest, WrittenSettingsReadBack) {
    InMemoryDefaults defaults;
    const BuildInServerSettings settings{"ai.example.test", TestKeyPair::shared().publicKeyPem()};
    settings.write(defaults);
    EXPECT_EQ(BuildInServerSettings::read(defaults), settings);
    // Writing empty settings has to replace the stored pair; a write that skipped blank fields
    // would leave the old server in place.
    BuildInServerSettings{}.write(defaults);
    EXPECT_EQ(BuildInServerSettings::read(defaults), BuildInServerSettings{});
}

}  // namespace
}  // namespace morlane

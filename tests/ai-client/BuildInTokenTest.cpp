/*
 * Checks the encrypted token that identifies the client to the built-in service, from the key text
 * to the finished Authorization value. Tokens are made with the public half of a shared test key
 * pair, then decrypted with the private half, so the tests can look at the JSON record inside. The
 * remaining tests feed in spoilt or absent keys and expect either no token or an error of a
 * definite kind, depending on which of the two entry points is called.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "TestKeyPair.h"
#include "ai-client/BuildInToken.h"
#include "platform/Base64.h"

namespace morlane {
namespace {

using test::TestKeyPair;

// Seconds since the system clock's epoch with a fraction, the same scale as the record's `created`
// member it is compared with.
double now() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Decrypts a token with the test's private key and parses the record.
Json openToken(const std::string& token) {
    // An undecryptable token becomes an exception, which gtest reports as a failure of the calling
    // test, so callers use the record without checking.
    const auto plain = TestKeyPair::shared().decryptToken(token);
    if (!plain) throw std::runtime_error("token does not decrypt");
    return parseJson(*plain);
}

std::string withCrlfLines(std::string pem) {
    for (auto at = pem.find('\n'); at != std::string::npos; at = pem.find('\n', at + 2))
        pem.insert(at, "\r");
    return pem;
}

TEST(BuildInTokenTest, DecryptsToTheAuthRecordInMemberOrder) {
    const double before = now();
    const auto token =
        makeBuildInToken(BuildInServer::azure_ja, TestKeyPair::shared().publicKeyPem());
    const double after = now();
    ASSERT_TRUE(token);

    // Base64 writes 4 characters for every 3 bytes: 256 encrypted bytes make 85 full groups and 1
    // byte over, so 86 * 4 = 344 characters, the last two being "==". A line-wrapping encoder
    // would break both the length and the check for line ends.
    EXPECT_EQ(token->size(), 344u);
    EXPECT_TRUE(token->ends_with("=="));
    EXPECT_EQ(token->find_first_of("\r\n"), std::string::npos);

    const Json record = openToken(*token);
    // Collected in iteration order and compared as a list, so a record type that sorts its keys
    // would fail although the members are the same.
    std::vector<std::string> keys;
    for (const auto& [key, value] : record.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"source", "created", "server", "version"}));
    EXPECT_EQ(record["source"], "Morlane");
    EXPECT_EQ(record["server"], "azure_ja");
    ASSERT_TRUE(record["version"].is_number_integer());
    EXPECT_EQ(record["version"].get<std::int64_t>(), 3);
    ASSERT_TRUE(record["created"].is_number_float());
    // The bounds are widened to whole seconds, so a `created` rounded either way passes: with
    // `before` at 100.7, a value of 100.0 is accepted.
    EXPECT_GE(record["created"].get<double>(), std::floor(before));
    EXPECT_LE(record["created"].get<double>(), after + 1);
}

TEST(BuildInTokenTest, EveryTokenIsFresh) {
    const auto& pem = TestKeyPair::shared().publicKeyPem();
    const auto first = makeBuildInToken(BuildInServer::default_, pem);
    const auto second = makeBuildInToken(BuildInServer::default_, pem);
    ASSERT_TRUE(first && second);
    // Two records may already differ in `created`, so this alone does not prove random padding;
    // the fixed text below does.
    EXPECT_NE(*first, *second);

    // The padding is randomised: the same text never encrypts the same way.
    const auto a = encryptWithPublicKey("same text", pem);
    const auto b = encryptWithPublicKey("same text", pem);
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(TestKeyPair::shared().decryptToken(*a), "same text");
    EXPECT_EQ(TestKeyPair::shared().decryptToken(*b), "same text");
}

TEST(BuildInTokenTest, RoutesDifferOnlyInTheServerMember) {
    const auto& pem = TestKeyPair::shared().publicKeyPem();
    Json us = openToken(*makeBuildInToken(BuildInServer::azure_us, pem));
    Json openai = openToken(*makeBuildInToken(BuildInServer::openai, pem));
    EXPECT_EQ(us["server"], "azure_us");
    EXPECT_EQ(openai["server"], "openai");
    // `created` goes as well as `server`, because the two tokens are made at different moments.
    us.erase("server");
    us.erase("created");
    openai.erase("server");
    openai.erase("created");
    EXPECT_EQ(us, openai);
}

// The key's DER bytes with trailing garbage, wrapped as PEM again.
std::string pemWithTrailingBytes(const std::string& pem) {
    // Takes what lies between the first and the last LF, so the key must not end in a line end, or
    // its END line would land in the body. For "B\nxx\nE" the LFs are at 1 and 4, and substr(2, 2)
    // gives "xx".
    std::string body;
    for (const char c : pem.substr(pem.find('\n') + 1, pem.rfind('\n') - pem.find('\n') - 1))
        if (c != '\n') body += c;
    Bytes der = *base64Decode(body);
    // The explicit length is needed: without it the view would stop at the first zero byte and
    // append nothing.
    append(der, std::string_view("\0\0\0", 3));
    return "-----BEGIN PUBLIC KEY-----\n" + base64Encode(der) + "\n-----END PUBLIC KEY-----";
}

TEST(BuildInTokenTest, UnusableKeysGiveNoToken) {
    const std::string pem = TestKeyPair::shared().publicKeyPem();
    struct Case {
        const char* name;
        std::string key;
        bool printsReason;  // a key that decodes but is refused says why
    };
    // CR LF line ends are refused here, while the settings parser rewrites them to LF; a key that
    // reaches the token maker must already have been through that step.
    const Case cases[] = {
        {"CR LF line ends", withCrlfLines(pem), false},
        {"not base64", "-----BEGIN PUBLIC KEY-----\nnot a key!\n-----END PUBLIC KEY-----", false},
        {"base64 but not DER", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----", true},
        {"key with trailing bytes", pemWithTrailingBytes(pem), true},
        {"elliptic-curve key", test::ecPublicKeyPem(), true},
        {"empty", "", true},
    };
    // Proves that the refusals below come from the spoiling and not from the key itself.
    ASSERT_TRUE(makeBuildInToken(BuildInServer::default_, pem)) << "the unspoilt key works";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        // A non-fatal check, so that the capture begun above is ended even when a row fails.
        EXPECT_EQ(makeBuildInToken(BuildInServer::default_, c.key), std::nullopt);
        const std::string printed = testing::internal::GetCapturedStdout();
        // One lone character, such as a line end, does not count as a printed reason.
        EXPECT_EQ(printed.size() > 1, c.printsReason) << printed;
    }
}

TEST(BuildInTokenTest, AuthorizationCarriesABearerTokenOrFailsClearly) {
    BuildInAIConfiguration configuration{.host = "h",
                                         .timeoutInterval = 60,
                                         .server = BuildInServer::openai,
                                         .publicKey = TestKeyPair::shared().publicKeyPem()};
    const std::string authorization = makeBuildInAuthorization(configuration);
    ASSERT_TRUE(authorization.starts_with("Bearer "));
    // "Bearer " is 7 characters long, so the token starts at index 7.
    EXPECT_EQ(openToken(authorization.substr(7))["server"], "openai");

    // The same configuration is spoilt twice: an empty key means the service was not set up, while
    // a key that is present but unusable, as further down, must be reported as rejected.
    configuration.publicKey.clear();
    try {
        makeBuildInAuthorization(configuration);
        FAIL() << "no key, yet a token";
    } catch (const BuildInTokenError& error) {
        EXPECT_EQ(error.kind(), BuildInTokenError::Kind::notConfigured);
        EXPECT_NE(std::string(error.what()).find("not configured"), std::string::npos);
    }

    configuration.publicKey = withCrlfLines(TestKeyPair::shared().publicKeyPem());
    try {
        makeBuildInAuthorization(configuration);
        FAIL() << "unusable key, yet a token";
    } catch (const BuildInTokenError& error) {
        EXPECT_EQ(error.kind(), BuildInTokenError::Kind::keyRejected);
    }
}

}  // namespace
}  // namespace morlane

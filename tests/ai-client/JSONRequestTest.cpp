/*
 * Builds `URLRequest` values from a `JSONRequest` and the settings of three back ends, then
 * compares them with expected headers, time-outs and bodies; nothing is sent. `SampleBody` with
 * its `Coding` specialization is the small record that gets encoded. The built-in back end puts a
 * different encrypted token into each build, so its tests share one key pair:
 * `buildInConfiguration` hands out the public key, and `withTokenChecked` decrypts with the same
 * pair before swapping in a fixed marker. The remaining tests expect `build` itself to throw when
 * a body, key or header value cannot be used.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "TestKeyPair.h"
#include "ai-client/BuildInToken.h"
#include "ai-client/JSONRequest.h"

namespace morlane {
namespace {

struct SampleBody {
    std::string model;
    std::optional<double> temperature;
};

}  // namespace

// A specialization must stand in a namespace that encloses its primary template, so the unnamed
// namespace is closed before this and opened again after it.
template <>
struct Coding<SampleBody> {
    // Pairs each JSON key with the member it is read from. An empty `temperature` leaves its key
    // out altogether, as the `{"model":"m"}` case below expects.
    static constexpr auto fields = std::make_tuple(field("model", &SampleBody::model),
                                                   field("temperature", &SampleBody::temperature));
};

namespace {

using Headers = std::vector<URLRequest::Header>;
using test::TestKeyPair;

constexpr const char* url = "https://api.example.test/v1/chat/completions";

BuildInAIConfiguration buildInConfiguration(BuildInServer server = BuildInServer::azure_us) {
    return {.host = "ai.example.test",
            .timeoutInterval = 45,
            .server = server,
            .publicKey = TestKeyPair::shared().publicKeyPem()};
}

// The Authorization value is random; swap it for a marker after checking it.
Headers withTokenChecked(Headers headers, BuildInServer server) {
    // `headers` is the function's own copy, so writing through `value` leaves the caller's request
    // as it was built.
    for (auto& [name, value] : headers) {
        if (name != "Authorization") continue;
        EXPECT_TRUE(value.starts_with("Bearer "));
        // "Bearer " is seven characters long, so the token starts at index 7.
        const auto plain = TestKeyPair::shared().decryptToken(value.substr(7));
        EXPECT_TRUE(plain);
        // The ASSERT macros return without a value and cannot be used in a function that returns
        // `Headers`, so this guard keeps a failed decryption from being dereferenced.
        if (plain) {
            EXPECT_EQ(parseJson(*plain)["server"], std::string(rawValue(server)));
        }
        // Set even when a check above failed, so the comparison of the whole list doesn't report
        // the same token a second time.
        value = "Bearer <token>";
    }
    return headers;
}

TEST(JSONRequestTest, HeadersAndTimeoutPerBackEnd) {
    struct Case {
        const char* name;
        AISource source;
        Headers headers;
        double timeout;
    };
    // Headers are compared as vectors, so their order and number count as well as their text. An
    // organization left out yields no header, while an empty one still yields
    // `OpenAI-Organization` with an empty value.
    const Case cases[] = {
        {"openai without organization",
         AISource::openai({.token = "sk-1", .host = "ignored", .timeoutInterval = 60}),
         {{"Content-Type", "application/json"},
          {"Authorization", "Bearer sk-1"},
          {"OpenAI-Beta", "assistants=v1"}},
         60},
        {"openai with organization",
         AISource::openai(
             {.token = "sk-2", .organizationIdentifier = "org-9", .timeoutInterval = 30}),
         {{"Content-Type", "application/json"},
          {"Authorization", "Bearer sk-2"},
          {"OpenAI-Beta", "assistants=v1"},
          {"OpenAI-Organization", "org-9"}},
         30},
        {"openai with empty organization and token",
         AISource::openai({.token = "", .organizationIdentifier = "", .timeoutInterval = 60}),
         {{"Content-Type", "application/json"},
          {"Authorization", "Bearer "},
          {"OpenAI-Beta", "assistants=v1"},
          {"OpenAI-Organization", ""}},
         60},
        {"azure",
         AISource::azure({"key-1", "res", "dep", "2023-05-15", 15}),
         {{"Content-Type", "application/json"}, {"api-key", "key-1"}},
         15},
        {"buildIn",
         AISource::buildIn(buildInConfiguration()),
         {{"Content-Type", "application/json"},
          {"Authorization", "Bearer <token>"},
          {"HTTP-Referer", "https://www.veldarine.com/morlane"},
          {"X-Title", "Morlane"},
          {"OpenAI-Beta", "assistants=v1"}},
         45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const URLRequest request = JSONRequest<Json>(url, "GET").build(c.source);
        // The address given to the constructor is kept as it is: the first case names the host
        // "ignored", and it must not show up here.
        EXPECT_EQ(request.url, url);
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.timeoutInterval, c.timeout);
        const bool encrypted =
            std::holds_alternative<BuildInAIConfiguration>(c.source.configuration);
        EXPECT_EQ(encrypted ? withTokenChecked(request.headers, BuildInServer::azure_us)
                            : request.headers,
                  c.headers);
    }
}

TEST(JSONRequestTest, SettingsWithoutATimeOutWaitAMinuteAndZeroMeansNone) {
    // A setting left out must not turn into "wait for ever" on a stalled
    // stream; 0 is only ever the caller's explicit choice.
    struct Case {
        const char* name;
        AISource source;
        double timeout;
    };
    // The first three cases never mention `timeoutInterval`, so they pin the default of each
    // configuration type; the last three check that an explicit 0 isn't replaced by that default.
    const Case cases[] = {
        {"openai left out", AISource::openai({.token = "sk-1"}), 60},
        {"azure left out", AISource::azure({.apiKey = "k", .resourceName = "r"}), 60},
        {"buildIn left out",
         AISource::buildIn({.host = "h", .publicKey = TestKeyPair::shared().publicKeyPem()}), 60},
        {"openai none", AISource::openai({.token = "sk-1", .timeoutInterval = 0}), 0},
        {"azure none", AISource::azure({.apiKey = "k", .timeoutInterval = 0}), 0},
        {"buildIn none",
         AISource::buildIn({.host = "h",
                            .timeoutInterval = 0,
                            .publicKey = TestKeyPair::shared().publicKeyPem()}),
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JSONRequest<Json>(url, "GET").build(c.source).timeoutInterval, c.timeout);
    }
}

TEST(JSONRequestTest, BodyIsTheEncodedRecordWhateverTheMethod) {
    const auto source = AISource::openai({.token = "t", .timeoutInterval = 60});
    struct Case {
        const char* method;
        std::optional<SampleBody> body;
        std::optional<std::string> expected;
    };
    // The second case gives a GET a body, which must be kept: whether there is a body depends on
    // the constructor used, not on the method.
    const Case cases[] = {
        {"POST", SampleBody{"gpt-4", 0.5}, R"({"model":"gpt-4","temperature":0.5})"},
        {"GET", SampleBody{"m", std::nullopt}, R"({"model":"m"})"},
        {"GET", std::nullopt, std::nullopt},
        {"DELETE", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        const auto request =
            c.body ? JSONRequest<Json>(*c.body, url, c.method) : JSONRequest<Json>(url, c.method);
        const URLRequest built = request.build(source);
        EXPECT_EQ(built.method, c.method);
        // Expected for requests without a body too.
        EXPECT_EQ(built.value("Content-Type"), "application/json");
        if (!c.expected) {
            EXPECT_EQ(built.body, std::nullopt);
        } else {
            ASSERT_TRUE(built.body);
            // Both sides are parsed first, so spacing in the encoded text doesn't matter.
            EXPECT_EQ(parseJson(toString(*built.body)), parseJson(*c.expected));
        }
    }
}

TEST(JSONRequestTest, BuildingIsRepeatableExceptForTheToken) {
    const JSONRequest<Json> request(SampleBody{"m", 1.0}, url, "POST");
    const auto openai = AISource::openai({.token = "t", .timeoutInterval = 60});
    EXPECT_EQ(request.build(openai), request.build(openai));

    const auto buildIn = AISource::buildIn(buildInConfiguration());
    URLRequest first = request.build(buildIn);
    URLRequest second = request.build(buildIn);
    // Has to run before both values are overwritten below; after that, the equality check covers
    // all that is left of the two requests.
    EXPECT_NE(first.value("Authorization"), second.value("Authorization"));
    first.setValue("same", "Authorization");
    second.setValue("same", "Authorization");
    EXPECT_EQ(first, second);
}

TEST(JSONRequestTest, UnencodableBodyFailsTheBuild) {
    // JSON has no way to write NaN. The request is constructed outside the EXPECT_THROW, so the
    // error has to come from `build` and not from the constructor.
    const JSONRequest<Json> request(SampleBody{"m", std::nan("")}, url, "POST");
    EXPECT_THROW(request.build(AISource::azure({"k", "r", "d", "v", 60})), EncodingError);
}

TEST(JSONRequestTest, BuildInWithoutUsableKeyMakesNoRequest) {
    auto configuration = buildInConfiguration();
    configuration.publicKey.clear();
    const JSONRequest<Json> request(SampleBody{"m", 1.0}, url, "POST");
    EXPECT_THROW(request.build(AISource::buildIn(configuration)), BuildInTokenError);

    // Framed like a PEM key but without a usable key inside, so a check for empty text alone would
    // not catch it.
    configuration.publicKey = "-----BEGIN PUBLIC KEY-----\r\nAAAA\r\n-----END PUBLIC KEY-----";
    EXPECT_THROW(request.build(AISource::buildIn(configuration)), BuildInTokenError);
}

TEST(URLRequestTest, SetValueReplacesInPlaceIgnoringLetterCase) {
    URLRequest request;
    request.setValue("a", "Content-Type");
    request.setValue("b", "Authorization");
    // Overwrites "a" in the first slot: the list stays at two entries, and the name keeps the
    // spelling it was first set with.
    request.setValue("c", "content-type");
    EXPECT_EQ(request.headers, (Headers{{"Content-Type", "c"}, {"Authorization", "b"}}));
    EXPECT_EQ(request.value("AUTHORIZATION"), "b");
    EXPECT_EQ(request.value("X-Title"), std::nullopt);
}

TEST(JSONRequestTest, LineBreaksInSettingsNeverReachTheWire) {
    struct Case {
        const char* name;
        AISource source;
        const char* field;
    };
    // The explicit length 4 keeps the NUL inside the azure key; without it the string would end at
    // "k" and be a valid value.
    const Case cases[] = {
        {"openai token", AISource::openai({.token = "sk\r\nX-Evil: 1", .timeoutInterval = 60}),
         "Authorization"},
        {"openai organization",
         AISource::openai({.token = "t", .organizationIdentifier = "org\n", .timeoutInterval = 60}),
         "OpenAI-Organization"},
        {"azure key", AISource::azure({std::string("k\0ey", 4), "r", "d", "v", 60}), "api-key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            JSONRequest<Json>(url, "GET").build(c.source);
            // Reached only if `build` returned. An exception of another type isn't caught here and
            // fails the test as well.
            ADD_FAILURE() << "built a request";
        } catch (const InvalidHeaderValueError& error) {
            // The error names the header but must not repeat its value, which may be a secret;
            // "Evil" stands in the token of the first case.
            EXPECT_EQ(error.field(), c.field);
            EXPECT_EQ(std::string(error.what()).find("Evil"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace morlane

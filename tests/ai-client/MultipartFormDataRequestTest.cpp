/*
 * Checks how an upload becomes a multipart/form-data POST: its headers and timeout for three back
 * ends, the bytes of its body, and the settings that make build() throw. A request pairs an
 * entries object, whose multipartEntries(boundary) returns the body, with a URL, and build(source)
 * adds the back end's credentials. The boundary is drawn inside build(), so expectations read it
 * back from Content-Type through boundaryOf() or mask it through masked(). One test hands the body
 * to a separate Python parser.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include "MultipartParser.h"
#include "TestKeyPair.h"
#include "ai-client/BuildInToken.h"
#include "ai-client/MultipartFormDataRequest.h"
#include "ai-records/Audio.h"
#include "tests/support/TempDir.h"

namespace morlane {
namespace {

using Headers = std::vector<URLRequest::Header>;
using test::TestKeyPair;

constexpr const char* transcriptionsUrl = "https://api.example.test/v1/audio/transcriptions";

// An upload shaped like the audio records: a file, then plain fields of which
// the optional ones may be absent.
struct Upload {
    std::string fileName = "voice.mp3";
    Bytes data = toBytes("ID3\x00\xff audio");
    std::optional<double> temperature;
    std::optional<std::string> language;

    // Called back by build() with the boundary it has chosen. Entries are given in wire order, and
    // an empty optional yields no part: with temperature 1.0 and no language the body has three
    // parts, file, model and temperature.
    Bytes multipartEntries(const std::string& boundary) const {
        return MultipartFormDataBodyBuilder(
                   boundary, {MultipartFormDataEntry::file("file", fileName, data, "audio/mpeg"),
                              MultipartFormDataEntry::string("model", std::string("whisper-1")),
                              MultipartFormDataEntry::string("temperature", temperature),
                              MultipartFormDataEntry::string("language", language)})
            .build();
    }
};

std::string boundaryOf(const URLRequest& request) {
    // Accepts an upper-case UUID in 8-4-4-4-12 groups and nothing after it, since regex_match must
    // cover the whole value. Being static, the pattern is compiled once.
    static const std::regex contentType(
        "multipart/form-data; "
        "boundary=([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})");
    std::smatch match;
    const std::string value = request.value("Content-Type").value_or("");
    if (!std::regex_match(value, match, contentType)) {
        ADD_FAILURE() << "Content-Type: " << value;
        return {};
    }
    return match[1];
}

// Header names and values with the boundary and the token replaced by markers.
Headers masked(const URLRequest& request) {
    Headers headers = request.headers;
    for (auto& [name, value] : headers) {
        if (name == "Content-Type") value = "multipart/form-data; boundary=<uuid>";
        // Seven characters of "Bearer " plus a token of 344 make 351. A value of another length
        // stays as it is, so "Bearer sk-1", 11 characters, is compared literally and a built-in
        // token of unexpected length shows up as a mismatch.
        if (name == "Authorization" && value.size() == 7 + 344) value = "Bearer <token>";
    }
    return headers;
}

// Headers are compared as vectors, so one that is missing, extra or out of order fails the case.
TEST(MultipartFormDataRequestTest, HeadersAndTimeoutPerBackEnd) {
    struct Case {
        const char* name;
        AISource source;
        Headers headers;
    };
    const Case cases[] = {
        {"openai without organization",
         AISource::openai({.token = "sk-1", .timeoutInterval = 60}),
         {{"Authorization", "Bearer sk-1"},
          {"Content-Type", "multipart/form-data; boundary=<uuid>"}}},
        {"openai with organization",
         AISource::openai(
             {.token = "sk-1", .organizationIdentifier = "org", .timeoutInterval = 60}),
         {{"Authorization", "Bearer sk-1"},
          {"Content-Type", "multipart/form-data; boundary=<uuid>"},
          {"OpenAI-Organization", "org"}}},
        {"azure",
         AISource::azure({"key-1", "res", "dep", "v", 60}),
         {{"api-key", "key-1"}, {"Content-Type", "multipart/form-data; boundary=<uuid>"}}},
        {"buildIn",
         AISource::buildIn({.host = "h",
                            .timeoutInterval = 60,
                            .server = BuildInServer::openai,
                            .publicKey = TestKeyPair::shared().publicKeyPem()}),
         {{"Authorization", "Bearer <token>"},
          {"Content-Type", "multipart/form-data; boundary=<uuid>"},
          {"HTTP-Referer", "https://www.veldarine.com/morlane"},
          {"X-Title", "Morlane"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const URLRequest request =
            MultipartFormDataRequest<Json>(Upload{}, transcriptionsUrl).build(c.source);
        EXPECT_EQ(request.url, transcriptionsUrl);
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.timeoutInterval, 60);
        EXPECT_EQ(masked(request), c.headers);
        // The client's JSON requests carry OpenAI-Beta; uploads must not.
        EXPECT_EQ(request.value("OpenAI-Beta"), std::nullopt);
    }
}

// The token is encrypted with the test pair's public key, so the pair can decrypt it and show
// which server it names. The timeout of 20 differs from the 60 used elsewhere, which shows that it
// comes from the source.
TEST(MultipartFormDataRequestTest, TheBuiltInTokenDecryptsToTheRoute) {
    const auto source = AISource::buildIn({.host = "h",
                                           .timeoutInterval = 20,
                                           .server = BuildInServer::azure_us,
                                           .publicKey = TestKeyPair::shared().publicKeyPem()});
    const URLRequest request =
        MultipartFormDataRequest<Json>(Upload{}, transcriptionsUrl).build(source);
    EXPECT_EQ(request.timeoutInterval, 20);
    const auto plain =
        TestKeyPair::shared().decryptToken(request.value("Authorization")->substr(7));
    ASSERT_TRUE(plain);
    EXPECT_EQ(parseJson(*plain)["server"], "azure_us");
}

// File data with a CR LF inside goes out untouched, the double 1.0 is written as "1.0", and the
// unset language leaves nothing between temperature and the closing line.
TEST(MultipartFormDataRequestTest, BodyIsLaidOutWithTheHeadersBoundary) {
    const Upload upload{.fileName = "a.mp3", .data = toBytes("x\r\ny"), .temperature = 1.0};
    const URLRequest request = MultipartFormDataRequest<Json>(upload, transcriptionsUrl)
                                   .build(AISource::azure({"k", "r", "d", "v", 60}));
    const std::string boundary = boundaryOf(request);
    ASSERT_TRUE(request.body);
    EXPECT_EQ(toString(*request.body),
              "--" + boundary + "\r\n" +
                  "Content-Disposition: form-data; name=\"file\"; filename=\"a.mp3\"\r\n"
                  "Content-Type: audio/mpeg\r\n\r\n"
                  "x\r\ny\r\n"
                  "--" +
                  boundary +
                  "\r\n"
                  "Content-Disposition: form-data; name=\"model\"\r\n\r\n"
                  "whisper-1\r\n"
                  "--" +
                  boundary +
                  "\r\n"
                  "Content-Disposition: form-data; name=\"temperature\"\r\n\r\n"
                  "1.0\r\n"
                  "--" +
                  boundary + "--\r\n");
}

TEST(MultipartFormDataRequestTest, EveryBuildHasItsOwnBoundary) {
    // One request object is built twice, so a boundary fixed at construction would show up as a ==
    // b.
    const MultipartFormDataRequest<Json> request(Upload{}, transcriptionsUrl);
    const auto source = AISource::openai({.token = "t", .timeoutInterval = 60});
    const URLRequest first = request.build(source);
    const URLRequest second = request.build(source);
    const std::string a = boundaryOf(first);
    const std::string b = boundaryOf(second);
    EXPECT_NE(a, b);
    // Checking a body against its own header's boundary catches one made with the boundary of the
    // other build. Pointers keep the requests from being copied into the list.
    for (const auto& [built, boundary] : {std::pair{&first, a}, std::pair{&second, b}}) {
        const std::string body = toString(*built->body);
        EXPECT_TRUE(body.starts_with("--" + boundary + "\r\n"));
        EXPECT_TRUE(body.ends_with("--" + boundary + "--\r\n"));
    }
}

// A CR LF in a token would end the Authorization header and start a new one, here X-Evil. The LF
// at the end of the Azure key shows that a lone line feed is refused too.
TEST(MultipartFormDataRequestTest, LineBreaksInSettingsNeverReachTheWire) {
    const MultipartFormDataRequest<Json> request(Upload{}, transcriptionsUrl);
    EXPECT_THROW(
        request.build(AISource::openai({.token = "sk\r\nX-Evil: 1", .timeoutInterval = 60})),
        InvalidHeaderValueError);
    EXPECT_THROW(request.build(AISource::azure({"k\n", "r", "d", "v", 60})),
                 InvalidHeaderValueError);
}

// No publicKey is given, so the token can't be made. build() has to raise that error before it
// asks for the body, or the entries would be encoded for nothing.
TEST(MultipartFormDataRequestTest, BuildInWithoutKeyMakesNoRequest) {
    bool bodyMade = false;
    struct Watched {
        bool* made;
        Bytes multipartEntries(const std::string&) const {
            *made = true;
            return {};
        }
    };
    const MultipartFormDataRequest<Json> request(Watched{&bodyMade}, transcriptionsUrl);
    EXPECT_THROW(request.build(AISource::buildIn({.host = "h", .timeoutInterval = 60})),
                 BuildInTokenError);
    EXPECT_FALSE(bodyMade);
}

// The explicit length of 12 covers ID3 (3), CR LF (2), NUL (1), two high bytes (2), CR LF (2) and
// two dashes (2); without it the string would end at the NUL.
TEST(MultipartFormDataRequestTest, AnIndependentParserReadsTheBody) {
    // File bytes holding CR LF, NUL, high bytes and a dash run that looks
    // like a boundary line must come back unchanged.
    const std::string fileBytes =
        std::string("ID3\r\n\0\xff\xfe\r\n--", 12) + "-not-a-boundary\r\n";
    const AudioTranscriptionQuery query{.file = toBytes(fileBytes),
                                        .fileName = "Voice memo ü.mp3",
                                        .model = "whisper-1",
                                        .temperature = 0.5,
                                        .language = "de"};
    const URLRequest request =
        MultipartFormDataRequest<AudioTranscriptionResult>(query, transcriptionsUrl)
            .build(AISource::openai({.token = "t", .timeoutInterval = 60}));
    const Json parsed = test::parseMultipartIndependently(request);

    EXPECT_TRUE(parsed["multipart"].get<bool>());
    EXPECT_EQ(parsed["boundary"], boundaryOf(request));
    EXPECT_EQ(parsed["defects"], Json::array());
    EXPECT_EQ(parsed["epilogue"], "");
    const Json& parts = parsed["parts"];
    ASSERT_EQ(parts.size(), 4u);

    EXPECT_EQ(parts[0]["name"], "file");
    EXPECT_EQ(parts[0]["filename"], "Voice memo ü.mp3");
    EXPECT_EQ(parts[0]["contentType"], "audio/mpeg");
    // Hex lets bytes that aren't valid text travel through the parser's JSON; "ID3" arrives as
    // 494433.
    EXPECT_EQ(parts[0]["payloadHex"], test::hexOf(fileBytes));

    struct Plain {
        const char* name;
        const char* value;
    };
    const Plain plains[] = {{"model", "whisper-1"}, {"temperature", "0.5"}, {"language", "de"}};
    // Part 0 is the file, so plains[i] sits at parts[i + 1]: language, i = 2, is the fourth part.
    for (std::size_t i = 0; i < std::size(plains); ++i) {
        SCOPED_TRACE(plains[i].name);
        const Json& part = parts[i + 1];
        EXPECT_EQ(part["name"], plains[i].name);
        EXPECT_TRUE(part["filename"].is_null());
        EXPECT_EQ(part["headers"], Json::array({"Content-Disposition"}));
        EXPECT_EQ(part["payloadHex"], test::hexOf(plains[i].value));
    }
}

// With both values empty there are no parts, and the body shrinks to the closing line alone rather
// than to zero bytes.
TEST(MultipartFormDataRequestTest, AbsentFieldsLeaveNoTrace) {
    struct NoValues {
        Bytes multipartEntries(const std::string& boundary) const {
            return MultipartFormDataBodyBuilder(
                       boundary, {MultipartFormDataEntry::string("prompt", std::nullopt),
                                  MultipartFormDataEntry::string("language", std::nullopt)})
                .build();
        }
    };
    const URLRequest request = MultipartFormDataRequest<Json>(NoValues{}, transcriptionsUrl)
                                   .build(AISource::azure({"k", "r", "d", "v", 60}));
    EXPECT_EQ(toString(*request.body), "--" + boundaryOf(request) + "--\r\n");
}

}  // namespace
}  // namespace morlane

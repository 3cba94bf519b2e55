/*
 * Checks how decodeResponse turns a finished request's body, status and transport error into
 * either a typed result or one kind of error. An Outcome holds those three inputs and passes them
 * on in the form the function takes, and outcomeKind reduces the result to an Expect value, so
 * that most rules can be written as table rows. The same rows run through several readers where
 * the rule is shared, while separate tables show where readers differ: in text results and in what
 * they print. Standard output is captured around decoding, both to keep the log quiet and to check
 * the prints.
 */
#include <gtest/gtest.h>

#include <system_error>

#include "ai-client/HTTPStatusError.h"
#include "ai-client/ResponseRule.h"

namespace morlane {
namespace {

// Equality is defaulted so that a decoded value can be compared whole. The default of `bytes` does
// not make the key optional: a body with just an id fails to decode.
struct Thing {
    std::string id;
    std::int64_t bytes = 0;
    bool operator==(const Thing&) const = default;
};

}  // namespace

// A specialization must stand in a namespace that encloses its primary template, so the unnamed
// namespace is closed before it and reopened after.
template <>
struct Coding<Thing> {
    static constexpr auto fields =
        std::make_tuple(field("id", &Thing::id), field("bytes", &Thing::bytes));
};

namespace {

// The `extra` key has no entry in Coding<Thing>::fields and is ignored, so this decodes to
// {"file-1", 12}.
constexpr const char* thingBody = R"({"id":"file-1","bytes":12,"extra":true})";
constexpr const char* errorBody =
    R"({"error":{"message":"Incorrect API key","type":"invalid_request_error","param":null,"code":"k"}})";

// What a finished request handed over; the status is absent when the
// transport reported none.
struct Outcome {
    // Absent and empty are different inputs: under status 200, no body gives emptyData, while a
    // zero-length body gives decodingError.
    std::optional<std::string> body;
    // The default lets a row that names just a body stand for an ordinary 200. Rows fill the
    // members by position, as in {thingBody, 200, true}, so their order matters.
    std::optional<int> status = 200;
    bool transportError = false;

    template <class T>
    Result<T> decode(ResponseReader reader) const {
        // Stays absent when there is no body, rather than becoming an empty byte list, which would
        // hide the difference the tests look for.
        std::optional<Bytes> bytes;
        if (body) bytes = toBytes(*body);
        std::optional<HTTPResponse> response;
        if (status) response = HTTPResponse{.statusCode = *status};
        std::exception_ptr error;
        // Any exception type would do for decodeResponse's argument here, but outcomeKind
        // recognizes a transport failure by std::system_error.
        if (transportError)
            error = std::make_exception_ptr(
                std::system_error(std::make_error_code(std::errc::timed_out)));
        return decodeResponse<T>(bytes, response, error, reader);
    }
};

enum class Expect { success, transport, emptyData, serviceError, decodingError, statusError };

template <class T>
Expect outcomeKind(const Result<T>& result) {
    if (result.isSuccess()) return Expect::success;
    // The `template` keyword is required because the type of `result` depends on T; without it the
    // `<` would be read as a comparison.
    if (result.template errorAs<std::system_error>()) return Expect::transport;
    if (result.template errorAs<OpenAIError>()) return Expect::emptyData;
    if (result.template errorAs<APIErrorResponse>()) return Expect::serviceError;
    if (result.template errorAs<DecodingError>()) return Expect::decodingError;
    if (result.template errorAs<HTTPStatusError>()) return Expect::statusError;
    // The failure recorded here already fails the test; the value returned below merely satisfies
    // the signature.
    ADD_FAILURE() << "unexpected error type";
    return Expect::success;
}

TEST(ResponseRuleTest, RecordResultsStepByStep) {
    struct Case {
        const char* name;
        Outcome outcome;
        Expect expected;
    };
    // The rows show an order of precedence. A transport error wins over everything, then a missing
    // body gives emptyData even under 500. Next, an error object is reported as such under 200 and
    // 500 alike. What is left depends on the status: under 200 an undecodable body is a decoding
    // error, while under 301, 500 or 502 it is a status error, even when the body would decode as
    // a Thing. An unknown status is treated like a good one.
    const Case cases[] = {
        {"decodes as the result", {thingBody}, Expect::success},
        {"no status known, decodes", {thingBody, std::nullopt}, Expect::success},
        {"204 with a decodable body", {thingBody, 204}, Expect::success},
        {"error object under 200", {errorBody}, Expect::serviceError},
        {"neither result nor error object", {R"({"id":"x"})"}, Expect::decodingError},
        {"error message is a list", {R"({"error":{"message":["a","b"]}})"}, Expect::decodingError},
        {"zero-length body", {""}, Expect::decodingError},
        {"no body at all", {std::nullopt}, Expect::emptyData},
        {"no body at all under 500", {std::nullopt, 500}, Expect::emptyData},
        {"transport error wins over a body", {thingBody, 200, true}, Expect::transport},
        {"transport error without body", {std::nullopt, std::nullopt, true}, Expect::transport},
        {"500 with an error object", {errorBody, 500}, Expect::serviceError},
        {"500 whose body decodes as the result", {thingBody, 500}, Expect::statusError},
        {"502 with an HTML page", {"<html>Bad gateway</html>", 502}, Expect::statusError},
        {"301 without error object", {"", 301}, Expect::statusError},
    };
    for (const auto reader :
         {ResponseReader::openai, ResponseReader::azure, ResponseReader::buildIn}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            testing::internal::CaptureStdout();  // the public reader's prints are checked below
            const auto result = c.outcome.decode<Thing>(reader);
            // Ends the capture before the expectations run, because GoogleTest prints its failures
            // to standard output and they would otherwise be swallowed.
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(outcomeKind(result), c.expected);
            if (c.expected == Expect::success) {
                EXPECT_EQ(result.value(), (Thing{"file-1", 12}));
            }
        }
    }
}

TEST(ResponseRuleTest, ServiceErrorKeepsTheMessageAsSent) {
    const auto result = Outcome{errorBody}.decode<Thing>(ResponseReader::buildIn);
    const auto error = result.errorAs<APIErrorResponse>();
    // Stops the test here when the error has another type, since the lines below dereference it.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->error, APIError("Incorrect API key", "invalid_request_error", std::nullopt));
    EXPECT_EQ(error->localizedDescription(), "Incorrect API key");
    EXPECT_STREQ(error->what(), "Incorrect API key");
}

TEST(ResponseRuleTest, ServiceErrorKeepsTheStatusItCameWith) {
    // A missing assistant or file is told apart by its 404, whatever the message.
    const std::pair<std::optional<int>, int> cases[] = {
        {404, 404}, {400, 400}, {500, 500}, {200, 0}, {std::nullopt, 0}};
    // A failing status is kept as sent, so 404 stays 404. A 200 and an unknown status both become
    // 0, so a statusCode of 0 does not tell which of the two it was.
    for (const auto& [status, kept] : cases) {
        for (const auto reader : {ResponseReader::openai, ResponseReader::buildIn}) {
            const auto error =
                Outcome{errorBody, status}.decode<Thing>(reader).errorAs<APIErrorResponse>();
            ASSERT_TRUE(error);
            EXPECT_EQ(error->statusCode, kept);
        }
    }
}

TEST(ResponseRuleTest, ByteResultsAreTheBodyAsItCameFromEveryReader) {
    std::string everyByte;
    // Covers NUL and bytes that are not valid UTF-8, so a reader that went through text or stopped
    // at a terminator would be noticed.
    for (int i = 0; i < 256; ++i) everyByte += static_cast<char>(i);
    for (const auto reader :
         {ResponseReader::openai, ResponseReader::azure, ResponseReader::buildIn}) {
        EXPECT_EQ(Outcome{everyByte}.decode<Bytes>(reader).value(), toBytes(everyByte));
        // A JSON string keeps its quotes: for a Bytes result the body is not decoded even when it
        // could be.
        EXPECT_EQ(Outcome{R"("text")"}.decode<Bytes>(reader).value(), toBytes(R"("text")"));
        // Asking for raw bytes does not turn failures into content: the error object and the bad
        // status are still recognized, so an error page is not handed over as a file.
        EXPECT_EQ(outcomeKind(Outcome{errorBody, 404}.decode<Bytes>(reader)), Expect::serviceError);
        EXPECT_EQ(outcomeKind(Outcome{everyByte, 502}.decode<Bytes>(reader)), Expect::statusError);
        EXPECT_EQ(outcomeKind(Outcome{std::nullopt}.decode<Bytes>(reader)), Expect::emptyData);
    }
}

TEST(ResponseRuleTest, FailureOfANeitherBodyIsTheResultsDecodingError) {
    const auto result = Outcome{R"({"id":"x"})"}.decode<Thing>(ResponseReader::buildIn);
    const auto error = result.errorAs<DecodingError>();
    ASSERT_TRUE(error);
    // The body has an id but no `bytes`, hence a missing key rather than a type mismatch or broken
    // JSON.
    EXPECT_EQ(error->kind(), DecodingError::Kind::keyNotFound);
}

TEST(ResponseRuleTest, StatusErrorCarriesStatusAndAShortExcerpt) {
    // The page is 5013 bytes long (6 + 5000 + 7), meant to exceed the excerpt limit so that the
    // comparison below sees a cut.
    const std::string page = "<html>" + std::string(5000, 'x') + "</html>";
    const auto result = Outcome{page, 503}.decode<Thing>(ResponseReader::buildIn);
    const auto error = result.errorAs<HTTPStatusError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->statusCode(), 503);
    EXPECT_EQ(error->bodyExcerpt(), page.substr(0, HTTPStatusError::excerptLimit));
    EXPECT_NE(std::string(error->what()).find("503"), std::string::npos);
}

TEST(ResponseRuleTest, ListResultsDecodeFromABareArray) {
    const auto result =
        Outcome{R"([{"id":"a","bytes":1},{"id":"b","bytes":2}])"}.decode<std::vector<Thing>>(
            ResponseReader::openai);
    ASSERT_TRUE(result.isSuccess());
    // The array is the top-level value, with no object around it, and its elements go through
    // Coding<Thing> in order.
    EXPECT_EQ(result.value(), (std::vector<Thing>{{"a", 1}, {"b", 2}}));
}

TEST(ResponseRuleTest, TextResultsPerReader) {
    struct Case {
        const char* name;
        ResponseReader reader;
        Outcome outcome;
        Expect expected;
        // Compared for successful rows alone; failing rows leave it empty.
        std::string text;
    };
    // The public and built-in readers take the body as the text itself, so "quoted" keeps its
    // quotes and an empty body is a valid empty text. The azure reader expects a JSON string
    // instead: the two characters \n in its body become a real line break, and plain or empty
    // bodies fail to decode. With all of them a service error stays an error and does not pass as
    // text.
    const Case cases[] = {
        {"public: body as text",
         ResponseReader::openai,
         {"a,b\n1,2\n"},
         Expect::success,
         "a,b\n1,2\n"},
        {"built-in: JSON is not decoded",
         ResponseReader::buildIn,
         {R"("quoted")"},
         Expect::success,
         R"("quoted")"},
        {"built-in: empty body is the empty text",
         ResponseReader::buildIn,
         {""},
         Expect::success,
         ""},
        {"public: invalid UTF-8 fails",
         ResponseReader::openai,
         {"ok \xff\xfe"},
         Expect::decodingError,
         ""},
        {"public: 404 error object is no file",
         ResponseReader::openai,
         {errorBody, 404},
         Expect::serviceError,
         ""},
        {"built-in: 404 page is no file",
         ResponseReader::buildIn,
         {"Not Found", 404},
         Expect::statusError,
         ""},
        {"azure: a JSON string",
         ResponseReader::azure,
         {R"("line\nnext")"},
         Expect::success,
         "line\nnext"},
        {"azure: plain text fails", ResponseReader::azure, {"plain"}, Expect::decodingError, ""},
        {"azure: empty body fails", ResponseReader::azure, {""}, Expect::decodingError, ""},
        {"azure: error object", ResponseReader::azure, {errorBody}, Expect::serviceError, ""},
        {"no body", ResponseReader::buildIn, {std::nullopt}, Expect::emptyData, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        const auto result = c.outcome.decode<std::string>(c.reader);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(outcomeKind(result), c.expected);
        if (c.expected == Expect::success) {
            EXPECT_EQ(result.value(), c.text);
        }
    }
}

TEST(ResponseRuleTest, OnlyThePublicReaderPrintsWhatItCannotDecode) {
    struct Case {
        const char* name;
        ResponseReader reader;
        Outcome outcome;
        std::string printed;
    };
    // What is printed is the parsed JSON written out again, not the raw body: the spaces after the
    // colons are gone in the first row. A body that is not JSON leaves nothing to write, so just
    // the line end appears, and a body that decodes prints nothing at all.
    const Case cases[] = {
        {"error object",
         ResponseReader::openai,
         {R"({"error": {"message": "m"}})"},
         "{\"error\":{\"message\":\"m\"}}\n"},
        {"top-level scalar", ResponseReader::openai, {"42"}, "42\n"},
        {"not JSON", ResponseReader::openai, {"<html>"}, "\n"},
        {"zero-length", ResponseReader::openai, {""}, "\n"},
        {"decodable: nothing", ResponseReader::openai, {thingBody}, ""},
        {"built-in: nothing", ResponseReader::buildIn, {"<html>"}, ""},
        {"azure: nothing", ResponseReader::azure, {errorBody}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        (void)c.outcome.decode<Thing>(c.reader);
        // Fetching the output also ends the capture, so a mismatch can be reported normally.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    }
}

TEST(ResponseRuleTest, PrintedBodyIsCutToItsFirstThousandBytes) {
    const std::string longText(3000, 'y');
    // Written without spaces so that its printed form is identical to the body and the cut can be
    // checked with substr. It is 3024 bytes long (21 + 3000 + 3), of which 1000 are printed, plus
    // the line end.
    const std::string body = R"({"error":{"message":")" + longText + R"("}})";
    testing::internal::CaptureStdout();
    const auto result = Outcome{body}.decode<Thing>(ResponseReader::openai);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, body.substr(0, 1000) + "\n");
    // The whole message still reaches the caller.
    ASSERT_TRUE(result.errorAs<APIErrorResponse>());
    EXPECT_EQ(result.errorAs<APIErrorResponse>()->error.message, longText);
}

TEST(ResponseRuleTest, OpenAIErrorsAreAllEqual) {
    EXPECT_EQ(OpenAIError::emptyData(), OpenAIError());
    // Values that compare equal must hash equally, or unordered containers would treat them as
    // different keys.
    EXPECT_EQ(std::hash<OpenAIError>{}(OpenAIError::emptyData()),
              std::hash<OpenAIError>{}(OpenAIError()));
}

}  // namespace
}  // namespace morlane

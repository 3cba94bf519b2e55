/*
 * Checks the functions that turn a backend's reply into something the app can use, with no server
 * or scheduler involved. Bytes and a status go through readBackendAnswer and come out as JSON or
 * as an error with a displayable message. Token JSON goes through sessionFromTokenAnswer to a
 * session, which storedSessionText and sessionFromStoredText take to text and back. The current
 * time is passed in as a fixed value, so the expected expiry and renewal times are exact instants.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "hosted-backend/BackendSession.h"
#include "hosted-backend/HostedBackendCall.h"
#include "hosted-backend/HostedBackendError.h"
#include "hosted-backend/Rfc3339Date.h"
#include "platform/TransportError.h"

namespace morlane {
namespace {

using Kind = HostedBackendError::Kind;
using namespace std::chrono;

// Plays a request whose transport worked: bytes and a response are there and the transport error
// is null. The offline case further down passes its own arguments instead.
Result<BackendAnswer> read(int status, const std::string& body) {
    return readBackendAnswer(toBytes(body), HTTPResponse{status, {}}, nullptr);
}

TEST(BackendAnswer, ErrorsShowTheServersMessageOrTheStatusButNeverAStrangeBody) {
    struct Case {
        int status;
        std::string body;
        Kind kind;
        std::string message;
    };
    // An unreadable answer shows this sentence and the status, so no part of the body can reach
    // the screen.
    const std::string unreadable = "The hosted backend sent an answer this app cannot read. ";
    // error_description and message both win over error, which is shown when it stands alone. In
    // the 401 row the newline turns into one blank, the control character vanishes without leaving
    // one, and three blanks shrink to one, which gives "line one linetwo three". An object without
    // a known key, such as the one with detail, counts as unreadable, and so does broken JSON
    // under status 200.
    const Case cases[] = {
        {400, R"({"error":"invalid_grant","error_description":"Invalid login credentials"})",
         Kind::service, "Invalid login credentials"},
        {409, R"({"error":"Duplicate","message":"The resource already exists"})", Kind::service,
         "The resource already exists"},
        {403, R"({"error":"forbidden"})", Kind::service, "forbidden"},
        {401, R"({"message":"line one\nline\u0007two   three"})", Kind::service,
         "line one linetwo three"},
        {502, "<html><body>Bad Gateway password=hunter2</body></html>", Kind::unreadableAnswer,
         unreadable + "HTTP status: 502"},
        {500, R"({"detail":"trace with token at-123"})", Kind::unreadableAnswer,
         unreadable + "HTTP status: 500"},
        {500, R"(["not", "an object"])", Kind::unreadableAnswer, unreadable + "HTTP status: 500"},
        {503, "", Kind::unreadableAnswer, unreadable + "HTTP status: 503"},
        {200, R"({"access_token": "at-cut)", Kind::unreadableAnswer,
         unreadable + "HTTP status: 200"},
        {200, "<html>captive portal</html>", Kind::unreadableAnswer,
         unreadable + "HTTP status: 200"},
    };
    for (const auto& c : cases) {
        const auto answer = read(c.status, c.body);
        const auto error = answer.errorAs<HostedBackendError>();
        // Stops here when the type is wrong, because the lines below dereference the error.
        ASSERT_TRUE(error) << c.body;
        EXPECT_EQ(error->kind(), c.kind) << c.body;
        EXPECT_EQ(error->message(), c.message) << c.body;
        EXPECT_EQ(error->statusCode(), c.status);
        // The status must also be found from the bare exception pointer, without the caller
        // knowing the error's type.
        EXPECT_EQ(backendStatusOf(answer.error()), c.status);
    }
}

TEST(BackendAnswer, SuccessIsJsonOrEmptyAndTransportFailuresPassThrough) {
    const auto created = read(201, R"([{"id":"1"}])");
    ASSERT_TRUE(created.isSuccess());
    EXPECT_EQ(created.value().statusCode, 201);
    EXPECT_EQ(created.value().body.dump(), R"([{"id":"1"}])");
    // The same empty body is an error under 503 above, so it is the status that makes this a
    // success with null JSON.
    const auto empty = read(204, "");
    ASSERT_TRUE(empty.isSuccess());
    EXPECT_TRUE(empty.value().body.is_null());

    // Without a response the transport's own error comes through with its type kept, and
    // backendStatusOf gives 0 because no HTTP status was received.
    const auto offline = readBackendAnswer(
        std::nullopt, std::nullopt,
        std::make_exception_ptr(TransportError(TransportError::Kind::cannotConnectToHost)));
    const auto transport = offline.errorAs<TransportError>();
    ASSERT_TRUE(transport);
    EXPECT_EQ(transport->kind(), TransportError::Kind::cannotConnectToHost);
    EXPECT_EQ(backendStatusOf(offline.error()), 0);
}

TEST(BackendAnswer, DisplayedTextIsCutOnACharacterBoundary) {
    std::string longText;
    // 200 times two bytes makes 400, which is over the limit of 300 bytes checked below.
    for (int i = 0; i < 200; ++i) longText += "é";  // two bytes each
    const std::string shown = displayableText(longText);
    EXPECT_LE(shown.size(), 300u);
    // An odd size would mean that a two-byte character was cut in half.
    EXPECT_EQ(shown.size() % 2, 0u);
    // The byte ff is not valid UTF-8 and becomes the replacement character, bytes ef bf bd. The
    // direction override is dropped, and the blanks on both sides of it collapse into one.
    EXPECT_EQ(displayableText("\xff ok \u202e evil"), "\xef\xbf\xbd ok evil");
}

TEST(Rfc3339Date, ReadsTheBackendsTimesAndRefusesOthers) {
    // The reference instant, 08:00 UTC. The rows with an offset must come back to it: 10:30 at
    // +02:30, 07:00 at -01:00 and 06:00 at -02 are all 08:00 UTC.
    const auto base = sys_days{year{2024} / 3 / 1} + hours(8);
    struct Case {
        std::string text;
        std::optional<system_clock::time_point> expected;
    };
    // An offset may leave out its colon or its minutes, but a part that is present needs two
    // digits, so +2, +02:3 and +02: are refused. Digits past the microsecond are cut, not rounded:
    // .123456789 gives 123456, where rounding would give 123457. A missing zone, a dot without
    // digits, hour 24 and 30 February are refused as well.
    const Case cases[] = {
        {"2024-03-01T08:00:00Z", base},
        {"2024-03-01t08:00:00z", base},
        {"2024-03-01T10:30:00+02:30", base},
        {"2024-03-01T07:00:00-01:00", base},
        {"2024-03-01T10:30:00+0230", base},
        {"2024-03-01T06:00:00.000-02", base},
        {"2024-03-01T08:00:00+2", std::nullopt},
        {"2024-03-01T08:00:00+02:3", std::nullopt},
        {"2024-03-01T08:00:00+02:", std::nullopt},
        {"2024-03-01T08:00:00.250Z", base + milliseconds(250)},
        {"2024-03-01T08:00:00.123456789Z", base + microseconds(123456)},
        {"2024-02-30T08:00:00Z", std::nullopt},
        {"2024-03-01T24:00:00Z", std::nullopt},
        {"2024-03-01T08:00:00", std::nullopt},
        {"2024-03-01T08:00:00.Z", std::nullopt},
        {"2024-03-01", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseRfc3339(c.text), c.expected) << c.text;
    const auto precise = base + microseconds(42);
    // Writing pads the fraction to six digits, so 42 microseconds become .000042 and reading the
    // text back loses nothing.
    EXPECT_EQ(formatRfc3339(precise), "2024-03-01T08:00:00.000042Z");
    EXPECT_EQ(parseRfc3339(formatRfc3339(precise)), precise);
}

class TokenAnswerTest : public ::testing::Test {
protected:
    // Returns a fresh value on each call, so a test can spoil one field and leave the next call's
    // answer whole.
    Json answer() const {
        return Json::parse(R"({"access_token":"at-1","token_type":"bearer","expires_in":3600,
            "refresh_token":"rt-1","user":{"id":"0b6f1c2e-8a7d-4c1e-9f00-1234567890ab",
            "email":"ada@example.org","created_at":"2024-03-01T08:00:00Z"}})");
    }
    // The moment the answer is taken to have arrived; expires_in counts from here.
    const system_clock::time_point now = sys_days{year{2024} / 6 / 1};
};

TEST_F(TokenAnswerTest, BecomesASessionRenewedAMinuteBeforeItExpires) {
    const auto session = sessionFromTokenAnswer(answer(), "https://b.example.net", now, 200);
    EXPECT_EQ(session.accessToken, "at-1");
    EXPECT_EQ(session.refreshToken, "rt-1");
    EXPECT_EQ(session.expiresAt, now + hours(1));
    // 3600 seconds of life less the margin of 60 puts the renewal at 3540 seconds.
    EXPECT_EQ(session.refreshAt, now + hours(1) - seconds(60));
    EXPECT_EQ(session.user.email, "ada@example.org");
    EXPECT_EQ(session.user.createdAt, sys_days{year{2024} / 3 / 1} + hours(8));
    // A stored session reads back as it was.
    EXPECT_EQ(sessionFromStoredText(storedSessionText(session)), session);

    auto shortLived = answer();
    shortLived["expires_in"] = 30;
    const auto brief = sessionFromTokenAnswer(shortLived, "a", now, 200);
    // The usual margin would put the renewal at 30 - 60 = -30 seconds, already past, so a short
    // life is halved instead.
    EXPECT_EQ(brief.refreshAt, now + seconds(15)) << "half-way through a short life";
    auto noEmail = answer();
    noEmail["user"]["email"] = nullptr;
    EXPECT_EQ(sessionFromTokenAnswer(noEmail, "a", now, 200).user.email, std::nullopt);
}

TEST_F(TokenAnswerTest, AnAnswerThatIsNotASessionIsUnreadable) {
    // True when the changed answer is refused as unreadable with the status that was passed in,
    // false when a session comes out. An exception of another type is not caught here and fails
    // the test.
    const auto broken = [&](auto change) {
        Json json = answer();
        change(json);
        try {
            sessionFromTokenAnswer(json, "a", now, 200);
            return false;
        } catch (const HostedBackendError& e) {
            return e.kind() == Kind::unreadableAnswer && e.statusCode() == 200;
        }
    };
    EXPECT_TRUE(broken([](Json& j) { j.erase("access_token"); }));
    EXPECT_TRUE(broken([](Json& j) { j["refresh_token"] = ""; }));
    EXPECT_TRUE(broken([](Json& j) { j["access_token"] = "has blank"; }));
    EXPECT_TRUE(broken([](Json& j) { j["token_type"] = "mac"; }));
    EXPECT_TRUE(broken([](Json& j) { j["expires_in"] = -1; }));
    // The lifetime must be a whole number; a fraction is refused, not truncated.
    EXPECT_TRUE(broken([](Json& j) { j["expires_in"] = 1.5; }));
    // The id must have the form of a UUID, as the one in answer() does.
    EXPECT_TRUE(broken([](Json& j) { j["user"]["id"] = "42"; }));
    EXPECT_TRUE(broken([](Json& j) { j["user"]["created_at"] = "yesterday"; }));
    EXPECT_TRUE(broken([](Json& j) { j.erase("user"); }));
    // The type is accepted as "bearer" and as "Bearer", and may be missing; another type, such as
    // mac above, is refused.
    EXPECT_FALSE(broken([](Json& j) { j["token_type"] = "Bearer"; }));
    EXPECT_FALSE(broken([](Json& j) { j.erase("token_type"); }));

    // Stored text that cannot be read gives no session and does not throw, unlike a bad token
    // answer.
    EXPECT_EQ(sessionFromStoredText("not json"), std::nullopt);
    EXPECT_EQ(sessionFromStoredText(R"({"address":"a"})"), std::nullopt);
}

}  // namespace
}  // namespace morlane

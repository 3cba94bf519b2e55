/*
 * Turns the backend's token answer into a session, and a session into its stored text and back.
 * Both readers decode JSON into a plain record through the Coding tables, then put the user and
 * the tokens through the same checks before a BackendSession is made, so a half-filled one never
 * comes out. They differ in how they fail: a bad answer throws, bad stored text gives nullopt.
 * Nothing is kept between calls, and the current time comes in as an argument.
 */
#include "hosted-backend/BackendSession.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <tuple>

#include "hosted-backend/HostedBackendError.h"
#include "hosted-backend/Rfc3339Date.h"

namespace morlane {

namespace {

using namespace std::chrono;

// The user object of the backend's answers and of the stored item.
struct UserRecord {
    std::string id;
    std::optional<std::string> email;
    std::string createdAt;
};

struct TokenAnswer {
    std::string accessToken;
    std::optional<std::string> tokenType;
    std::int64_t expiresIn = 0;
    std::string refreshToken;
    UserRecord user;
};

struct StoredSession {
    std::string address;
    std::string accessToken;
    std::string refreshToken;
    std::int64_t expiresAtMs = 0;
    std::int64_t refreshAtMs = 0;
    UserRecord user;
};

}  // namespace

// The anonymous namespace closes before these specialisations, because a template can't be
// specialised inside a namespace that doesn't enclose it. They must also stand before the
// functions below that encode and decode these records.
template <>
struct Coding<UserRecord> {
    static constexpr auto fields =
        std::make_tuple(field("id", &UserRecord::id), field("email", &UserRecord::email),
                        field("created_at", &UserRecord::createdAt));
};

template <>
struct Coding<TokenAnswer> {
    static constexpr auto fields = std::make_tuple(
        field("access_token", &TokenAnswer::accessToken),
        field("token_type", &TokenAnswer::tokenType), field("expires_in", &TokenAnswer::expiresIn),
        field("refresh_token", &TokenAnswer::refreshToken), field("user", &TokenAnswer::user));
};

template <>
struct Coding<StoredSession> {
    static constexpr auto fields = std::make_tuple(
        field("address", &StoredSession::address),
        field("access_token", &StoredSession::accessToken),
        field("refresh_token", &StoredSession::refreshToken),
        field("expires_at_ms", &StoredSession::expiresAtMs),
        field("refresh_at_ms", &StoredSession::refreshAtMs), field("user", &StoredSession::user));
};

namespace {

// Ten years: anything longer is not a lifetime but a broken answer.
constexpr std::int64_t longestLifetime = 10LL * 365 * 24 * 3600;

// Takes the 8-4-4-4-12 form in either letter case; the version digit is not looked at. The cast is
// needed because isxdigit is undefined for a negative char.
bool isUuid(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

// Accepts printable ASCII without the space, 0x21 to 0x7E. The access token later becomes part of
// a header line, which a space or line break would spoil.
bool isToken(std::string_view text) {
    return !text.empty() &&
           std::ranges::all_of(text, [](unsigned char c) { return c > 0x20 && c < 0x7F; });
}

std::optional<User> userFrom(const UserRecord& record) {
    const auto created = parseRfc3339(record.createdAt);
    if (!isUuid(record.id) || !created) return std::nullopt;
    return User{record.id, record.email, *created};
}

UserRecord recordOf(const User& user) {
    return {user.id, user.email, formatRfc3339(user.createdAt)};
}

BackendSession::TimePoint fromMilliseconds(std::int64_t ms) {
    return BackendSession::TimePoint(duration_cast<system_clock::duration>(milliseconds(ms)));
}

// Cuts to whole milliseconds, so on a finer clock a session read back can differ from the one
// stored when compared with ==.
std::int64_t toMilliseconds(BackendSession::TimePoint time) {
    return duration_cast<milliseconds>(time.time_since_epoch()).count();
}

}  // namespace

BackendSession sessionFromTokenAnswer(const Json& answer, std::string address,
                                      BackendSession::TimePoint now, int statusCode) {
    const HostedBackendError unreadable = HostedBackendError::unreadableAnswer(statusCode);
    TokenAnswer token;
    try {
        token = fromJson<TokenAnswer>(answer);
    } catch (const DecodingError&) {
        throw unreadable;
    }
    const auto user = userFrom(token.user);
    // A missing type counts as bearer. A present one must match in full length but in any letter
    // case: "Bearer" passes, "bearer " does not.
    const bool bearer =
        !token.tokenType ||
        std::ranges::equal(*token.tokenType, std::string_view("bearer"),
                           [](unsigned char a, unsigned char b) { return std::tolower(a) == b; });
    // Zero is allowed and gives a session that is due for renewal at once.
    if (!user || !bearer || !isToken(token.accessToken) || !isToken(token.refreshToken) ||
        token.expiresIn < 0 || token.expiresIn > longestLifetime)
        throw unreadable;
    const seconds lifetime(token.expiresIn);
    // The two leads meet at 120 seconds. A lifetime of 3600 gives min(60, 1800) = 60, so renewal
    // is due after 3540 seconds; a lifetime of 90 gives min(60, 45) = 45, so after 45.
    const auto lead = std::min<system_clock::duration>(seconds(60), lifetime / 2);
    // Filled by position: three strings, then two times. Reordering like-typed fields in
    // BackendSession would still compile and silently swap them.
    return {std::move(address), std::move(token.accessToken), std::move(token.refreshToken),
            now + lifetime,     now + lifetime - lead,        *user};
}

std::string storedSessionText(const BackendSession& session) {
    return encodeJSON(StoredSession{session.address, session.accessToken, session.refreshToken,
                                    toMilliseconds(session.expiresAt),
                                    toMilliseconds(session.refreshAt), recordOf(session.user)});
}

// Expiry is not checked here, so a session that has run out is returned too; its refresh token may
// still renew it.
std::optional<BackendSession> sessionFromStoredText(std::string_view text) {
    StoredSession stored;
    try {
        stored = decodeJSON<StoredSession>(text);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
    // Past the year 2286 a time no longer fits the clock's nanoseconds.
    constexpr std::int64_t latest = 10'000'000'000'000;
    const auto fits = [](std::int64_t ms) { return ms > -latest && ms < latest; };
    const auto user = userFrom(stored.user);
    if (!user || !fits(stored.expiresAtMs) || !fits(stored.refreshAtMs) || stored.address.empty() ||
        !isToken(stored.accessToken) || !isToken(stored.refreshToken))
        return std::nullopt;
    return BackendSession{std::move(stored.address),
                          std::move(stored.accessToken),
                          std::move(stored.refreshToken),
                          fromMilliseconds(stored.expiresAtMs),
                          fromMilliseconds(stored.refreshAtMs),
                          *user};
}

}  // namespace morlane

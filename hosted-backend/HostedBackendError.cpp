/*
 * Turns backend failures into errors whose message can be shown as it is. Kinds with fixed wording
 * take it from textOf, while service and callbackFailed pass text from outside through
 * displayableText first. If that leaves nothing to show, both fall back to fixed wording.
 * backendStatusOf works in the other direction, recovering the status from a stored exception.
 */
#include "hosted-backend/HostedBackendError.h"

#include <utility>

#include "foundation/LocalizedText.h"
#include "platform/Utf8.h"

namespace morlane {

namespace {

// Counts bytes of UTF-8, not characters: 300 ASCII letters fit, but just 100 characters of three
// bytes each.
constexpr std::size_t displayLimit = 300;

const LocalizedText& textOf(HostedBackendError::Kind kind) {
    using Kind = HostedBackendError::Kind;
    switch (kind) {
        case Kind::notConfigured:
            return LocalizedText::hostedBackendNotConfigured;
        case Kind::invalidAddress:
            return LocalizedText::hostedBackendInvalidAddress;
        case Kind::invalidPublicKey:
            return LocalizedText::hostedBackendInvalidKey;
        case Kind::addressMissing:
            return LocalizedText::hostedBackendAddressMissing;
        case Kind::publicKeyMissing:
            return LocalizedText::hostedBackendKeyMissing;
        // The wording for service applies when the error is built from the kind alone; the service
        // factory supplies its own message.
        case Kind::service:
        case Kind::unreadableAnswer:
            return LocalizedText::hostedBackendUnreadableAnswer;
        case Kind::sessionEnded:
            return LocalizedText::hostedBackendSessionEnded;
        case Kind::signOutNotReached:
            return LocalizedText::hostedBackendSignOutNotReached;
        case Kind::invalidCallback:
            return LocalizedText::invalidateUrl;
        case Kind::callbackNotPending:
            return LocalizedText::oauthCallbackNotPending;
        case Kind::callbackExpired:
            return LocalizedText::oauthCallbackExpired;
        case Kind::callbackWithTokens:
            return LocalizedText::oauthCallbackWithTokens;
        case Kind::callbackWithoutCode:
            return LocalizedText::oauthCallbackWithoutCode;
        case Kind::callbackFailed:
            return LocalizedText::oauthCallbackFailed;
        case Kind::randomUnavailable:
            return LocalizedText::oauthRandomUnavailable;
    }
    // Reached for a value outside the enumeration, so the function still returns a valid
    // reference.
    return LocalizedText::hostedBackendUnreadableAnswer;
}

bool isControl(char32_t c) {
    // C0, DEL, C1, and the bidirectional overrides and isolates that could
    // make a message read differently from what it holds.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F;
}

// Decodes one character of valid UTF-8 at `i`, moving `i` past it.
char32_t nextCharacter(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The length comes from the lead byte alone, so text must be valid UTF-8 and i must stand on a
    // lead byte; otherwise the loop could read past the end.
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The shift keeps the payload bits of the lead byte. For E2 80 AE the length is 3, the mask
    // 0x0F and the start value 2; the two following bytes make it 0x202E, which isControl matches.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k)
        c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += static_cast<std::size_t>(length);
    return c;
}

}  // namespace

std::string displayableText(std::string_view raw) {
    const std::string text = toValidUtf8(raw);
    std::string out;
    bool pendingSpace = false;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t c = nextCharacter(text, i);
        // Tested before isControl because tab and line breaks are below 0x20 too; dropped there,
        // they would join the words on either side.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            // A blank is just remembered here and written before the next kept character, so
            // leading and trailing blanks disappear.
            pendingSpace = !out.empty();
            continue;
        }
        if (isControl(c)) continue;
        const std::size_t extra = (pendingSpace ? 1 : 0) + (i - start);
        // Checked before anything is appended, so a character is not split. With 299 bytes held, a
        // pending space and a one-byte letter would make 301, and the text ends at 299 without the
        // space.
        if (out.size() + extra > displayLimit) break;
        if (pendingSpace) out.push_back(' ');
        pendingSpace = false;
        out.append(text, start, i - start);
    }
    return out;
}

int backendStatusOf(std::exception_ptr error) {
    // Rethrowing a null exception_ptr is undefined, so it is answered first.
    if (!error) return 0;
    try {
        std::rethrow_exception(error);
    } catch (const HostedBackendError& e) {
        return e.statusCode();
    } catch (...) {
        return 0;
    }
}

HostedBackendError::HostedBackendError(Kind kind)
    : HostedBackendError(kind, 0, {}, textOf(kind).value()) {}

HostedBackendError::HostedBackendError(Kind kind, int statusCode, std::string code,
                                       std::string message)
    : kind_(kind), statusCode_(statusCode), code_(std::move(code)), message_(std::move(message)) {}

HostedBackendError HostedBackendError::service(int statusCode, std::string code, std::string text) {
    std::string shown = displayableText(text);
    // Text of nothing but blanks and control characters counts as empty. The error then changes
    // kind and loses its code, but keeps its status.
    if (shown.empty()) return unreadableAnswer(statusCode);
    return HostedBackendError(Kind::service, statusCode, displayableText(code), std::move(shown));
}

HostedBackendError HostedBackendError::unreadableAnswer(int statusCode) {
    return HostedBackendError(
        Kind::unreadableAnswer, statusCode, {},
        LocalizedText::hostedBackendUnreadableAnswer.value() + " " + std::to_string(statusCode));
}

HostedBackendError HostedBackendError::callbackFailed(std::string description) {
    std::string shown = displayableText(description);
    if (shown.empty()) return HostedBackendError(Kind::callbackFailed);
    return HostedBackendError(Kind::callbackFailed, 0, {}, std::move(shown));
}

}  // namespace morlane

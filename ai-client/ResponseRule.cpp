/*
 * Builds the errors for answers that are not the expected result. statusFailure prefers the
 * service's own error object, which decodeErrorObject looks for, and falls back to the status with
 * an excerpt of the body. decodeBody in the header uses the same helpers when a result does not
 * decode, so both paths report a service error alike.
 */
#include "ai-client/ResponseRule.h"

#include "ai-client/HTTPStatusError.h"
#include "platform/Console.h"
#include "platform/Utf8.h"

namespace morlane::detail {

namespace {

// A body printed to the console is cut here: a large answer would flood it.
constexpr std::size_t printLimit = 1000;

std::string utf8Prefix(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return toValidUtf8(text);
    // The cut can split a character: if a two-byte one starts at byte 999 of a longer text, a
    // limit of 1000 keeps 999 bytes.
    const std::string_view head = text.substr(0, limit);
    return toValidUtf8(head.substr(0, completeUtf8Prefix(head)));
}

}  // namespace

std::optional<APIErrorResponse> decodeErrorObject(const Bytes& body) {
    try {
        return decodeJSON<APIErrorResponse>(bodyText(body));
    } catch (const DecodingError&) {
        // Only a decoding failure means "no error object"; other exceptions pass through.
        return std::nullopt;
    }
}

void printUndecodableBody(const Bytes& body) {
    // Top-level scalars are JSON too; anything that is not JSON prints as an
    // empty line.
    const Json json = Json::parse(bodyText(body), nullptr, /*allow_exceptions=*/false);
    consoleLine(json.is_discarded() ? std::string() : utf8Prefix(dumpJson(json), printLimit));
}

std::exception_ptr statusFailure(const HTTPResponse& response, const Bytes& body,
                                 ResponseReader reader) {
    // Printing comes first, so a body that holds an error object is printed too.
    if (reader == ResponseReader::openai) printUndecodableBody(body);
    if (auto serviceError = decodeErrorObject(body)) {
        // The status comes from the HTTP response, replacing whatever decoding left there.
        serviceError->statusCode = response.statusCode;
        return std::make_exception_ptr(*serviceError);
    }
    return std::make_exception_ptr(HTTPStatusError(
        response.statusCode, utf8Prefix(bodyText(body), HTTPStatusError::excerptLimit)));
}

std::exception_ptr invalidUtf8Failure() {
    return std::make_exception_ptr(DecodingError(DecodingError::Kind::dataCorrupted, {},
                                                 "The answer is not valid UTF-8 text."));
}

bool isValidUtf8Body(const Bytes& body) {
    return isValidUtf8(bodyText(body));
}

}  // namespace morlane::detail

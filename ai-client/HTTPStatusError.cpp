#include "ai-client/HTTPStatusError.h"

#include <array>
#include <utility>

namespace morlane {

namespace {

// The standard reason phrases: HTTP/2 and HTTP/3 send none, so the phrase
// is ours to supply whatever the server's status line said.
constexpr auto reasonPhrases = std::to_array<std::pair<int, std::string_view>>({
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Content Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Content"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
});

// The standard phrase of a status ("Bad Gateway" for 502); empty for a
// status without one.
std::string_view reasonPhrase(int statusCode) {
    for (const auto& [code, phrase] : reasonPhrases)
        if (code == statusCode) return phrase;
    return {};
}

// Only the status and its phrase: a body that is not the service's error
// object is a proxy's or a gateway's page, whose markup means nothing to
// the user. It stays in `bodyExcerpt` for whoever looks into the cause.
std::string describe(int statusCode) {
    std::string text = "The server answered with HTTP status " + std::to_string(statusCode);
    const std::string_view phrase = reasonPhrase(statusCode);
    if (!phrase.empty()) text += " " + std::string(phrase);
    return text;
}

}  // namespace

HTTPStatusError::HTTPStatusError(int statusCode, std::string bodyExcerpt)
    : std::runtime_error(describe(statusCode)),
      statusCode_(statusCode),
      bodyExcerpt_(std::move(bodyExcerpt)) {}

}  // namespace morlane

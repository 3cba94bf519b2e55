#include "ai-client/HTTPStatusError.h"

namespace morlane {

namespace {

std::string describe(int statusCode, const std::string& excerpt) {
    std::string text = "The server answered with HTTP status " + std::to_string(statusCode);
    if (!excerpt.empty()) text += ": " + excerpt;
    return text;
}

}  // namespace

HTTPStatusError::HTTPStatusError(int statusCode, std::string bodyExcerpt)
    : std::runtime_error(describe(statusCode, bodyExcerpt)),
      statusCode_(statusCode),
      bodyExcerpt_(std::move(bodyExcerpt)) {}

}  // namespace morlane

#include "ai-client/OpenAI.h"

#include "ai-client/HTTPSAddress.h"
#include "ai-client/ServiceAddress.h"

namespace morlane {

namespace {

bool isSpaceOrLineEnd(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpaceOrLineEnd(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpaceOrLineEnd(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

OpenAI::OpenAI(std::string token, std::shared_ptr<URLSessionProtocol> session)
    : OpenAI(Configuration{.token = std::move(token),
                           .organizationIdentifier = std::nullopt,
                           .host = std::string(openAIPublicHost),
                           .timeoutInterval = 60.0},
             std::move(session)) {}

OpenAI::OpenAI(Configuration configuration, std::shared_ptr<URLSessionProtocol> session)
    : OpenAIProtocol(std::move(session)), configuration_(std::move(configuration)) {}

std::string OpenAI::buildURL(std::string_view path,
                             const std::vector<URLQueryItem>& queryItems) const {
    const std::string_view configured = trimmed(configuration_.host);
    const std::string_view host = configured.empty() ? openAIPublicHost : configured;
    const auto parsed = ServiceAddress::parse(host);
    if (!parsed.address) throw badURLError(configured, path);
    return parsed.address->address(parsed.address->operationPath(path), queryItems);
}

}  // namespace morlane

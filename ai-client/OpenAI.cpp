/*
 * Supplies the public service's address and a 60 second time-out when only a token is given, and
 * forms operation addresses from the configured host, which is parsed anew on each call.
 */
#include "ai-client/OpenAI.h"

#include "ai-client/HTTPSAddress.h"
#include "ai-client/ServiceAddress.h"
#include "platform/Blanks.h"

namespace morlane {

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
    // A host that is empty or only blanks falls back to the public one; any other text must parse,
    // or the call throws with the trimmed host in its message.
    const std::string_view host = configured.empty() ? openAIPublicHost : configured;
    const auto parsed = ServiceAddress::parse(host);
    if (!parsed.address) throw badURLError(configured, path);
    return parsed.address->address(parsed.address->operationPath(path), queryItems);
}

}  // namespace morlane

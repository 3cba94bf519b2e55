/*
 * Gives the built-in server's client its settings and forms its addresses from the configured
 * host.
 */
#include "ai-client/BuildInAI.h"

#include "ai-client/HTTPSAddress.h"

namespace morlane {

// The get cannot fail, because buildInIdentifier makes defaultSource return this alternative.
BuildInAI::BuildInAI(std::string_view, std::shared_ptr<URLSessionProtocol> session)
    : BuildInAI(std::get<BuildInAIConfiguration>(
                    AISource::defaultSource(AISource::buildInIdentifier).configuration),
                std::move(session)) {}

BuildInAI::BuildInAI(Configuration configuration, std::shared_ptr<URLSessionProtocol> session)
    : OpenAIProtocol(std::move(session)), configuration_(std::move(configuration)) {}

std::string BuildInAI::buildURL(std::string_view path,
                                const std::vector<URLQueryItem>& queryItems) const {
    // Read without a lock because configuration_ is const after construction.
    if (auto address = httpsAddress(configuration_.host, path, queryItems))
        return *std::move(address);
    throw badURLError(configuration_.host, path);
}

}  // namespace morlane

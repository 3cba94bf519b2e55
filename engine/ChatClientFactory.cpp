/*
 * Builds the client of each back end by moving the given configuration into it along with a shared
 * pointer to the one transport held here. The clients therefore share that transport, and each
 * call makes a new client.
 */
#include "engine/ChatClientFactory.h"

#include <stdexcept>

namespace morlane {

SessionClientFactory::SessionClientFactory(std::shared_ptr<URLSessionProtocol> session)
    : session_(std::move(session)) {
    // Tests the member because the parameter is already empty after the move.
    if (!session_) throw std::invalid_argument("a client factory needs a transport");
}

const std::shared_ptr<URLSessionProtocol>& SessionClientFactory::session() {
    return session_;
}

std::shared_ptr<OpenAI> SessionClientFactory::makeOpenAI(OpenAI::Configuration configuration) {
    return std::make_shared<OpenAI>(std::move(configuration), session());
}

std::shared_ptr<BuildInAI> SessionClientFactory::makeBuildIn(
    BuildInAI::Configuration configuration) {
    return std::make_shared<BuildInAI>(std::move(configuration), session());
}

std::shared_ptr<AzureOpenAI> SessionClientFactory::makeAzure(
    AzureOpenAI::Configuration configuration) {
    return std::make_shared<AzureOpenAI>(std::move(configuration), session());
}

}  // namespace morlane

#pragma once

#include <memory>

#include "ai-client/AzureOpenAI.h"
#include "ai-client/BuildInAI.h"
#include "ai-client/OpenAI.h"
#include "ai-client/URLSessionProtocol.h"

namespace morlane {

// Makes the clients of the three back ends from their settings. The
// application's factory sends through its one transport; tests hand in a
// transport that trusts their loopback server.
class ChatClientFactory {
public:
    virtual ~ChatClientFactory() = default;
    virtual std::shared_ptr<OpenAI> makeOpenAI(OpenAI::Configuration configuration) = 0;
    virtual std::shared_ptr<BuildInAI> makeBuildIn(BuildInAI::Configuration configuration) = 0;
    virtual std::shared_ptr<AzureOpenAI> makeAzure(AzureOpenAI::Configuration configuration) = 0;
};

// The factory whose clients all send through one transport, which the
// application owns and hands in.
class SessionClientFactory : public ChatClientFactory {
public:
    explicit SessionClientFactory(std::shared_ptr<URLSessionProtocol> session);

    std::shared_ptr<OpenAI> makeOpenAI(OpenAI::Configuration configuration) override;
    std::shared_ptr<BuildInAI> makeBuildIn(BuildInAI::Configuration configuration) override;
    std::shared_ptr<AzureOpenAI> makeAzure(AzureOpenAI::Configuration configuration) override;

protected:
    const std::shared_ptr<URLSessionProtocol>& session();

private:
    std::shared_ptr<URLSessionProtocol> session_;
};

}  // namespace morlane

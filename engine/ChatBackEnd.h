#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai-client/AzureOpenAI.h"
#include "ai-client/BuildInAI.h"
#include "ai-client/OpenAI.h"
#include "engine/AzureOpenAISetting.h"
#include "engine/ChatError.h"
#include "platform/Cancellable.h"
#include "platform/Published.h"

namespace morlane {

class ChatClientFactory;
class Defaults;
class LocalizedText;
class Scheduler;
class SecretStore;
class Toaster;

// The chat engine's back end: which AI service it talks to, the client built
// for it from the stored settings, the selected model and built-in route,
// and the pin state the tool bar shows beside them. Main thread only.
class ChatBackEnd : public std::enable_shared_from_this<ChatBackEnd> {
public:
    // The collaborators; every one must outlive the back end.
    struct Services {
        Scheduler& scheduler;
        Defaults& defaults;
        SecretStore& secrets;
        Toaster& toaster;
        ChatClientFactory& clients;
    };

    // Builds the back end with the stored model, route and pin state and the
    // client of the back end the keychain names.
    static std::shared_ptr<ChatBackEnd> make(Services services);
    ChatBackEnd(const ChatBackEnd&) = delete;
    ChatBackEnd& operator=(const ChatBackEnd&) = delete;

    // The client of the chosen back end: one of the three below, or none
    // while the back end's settings are unusable.
    const std::shared_ptr<OpenAIProtocol>& openAIClient() const { return openAIClient_; }
    const std::shared_ptr<OpenAI>& openAI() const { return openAI_; }
    const std::shared_ptr<BuildInAI>& buildInAI() const { return buildInAI_; }
    const std::shared_ptr<AzureOpenAI>& azureAI() const { return azureAI_; }
    // "openai", "azure" or "buildIn" (or whatever text the keychain holds).
    const Published<std::string>& aiSource() const { return aiSource_; }
    const std::optional<AzureOpenAISetting>& azureSetting() const { return azureSetting_; }
    const Published<std::optional<std::string>>& selectModel() const { return selectModel_; }
    const Published<BuildInServer>& selectServer() const { return selectServer_; }
    const Published<bool>& isPin() const { return isPin_; }

    // The model every request uses; each model is also written to the
    // defaults and picks its Azure deployment. None changes nothing else.
    void setSelectModel(std::optional<std::string> model);
    // The back end the tool bar chose; the client is rebuilt by the settings
    // notification that follows.
    void setAISource(std::string source);
    // Stores the route and writes its raw value to the defaults; the client
    // is rebuilt by the settings notification that follows.
    void setSelectServer(BuildInServer server);
    void setIsPin(bool pinned);

    static std::string modelDisplayName(std::string_view model);
    static int contextTokenLimit(std::string_view model);
    static std::string systemPrompt(std::string_view model);

    // Reads the chosen back end from the keychain and builds its client.
    void reloadClients();
    // Points the Azure client at the deployment of the model.
    void applyAzureDeployName(const std::string& model);
    // Why a request for the model cannot go out now; none when it can.
    std::optional<ChatError> clientProblem(const std::string& model) const;

private:
    explicit ChatBackEnd(Services services);
    void start();
    void assertMainThread() const;

    void makeOpenAIClient();
    void makeBuildInClient();
    void makeAzureClient();
    // When the chosen back end changed: selects its first model unless the
    // selected one is its own.
    void selectModelOf(std::string_view backEnd);
    // Sends are refused, saying which back end lacks what.
    void notSetUp(std::string_view backEnd, const LocalizedText& missing);
    void showInfo(const std::string& title);

    Services services_;
    std::shared_ptr<OpenAIProtocol> openAIClient_;
    std::shared_ptr<OpenAI> openAI_;
    std::shared_ptr<BuildInAI> buildInAI_;
    std::shared_ptr<AzureOpenAI> azureAI_;
    Published<std::string> aiSource_{std::string(AISource::buildInIdentifier)};
    std::optional<AzureOpenAISetting> azureSetting_;
    Published<std::optional<std::string>> selectModel_;
    Published<BuildInServer> selectServer_{BuildInServer::default_};
    Published<bool> isPin_{false};
    // Why sends cannot go out while the chosen back end's settings are
    // unusable or missing; none when the client is fine.
    std::optional<ChatError> clientProblem_;
    // The back end the clients were last built for; none before the first
    // build.
    std::optional<std::string> clientsBackEnd_;
    Cancellable modelBinding_;
};

}  // namespace morlane

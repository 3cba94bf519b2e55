// The choice of the back end and the building of its client.

#include <algorithm>
#include <cctype>

#include "ai-client/BuildInServerSettings.h"
#include "engine/ChatClientFactory.h"
#include "engine/ChatDefaultsKeys.h"
#include "engine/ChatViewModel.h"
#include "engine/Keys.h"
#include "engine/Toaster.h"
#include "platform/Console.h"
#include "platform/Defaults.h"
#include "platform/SecretStore.h"
#include "ui-kit/core/LocalizedText.h"

namespace morlane {

namespace {

constexpr double clientTimeout = 60;

bool isBlank(const std::string& text) {
    return std::ranges::all_of(text, [](unsigned char c) { return std::isspace(c); });
}

}  // namespace

void ChatViewModel::showInfo(const std::string& title) {
    services_.toaster.show({.kind = Toaster::Kind::info, .title = title, .duration = 3});
}

void ChatViewModel::reloadClients() {
    assertMainThread();
    aiSource_.set(services_.secrets.text(std::string(Keys::aiSource))
                      .value_or(std::string(AISource::buildInIdentifier)));
    clientProblem_.reset();
    if (aiSource_.value() == AISource::openaiIdentifier) {
        makeOpenAIClient();
    } else if (aiSource_.value() == AISource::azureIdentifier) {
        makeAzureClient();
    } else {
        makeBuildInClient();
    }
}

void ChatViewModel::makeOpenAIClient() {
    OpenAI::Configuration configuration{.token = "",
                                        .organizationIdentifier = std::nullopt,
                                        .host = std::string(openAIPublicHost),
                                        .timeoutInterval = clientTimeout};
    const auto key = services_.secrets.text(std::string(Keys::openAIKey));
    if (!key || key->empty()) {
        showInfo(LocalizedText::openaiSettingTips);
    } else {
        configuration.token = *key;
        const auto host = services_.secrets.text(std::string(Keys::openAIHost));
        // Blankness only decides whether the stored host is used; a used host
        // goes as stored.
        if (host && !isBlank(*host)) configuration.host = *host;
    }
    openAI_ = services_.clients.makeOpenAI(std::move(configuration));
    openAIClient_ = openAI_;
}

void ChatViewModel::makeBuildInClient() {
    const auto server = buildInServer(services_.defaults.get(ChatDefaultsKeys::server()))
                            .value_or(BuildInServer::default_);
    const auto settings = BuildInServerSettings::read(services_.defaults);
    buildInAI_ = services_.clients.makeBuildIn({.host = settings.host,
                                                .timeoutInterval = clientTimeout,
                                                .server = server,
                                                .publicKey = settings.publicKey});
    openAIClient_ = buildInAI_;
}

void ChatViewModel::makeAzureClient() {
    const auto data = services_.secrets.data(std::string(Keys::azureSetting));
    if (!data) {
        showInfo(LocalizedText::azureSettingTip);
        azureAI_ = services_.clients.makeAzure({.timeoutInterval = clientTimeout});
        openAIClient_ = azureAI_;
        return;
    }
    AzureOpenAISetting setting;
    try {
        setting = AzureOpenAISetting::decode(*data);
    } catch (const std::exception&) {
        // Going on with the credentials read before would send the user's
        // messages where the settings no longer say; nothing is sent until
        // the item is fixed.
        services_.toaster.show(
            {.kind = Toaster::Kind::error, .title = LocalizedText::azureSettingTip, .duration = 3});
        azureAI_.reset();
        azureSetting_.reset();
        openAIClient_.reset();
        clientProblem_ = LocalizedText::azureSettingTip.value();
        return;
    }
    azureSetting_ = setting;
    const std::string model = selectModel_.value().value_or("");
    azureAI_ = services_.clients.makeAzure({.apiKey = setting.apiKey,
                                            .resourceName = setting.resourceName,
                                            .deployName = setting.deployName(model).value_or(""),
                                            .apiVersion = setting.apiVersion,
                                            .timeoutInterval = clientTimeout});
    openAIClient_ = azureAI_;
}

void ChatViewModel::applyAzureDeployName(const std::string& model) {
    if (aiSource_.value() != AISource::azureIdentifier || !azureSetting_) return;
    if (auto deployName = azureSetting_->deployName(model)) {
        if (azureAI_) azureAI_->setDeployName(*deployName);
        return;
    }
    // The client keeps the previous deployment, but a send for this model
    // fails with an error that names it (see clientProblem).
    showInfo(LocalizedText::notSetDeployName);
}

std::optional<ChatError> ChatViewModel::clientProblem(const std::string& model) const {
    if (clientProblem_) return ChatError::fail(*clientProblem_);
    if (aiSource_.value() == AISource::azureIdentifier && azureSetting_ &&
        !azureSetting_->deployName(model)) {
        // Sending to another model's deployment would answer with the wrong
        // model; say which model lacks one instead.
        return ChatError::fail(LocalizedText::notSetDeployName.value() + ": " + model);
    }
    if (!openAIClient_) return ChatError::fail(LocalizedText::requestFail);
    return std::nullopt;
}

}  // namespace morlane

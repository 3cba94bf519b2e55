// The choice of the back end and the building of its client.

#include <algorithm>
#include <cctype>

#include "ai-client/BuildInServerSettings.h"
#include "engine/BackEndModels.h"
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
    std::string_view backEnd = AISource::buildInIdentifier;
    if (aiSource_.value() == AISource::openaiIdentifier) {
        backEnd = AISource::openaiIdentifier;
        makeOpenAIClient();
    } else if (aiSource_.value() == AISource::azureIdentifier) {
        backEnd = AISource::azureIdentifier;
        makeAzureClient();
    } else {
        makeBuildInClient();
    }
    selectModelOf(backEnd);
}

void ChatViewModel::selectModelOf(std::string_view backEnd) {
    // The first build only takes what was stored: a back end that has not
    // changed asks nothing of the model.
    const bool changed = clientsBackEnd_ && *clientsBackEnd_ != backEnd;
    clientsBackEnd_ = std::string(backEnd);
    const auto& selected = selectModel_.value();
    if (!changed || !selected) return;
    // A model of another back end (the built-in server's routed default
    // after an OpenAI key was saved) would be refused by this one: its first
    // model goes instead, and the tool bar shows it.
    const auto models = backEndModels(backEnd);
    if (models.empty() || std::ranges::find(models, *selected) != models.end()) return;
    selectModel_.set(std::string(models.front()));
}

void ChatViewModel::makeOpenAIClient() {
    OpenAI::Configuration configuration{.token = "",
                                        .organizationIdentifier = std::nullopt,
                                        .host = std::string(openAIPublicHost),
                                        .timeoutInterval = clientTimeout};
    const auto key = services_.secrets.text(std::string(Keys::openAIKey));
    if (!key || key->empty()) {
        showInfo(LocalizedText::openaiSettingTips);
        // The service would only answer that no key was given; the user is
        // told so here, with the way to the key.
        notSetUp(AISource::openaiIdentifier, LocalizedText::openaiKeyMissing);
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
    // Without an address every request would fail on an address with no
    // host, and without the key no token can be made.
    if (settings.host.empty() && settings.publicKey.empty()) {
        notSetUp(AISource::buildInIdentifier, LocalizedText::buildInServerNotSetUp);
    } else if (settings.host.empty()) {
        notSetUp(AISource::buildInIdentifier, LocalizedText::buildInServerAddressMissing);
    } else if (settings.publicKey.empty()) {
        notSetUp(AISource::buildInIdentifier, LocalizedText::buildInServerKeyMissing);
    }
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
        notSetUp(AISource::azureIdentifier, LocalizedText::azureNotSetUp);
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
        clientProblem_ = ChatError::fail(LocalizedText::azureSettingTip);
        return;
    }
    if (setting.apiKey.empty() && setting.resourceName.empty()) {
        notSetUp(AISource::azureIdentifier, LocalizedText::azureNotSetUp);
    } else if (setting.apiKey.empty()) {
        notSetUp(AISource::azureIdentifier, LocalizedText::azureKeyMissing);
    } else if (setting.resourceName.empty()) {
        notSetUp(AISource::azureIdentifier, LocalizedText::azureResourceMissing);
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

void ChatViewModel::notSetUp(std::string_view backEnd, const LocalizedText& missing) {
    clientProblem_ = ChatError::notSetUp(std::string(backEnd), missing.value());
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
    if (clientProblem_) return clientProblem_;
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

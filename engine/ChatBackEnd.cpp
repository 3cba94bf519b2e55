// The choice of the back end and the building of its client.

#include <algorithm>
#include <cassert>
#include <cctype>

#include "ai-client/BuildInServerSettings.h"
#include "engine/BackEndModels.h"
#include "engine/ChatBackEnd.h"
#include "engine/ChatClientFactory.h"
#include "engine/ChatDefaultsKeys.h"
#include "engine/Keys.h"
#include "engine/ModelCatalogue.h"
#include "foundation/LocalizedText.h"
#include "foundation/Toaster.h"
#include "platform/Blanks.h"
#include "platform/Console.h"
#include "platform/Defaults.h"
#include "platform/Scheduler.h"
#include "platform/SecretStore.h"

namespace morlane {

namespace {

constexpr double clientTimeout = 60;

// The back end a stored choice names: any text but the other two is the
// built-in server.
std::string_view backEndOf(const std::string& source) {
    for (const auto identifier : {AISource::openaiIdentifier, AISource::azureIdentifier})
        if (source == identifier) return identifier;
    return AISource::buildInIdentifier;
}

// What a back end that needs two settings lacks: `both`, or the text of the
// one missing; none when it has both.
const LocalizedText* missingSetting(bool firstMissing, bool secondMissing,
                                    const LocalizedText& both, const LocalizedText& onlyFirst,
                                    const LocalizedText& onlySecond) {
    if (firstMissing && secondMissing) return &both;
    if (firstMissing) return &onlyFirst;
    if (secondMissing) return &onlySecond;
    return nullptr;
}

}  // namespace

std::shared_ptr<ChatBackEnd> ChatBackEnd::make(Services services) {
    std::shared_ptr<ChatBackEnd> backEnd(new ChatBackEnd(services));
    backEnd->start();
    return backEnd;
}

ChatBackEnd::ChatBackEnd(Services services) : services_(services) {}

void ChatBackEnd::start() {
    assertMainThread();
    modelBinding_ =
        selectModel_.subscribe([weak = weak_from_this()](const std::optional<std::string>& model) {
            auto self = weak.lock();
            if (!self || !model) return;
            self->services_.defaults.set(ChatDefaultsKeys::selectedModel(), *model);
            self->applyAzureDeployName(*model);
        });
    selectModel_.set(services_.defaults.get(ChatDefaultsKeys::selectedModel()));
    setSelectServer(buildInServer(services_.defaults.get(ChatDefaultsKeys::server()))
                        .value_or(BuildInServer::default_));
    isPin_.set(services_.defaults.get(ChatDefaultsKeys::pinWindow()));
    reloadClients();
}

void ChatBackEnd::assertMainThread() const {
    assert(services_.scheduler.isMainThread());
}

void ChatBackEnd::setSelectModel(std::optional<std::string> model) {
    assertMainThread();
    selectModel_.set(std::move(model));
}

void ChatBackEnd::setAISource(std::string source) {
    assertMainThread();
    aiSource_.set(std::move(source));
}

void ChatBackEnd::setSelectServer(BuildInServer server) {
    assertMainThread();
    selectServer_.set(server);
    services_.defaults.set(ChatDefaultsKeys::server(),
                           std::string(rawValue(selectServer_.value())));
}

void ChatBackEnd::setIsPin(bool pinned) {
    assertMainThread();
    isPin_.set(pinned);
}

std::string ChatBackEnd::modelDisplayName(std::string_view model) {
    return ModelCatalogue::modelDisplayName(model);
}

int ChatBackEnd::contextTokenLimit(std::string_view model) {
    return ModelCatalogue::contextTokenLimit(model);
}

std::string ChatBackEnd::systemPrompt(std::string_view model) {
    return ModelCatalogue::systemPrompt(model);
}

void ChatBackEnd::showInfo(const std::string& title) {
    services_.toaster.show({.kind = Toaster::Kind::info, .title = title, .duration = 3});
}

void ChatBackEnd::reloadClients() {
    assertMainThread();
    aiSource_.set(services_.secrets.text(std::string(Keys::aiSource))
                      .value_or(std::string(AISource::buildInIdentifier)));
    clientProblem_.reset();
    const auto backEnd = backEndOf(aiSource_.value());
    if (backEnd == AISource::openaiIdentifier) {
        makeOpenAIClient();
    } else if (backEnd == AISource::azureIdentifier) {
        makeAzureClient();
    } else {
        makeBuildInClient();
    }
    selectModelOf(backEnd);
}

void ChatBackEnd::selectModelOf(std::string_view backEnd) {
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

void ChatBackEnd::makeOpenAIClient() {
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
        if (host && !trimmed(*host).empty()) configuration.host = *host;
    }
    openAI_ = services_.clients.makeOpenAI(std::move(configuration));
    openAIClient_ = openAI_;
}

void ChatBackEnd::makeBuildInClient() {
    const auto server = buildInServer(services_.defaults.get(ChatDefaultsKeys::server()))
                            .value_or(BuildInServer::default_);
    const auto settings = BuildInServerSettings::read(services_.defaults);
    // Without a host every request would fail on an address with no
    // host, and without the key no token can be made.
    if (const auto* missing = missingSetting(
            settings.host.empty(), settings.publicKey.empty(), LocalizedText::buildInServerNotSetUp,
            LocalizedText::buildInServerHostMissing, LocalizedText::buildInServerKeyMissing))
        notSetUp(AISource::buildInIdentifier, *missing);
    buildInAI_ = services_.clients.makeBuildIn({.host = settings.host,
                                                .timeoutInterval = clientTimeout,
                                                .server = server,
                                                .publicKey = settings.publicKey});
    openAIClient_ = buildInAI_;
}

void ChatBackEnd::makeAzureClient() {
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
    if (const auto* missing = missingSetting(
            setting.apiKey.empty(), setting.resourceName.empty(), LocalizedText::azureNotSetUp,
            LocalizedText::azureKeyMissing, LocalizedText::azureResourceMissing))
        notSetUp(AISource::azureIdentifier, *missing);
    azureSetting_ = setting;
    const std::string model = selectModel_.value().value_or("");
    azureAI_ = services_.clients.makeAzure({.apiKey = setting.apiKey,
                                            .resourceName = setting.resourceName,
                                            .deployName = setting.deployName(model).value_or(""),
                                            .apiVersion = setting.apiVersion,
                                            .timeoutInterval = clientTimeout});
    openAIClient_ = azureAI_;
}

void ChatBackEnd::notSetUp(std::string_view backEnd, const LocalizedText& missing) {
    clientProblem_ = ChatError::notSetUp(std::string(backEnd), missing.value());
}

void ChatBackEnd::applyAzureDeployName(const std::string& model) {
    if (aiSource_.value() != AISource::azureIdentifier || !azureSetting_) return;
    if (auto deployName = azureSetting_->deployName(model)) {
        if (azureAI_) azureAI_->setDeployName(*deployName);
        return;
    }
    // The client keeps the previous deployment, but a send for this model
    // fails with an error that names it (see clientProblem).
    showInfo(LocalizedText::notSetDeployName);
}

std::optional<ChatError> ChatBackEnd::clientProblem(const std::string& model) const {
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

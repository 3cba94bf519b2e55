#include "shell/core/KeyPaneFields.h"

#include "ai-client/AzureOpenAI.h"
#include "ai-client/ServiceAddress.h"
#include "shell/core/SettingOpenAPIKeyError.h"

namespace morlane {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

OpenAIFields readOpenAIFields(std::string_view hostText, std::string_view keyText) {
    OpenAIFields fields{.host = std::nullopt, .key = trimmed(keyText)};
    std::string host = trimmed(hostText);
    if (host.empty()) return fields;
    const auto parsed = ServiceAddress::parse(host);
    if (!parsed.address) throw HostFieldError(parsed.problem, parsed.detail);
    fields.host = std::move(host);
    return fields;
}

AzureOpenAISetting readAzureFields(const AzureFields& fields) {
    using Kind = SettingOpenAPIKeyError::Kind;
    AzureOpenAISetting setting;
    setting.apiKey = trimmed(fields.key);
    if (setting.apiKey.empty()) throw SettingOpenAPIKeyError(Kind::emptyAPIKey);
    setting.resourceName = trimmed(fields.resource);
    if (setting.resourceName.empty()) throw SettingOpenAPIKeyError(Kind::resourceName);
    if (!isDNSLabel(setting.resourceName))
        throw SettingOpenAPIKeyError(Kind::resourceNameNotALabel);
    setting.apiVersion = trimmed(fields.version);
    if (setting.apiVersion.empty()) setting.apiVersion = defaultAzureAPIVersion;
    for (std::size_t i = 0; i < azureDeploymentModels.size(); ++i) {
        std::string name = trimmed(fields.deployments[i]);
        if (!name.empty())
            setting.modelDeployNames.emplace(azureDeploymentModels[i], std::move(name));
    }
    if (setting.modelDeployNames.empty()) throw SettingOpenAPIKeyError(Kind::deployNames);
    return setting;
}

AzureFields azureFieldsOf(const AzureOpenAISetting& setting) {
    AzureFields fields{.key = setting.apiKey,
                       .resource = setting.resourceName,
                       .version = setting.apiVersion,
                       .deployments = {}};
    for (std::size_t i = 0; i < azureDeploymentModels.size(); ++i)
        fields.deployments[i] =
            setting.deployName(std::string(azureDeploymentModels[i])).value_or("");
    return fields;
}

}  // namespace morlane

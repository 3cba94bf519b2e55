/*
 * Converts between the text in the key panes' fields and the settings to be stored. The two
 * readers trim first, then check, and throw at the first problem, so a caller gets either a
 * complete result or none. azureFieldsOf() goes the other way, to fill the Azure pane from a
 * setting.
 */
#include "shell/core/KeyPaneFields.h"

#include "ai-client/AzureOpenAI.h"
#include "ai-client/ServiceAddress.h"
#include "platform/Blanks.h"
#include "shell/core/SettingOpenAPIKeyError.h"

namespace morlane {

OpenAIFields readOpenAIFields(std::string_view hostText, std::string_view keyText) {
    OpenAIFields fields{.host = std::nullopt, .key = trimmedString(keyText)};
    std::string host = trimmedString(hostText);
    // A blank host is a valid choice, not an error: it stays nullopt and skips the address check.
    if (host.empty()) return fields;
    const auto parsed = ServiceAddress::parse(host);
    if (!parsed.address) throw HostFieldError(parsed.problem, parsed.detail);
    // The parsed address serves just as a check; the trimmed text itself is kept.
    fields.host = std::move(host);
    return fields;
}

AzureOpenAISetting readAzureFields(const AzureFields& fields) {
    using Kind = SettingOpenAPIKeyError::Kind;
    AzureOpenAISetting setting;
    setting.apiKey = trimmedString(fields.key);
    if (setting.apiKey.empty()) throw SettingOpenAPIKeyError(Kind::emptyAPIKey);
    setting.resourceName = trimmedString(fields.resource);
    if (setting.resourceName.empty()) throw SettingOpenAPIKeyError(Kind::resourceName);
    if (!isDNSLabel(setting.resourceName))
        throw SettingOpenAPIKeyError(Kind::resourceNameNotALabel);
    setting.apiVersion = trimmedString(fields.version);
    // The default is stored in the setting, so the pane later shows it in place of the blank.
    if (setting.apiVersion.empty()) setting.apiVersion = defaultAzureAPIVersion;
    for (std::size_t i = 0; i < azureDeploymentModels.size(); ++i) {
        std::string name = trimmedString(fields.deployments[i]);
        // Blank deployments get no map entry, which lets the emptiness check below mean that no
        // model has one.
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
    // Fields and models share an index, here as in readAzureFields(), so the order of
    // azureDeploymentModels decides which field belongs to which model. A model without a
    // deployment shows as "".
    for (std::size_t i = 0; i < azureDeploymentModels.size(); ++i)
        fields.deployments[i] =
            setting.deployName(std::string(azureDeploymentModels[i])).value_or("");
    return fields;
}

}  // namespace morlane

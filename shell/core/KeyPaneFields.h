#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "engine/AzureOpenAISetting.h"

namespace morlane {

// What the OpenAI pane stores: the API host as typed (trimmed), absent when
// blank, and the key without surrounding white space.
struct OpenAIFields {
    std::optional<std::string> host;
    std::string key;
    bool operator==(const OpenAIFields&) const = default;
};

// Reads the OpenAI pane's fields. Keys hold no white space and servers
// refuse a key with a blank after it, so blanks around a pasted key go. The
// host is kept whole once `ServiceAddress` accepts it (a bare host, or an
// http or https address with port and path); otherwise this throws
// HostFieldError and nothing is to be stored.
OpenAIFields readOpenAIFields(std::string_view hostText, std::string_view keyText);

// The four models that get a deployment field, in the order of the fields.
inline constexpr std::array<std::string_view, 4> azureDeploymentModels = {
    "gpt-3.5-turbo", "gpt-3.5-turbo-16k", "gpt-4", "gpt-4-32k"};

// The version an empty version field stands for.
inline constexpr std::string_view defaultAzureAPIVersion = "2023-05-15";

struct AzureFields {
    std::string key;
    std::string resource;
    std::string version;
    // One per model of `azureDeploymentModels`.
    std::array<std::string, 4> deployments;
};

// The Azure setting the fields describe. Every field is trimmed and a blank
// one counts as empty. Throws SettingOpenAPIKeyError: an empty key, an empty
// resource name, a resource name that is not one DNS label (it becomes the
// first label of the service's host), or no deployment at all.
AzureOpenAISetting readAzureFields(const AzureFields& fields);

// The fields showing a stored setting.
AzureFields azureFieldsOf(const AzureOpenAISetting& setting);

}  // namespace morlane

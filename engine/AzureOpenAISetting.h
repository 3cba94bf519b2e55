#pragma once

#include <map>
#include <optional>
#include <string>

#include "ai-records/JsonCodec.h"
#include "platform/Bytes.h"

namespace morlane {

// The Azure settings the Azure key pane stores as JSON in the keychain item
// "AzureSetting": the resource's key, name and API version, and which
// deployment serves each model.
struct AzureOpenAISetting {
    std::string apiKey;
    std::string resourceName;
    std::string apiVersion;
    std::map<std::string, std::string> modelDeployNames;

    // The deployment of a model, absent when none is set.
    std::optional<std::string> deployName(const std::string& model) const {
        auto found = modelDeployNames.find(model);
        if (found == modelDeployNames.end()) return std::nullopt;
        return found->second;
    }

    // Throws DecodingError (or a JSON parse error) for bytes that do not hold one.
    static AzureOpenAISetting decode(const Bytes& data);
    Bytes encode() const;

    bool operator==(const AzureOpenAISetting&) const = default;
};

template <>
struct Coding<AzureOpenAISetting> {
    using S = AzureOpenAISetting;
    static constexpr auto fields = std::make_tuple(
        field("apiKey", &S::apiKey), field("resourceName", &S::resourceName),
        field("apiVersion", &S::apiVersion), field("modelDeployNames", &S::modelDeployNames));
};

}  // namespace morlane

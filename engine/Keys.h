#pragma once

#include <string_view>

namespace morlane {

// The keychain items the chat engine reads. The secret store files them
// under the application's prefix; these are the short names.
struct Keys {
    static constexpr std::string_view openAIHost = "OpenAIHost";
    static constexpr std::string_view openAIKey = "OpenAIKey";
    static constexpr std::string_view azureSetting = "AzureSetting";
    static constexpr std::string_view aiSource = "AiSource_v2";
};

}  // namespace morlane

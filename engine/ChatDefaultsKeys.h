#pragma once

#include <cstdint>
#include <string>

#include "platform/Defaults.h"

namespace morlane {

// The user-defaults keys the chat engine reads and writes.
struct ChatDefaultsKeys {
    static DefaultsKey<std::string> selectedModel() {
        return defaultsKey("chatGPTModel_v2", "openai/gpt-3.5-turbo");
    }
    // Raw value of the built-in server's route.
    static DefaultsKey<std::string> server() { return defaultsKey("server", "default"); }
    static DefaultsKey<bool> pinWindow() { return defaultsKey("pinWindow", false); }
    // Set once the default assistant has been stored.
    static DefaultsKey<bool> insertAssistant() { return defaultsKey("insertAssistant_v3", false); }
    static DefaultsKey<std::int64_t> fontSize() {
        return defaultsKey<std::int64_t>("fontSize", 13);
    }
};

}  // namespace morlane

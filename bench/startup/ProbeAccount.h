#pragma once

#include <string>

namespace morlane::probe {

// Stores in the desktop's keyring the account a person would have saved
// choosing OpenAI with the server at `host`; false, with the reason on
// standard error after `who`, when the keyring did not take it.
bool storeOpenAIAccount(const std::string& host, const std::string& key, const char* who);

}  // namespace morlane::probe

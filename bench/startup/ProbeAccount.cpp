/*
 * Writes three text entries to the keyring and returns true only if the writes finish within 20
 * seconds and no failure was reported.
 */
#include "bench/startup/ProbeAccount.h"

#include <chrono>
#include <cstdio>

#include "platform/qt/KeychainSecretStore.h"

namespace morlane::probe {

bool storeOpenAIAccount(const std::string& host, const std::string& key, const char* who) {
    bool failed = false;
    KeychainSecretStore keychain([&](const auto& failure) {
        std::fprintf(stderr, "%s: %s: %s\n", who, failure.item.c_str(),
                     failure.description.c_str());
        failed = true;
    });
    keychain.setText("OpenAIHost", host);
    keychain.setText("OpenAIKey", key);
    keychain.setText("AiSource_v2", std::string("openai"));
    if (!keychain.waitForWrites(std::chrono::seconds(20))) {
        std::fprintf(stderr, "%s: the keyring did not answer\n", who);
        return false;
    }
    // Read after the wait, so a failure reported while the writes were finishing still counts.
    return !failed;
}

}  // namespace morlane::probe

#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Bytes.h"

namespace morlane {

class NotificationCenter;
class SecretStore;

// One keychain item a key pane writes: text, data, or (no value) removal.
struct SecretItemWrite {
    std::string name;
    std::optional<Bytes> value;
    bool asText = true;
};

// A key pane's save: its items one after another, each once the keychain
// has stored the one before, then the chosen back end under "AiSource_v2"
// last, so the engine never switches to a back end whose key is not stored.
// Once every item is stored, "NotificationAccountSettingChanges" is posted
// once and `finished` gets no reason; at the first failure the rest is left
// unwritten, nothing is posted, and `finished` gets the keychain's reason.
// `finished` runs where the store answered (the main thread for the
// keychain). The store and the notification centre outlive the save.
void saveAccountSetting(SecretStore& secrets, NotificationCenter& notifications,
                        std::vector<SecretItemWrite> items, std::string source,
                        std::function<void(std::optional<std::string> failure)> finished);

}  // namespace morlane

#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/Bytes.h"

namespace morlane {

// Keychain-style secret items by name ("OpenAIKey", "AzureSetting", ...).
// The real store files each item under the application's prefix followed by
// the name; callers only ever use the short name.
//
// Reads are synchronous on the caller's thread. Writes may finish later on a
// worker thread, so a read right after a write can still see the old value;
// `done`, when given, is called once the write has been stored (or has
// failed), on whatever thread finished it.
class SecretStore {
public:
    // How a write ended; reads as whether it was stored, so a `done` that
    // only wants that can take a bool.
    struct WriteResult {
        bool stored = false;
        // Why it was not, in the keychain's words; empty when stored.
        std::string reason;
        operator bool() const { return stored; }  // NOLINT: read as a plain outcome
    };
    using Done = std::function<void(const WriteResult&)>;

    virtual ~SecretStore() = default;

    virtual std::optional<Bytes> data(const std::string& name) const = 0;

    // An absent item reads as none whether it was never stored or no
    // keychain answered. This tells the second apart: why the keychain
    // could not be reached when last asked (reading at start-up, or a
    // write since), or none while it answers. Never waits on the keychain.
    virtual std::optional<std::string> unavailableReason() const { return std::nullopt; }

    // Stores `value` under `name`, replacing any item; an absent value deletes
    // the item.
    virtual void setData(const std::string& name, std::optional<Bytes> value, Done done = {}) = 0;

    // Text items are stored as their UTF-8 bytes.
    std::optional<std::string> text(const std::string& name) const {
        if (auto bytes = data(name)) return toString(*bytes);
        return std::nullopt;
    }

    // A store that files text apart from data (so other tools show it as
    // text) overrides this; the bytes read back are the same either way.
    virtual void setText(const std::string& name, const std::optional<std::string>& value,
                         Done done = {}) {
        std::optional<Bytes> bytes;
        if (value) bytes = toBytes(*value);
        setData(name, std::move(bytes), std::move(done));
    }
};

}  // namespace morlane

#pragma once

#include <string>
#include <string_view>

#include "platform/Defaults.h"

namespace morlane {

// A usable hosted-backend configuration: where it is and the public key every
// request carries.
struct HostedBackendConfiguration {
    // "https://host[:port][/prefix]", scheme and host in lower case, no
    // trailing "/"; "http://" only for this computer.
    std::string address;
    std::string publicKey;

    bool operator==(const HostedBackendConfiguration&) const = default;
};

// Where the hosted backend is and its public client key. They are settings
// rather than values of the build, so a deployment can run its own backend;
// both are empty until set, and until then every sign-in, row and storage
// operation fails at once with "not configured", sending nothing.
struct HostedBackendSettings {
    std::string address;
    std::string publicKey;

    static DefaultsKey<std::string> addressKey() { return defaultsKey("hostedBackendAddress", ""); }
    static DefaultsKey<std::string> publicKeyKey() {
        return defaultsKey("hostedBackendPublicKey", "");
    }

    static HostedBackendSettings read(const Defaults& defaults) {
        return {defaults.get(addressKey()), defaults.get(publicKeyKey())};
    }

    // The configuration these settings describe, white space around each
    // trimmed. Throws HostedBackendError: `notConfigured` when either is
    // empty; `invalidAddress` unless the address is an https address (or an
    // http one whose host is this computer) without user name, query or
    // fragment; `invalidPublicKey` when the key holds anything but visible
    // ASCII characters.
    HostedBackendConfiguration validated() const;

    // What the built-in service tab stores from its two fields. Both blank:
    // no backend (both stored empty). Otherwise both are needed, checked as
    // `validated` checks them, and kept as they will be used. Throws
    // HostedBackendError: `addressMissing` or `publicKeyMissing` for the one
    // left blank, else as `validated`.
    static HostedBackendSettings fromFields(std::string_view address, std::string_view publicKey);

    void write(Defaults& defaults) const {
        defaults.set(addressKey(), address);
        defaults.set(publicKeyKey(), publicKey);
    }

    bool operator==(const HostedBackendSettings&) const = default;
};

}  // namespace morlane

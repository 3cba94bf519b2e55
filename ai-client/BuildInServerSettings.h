#pragma once

#include <string>

#include "platform/Defaults.h"

namespace morlane {

// Where the built-in server is and the RSA public key its tokens are
// encrypted for. They are user-defaults settings rather than constants of the
// build, so a deployment can point at its own server and rotate the key
// without a new release. Both are empty until set, and with no key the
// built-in back end refuses to send anything.
struct BuildInServerSettings {
    std::string host;       // host name, no scheme or path
    std::string publicKey;  // PEM text (SubjectPublicKeyInfo), lines ended by line feeds

    static DefaultsKey<std::string> hostKey() { return defaultsKey("buildInServerHost", ""); }
    static DefaultsKey<std::string> publicKeyKey() {
        return defaultsKey("buildInServerPublicKey", "");
    }

    static BuildInServerSettings read(const Defaults& defaults) {
        return {defaults.get(hostKey()), defaults.get(publicKeyKey())};
    }

    bool operator==(const BuildInServerSettings&) const = default;
};

}  // namespace morlane

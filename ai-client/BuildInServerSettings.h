#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/Defaults.h"

namespace morlane {

// Why the built-in service tab refused what was typed for the built-in AI
// server.
class BuildInServerSettingsError : public std::runtime_error {
public:
    enum class Kind {
        hostMissing,       // a key was given without a host
        publicKeyMissing,  // a host was given without a key
        invalidHost,       // not a host name (with an optional port) alone
        invalidPublicKey,  // no request token can be made with it
    };

    explicit BuildInServerSettingsError(Kind kind);
    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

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

    // What the built-in service tab stores from its two fields, white space
    // around each trimmed and the key's line ends made line feeds (the token
    // cannot be made over carriage returns). Both blank: no server (both
    // stored empty). Otherwise both are needed, the host must form an https
    // address on its own, and the key must give a token. Throws
    // BuildInServerSettingsError.
    static BuildInServerSettings fromFields(std::string_view host, std::string_view publicKey);

    void write(Defaults& defaults) const {
        defaults.set(hostKey(), host);
        defaults.set(publicKeyKey(), publicKey);
    }

    bool operator==(const BuildInServerSettings&) const = default;
};

}  // namespace morlane

#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ai-client/AISource.h"
#include "ai-client/BuildInServer.h"
#include "ai-records/JsonCodec.h"

namespace morlane {

// The record the built-in server's bearer token encrypts: who asks, when,
// and on which route. Only ever encoded.
struct BuildInAIAuth {
    std::string source = "Morlane";
    double created = 0;  // seconds since 1970, with the fraction
    BuildInServer server = BuildInServer::default_;
    std::int64_t version = 3;
};

template <>
struct Coding<BuildInAIAuth> {
    static constexpr auto fields = std::make_tuple(
        field("source", &BuildInAIAuth::source), field("created", &BuildInAIAuth::created),
        field("server", &BuildInAIAuth::server), field("version", &BuildInAIAuth::version));
};

// Why a request to the built-in server could not get its token. Thrown by
// request building, so nothing is sent.
class BuildInTokenError : public std::runtime_error {
public:
    enum class Kind {
        notConfigured,  // no public key in the settings
        keyRejected,    // the key text is not a usable RSA public key
    };

    explicit BuildInTokenError(Kind kind);
    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

// RSA-OAEP (SHA-256 for the hash and MGF1, empty label) of the text's UTF-8
// bytes under a PEM public key, as base64 without line breaks. Randomised:
// two calls never give the same text. Absent when the key cannot be read or
// encryption fails; OpenSSL's reason is written to the console.
std::optional<std::string> encryptWithPublicKey(std::string_view text, std::string_view pemKey);

// A fresh token for one request to the built-in server, or none when the key
// is unusable. A token is never reused for a second request.
std::optional<std::string> makeBuildInToken(BuildInServer server, std::string_view pemKey);

// The "Authorization" value of one request to the built-in server: "Bearer "
// and a fresh token. Throws BuildInTokenError when none can be made.
std::string makeBuildInAuthorization(const BuildInAIConfiguration& configuration);

}  // namespace morlane

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morlane {

// Proof-key values of a provider sign-in. Randomness comes from OpenSSL's
// generator; a failing generator throws HostedBackendError
// (`randomUnavailable`) rather than hand out a guessable secret.

// `byteCount` random bytes as unpadded base64url text.
std::string randomUrlSafeToken(std::size_t byteCount);

// A code verifier: 32 random bytes, 43 characters.
std::string makeCodeVerifier();

// The S256 challenge of a verifier: unpadded base64url of its SHA-256.
std::string codeChallengeS256(std::string_view verifier);

// Unpadded base64url of any bytes.
std::string base64UrlEncode(std::string_view bytes);

}  // namespace morlane

/*
 * Builds the text values of a sign-in: random tokens, the code verifier and its SHA-256 challenge
 * all pass through base64UrlEncode, so each can stand in a query string without escaping.
 */
#include "hosted-backend/Pkce.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <climits>
#include <vector>

#include "hosted-backend/HostedBackendError.h"
#include "platform/Base64.h"

namespace morlane {

std::string base64UrlEncode(std::string_view bytes) {
    std::string text = base64Encode(bytes);
    while (!text.empty() && text.back() == '=') text.pop_back();
    for (char& c : text) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    return text;
}

std::string randomUrlSafeToken(std::size_t byteCount) {
    std::vector<unsigned char> bytes(byteCount);
    // The size is checked before the cast because RAND_bytes takes an int, and only a return of 1
    // means the buffer was filled.
    if (byteCount > INT_MAX || RAND_bytes(bytes.data(), static_cast<int>(byteCount)) != 1)
        throw HostedBackendError(HostedBackendError::Kind::randomUnavailable);
    return base64UrlEncode({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

std::string makeCodeVerifier() {
    return randomUrlSafeToken(32);
}

std::string codeChallengeS256(std::string_view verifier) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    return base64UrlEncode({reinterpret_cast<const char*>(digest), sizeof digest});
}

}  // namespace morlane

#pragma once

#include <openssl/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace morlane::test {

// An RSA key pair made by the test itself, so the built-in server's token can
// be decrypted and checked the way the server would.
class TestKeyPair {
public:
    // One 2048-bit pair per test program; generating it is the slow part.
    static const TestKeyPair& shared();

    explicit TestKeyPair(int bits);
    ~TestKeyPair();
    TestKeyPair(const TestKeyPair&) = delete;
    TestKeyPair& operator=(const TestKeyPair&) = delete;

    // The public half as PEM text, lines ended by line feeds, none after the
    // end line.
    const std::string& publicKeyPem() const { return publicPem_; }

    // Reverses RSA-OAEP with SHA-256 (hash and MGF1) and an empty label on the
    // base64 text of a token; absent when any step fails.
    std::optional<std::string> decryptToken(std::string_view base64) const;

private:
    EVP_PKEY* key_ = nullptr;
    std::string publicPem_;
};

// The PEM text of a freshly made elliptic-curve public key: well-formed, but
// not an RSA key.
std::string ecPublicKeyPem();

}  // namespace morlane::test

/*
 * Builds the authorization value for a request: the route and the current time are encoded as
 * JSON, encrypted with RSA-OAEP under the PEM key, then written as base64. The key text passes
 * through stripPem, base64Decode and importRSAPublicKey before encryptOAEP can use it. A failure
 * at any of these steps travels up as an empty optional, and makeBuildInAuthorization turns it
 * into an exception. No key or context is kept between calls.
 */
#include "ai-client/BuildInToken.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <chrono>
#include <memory>

#include "platform/Base64.h"
#include "platform/Console.h"

namespace morlane {

namespace {

constexpr std::string_view beginLine = "-----BEGIN PUBLIC KEY-----";
constexpr std::string_view endLine = "-----END PUBLIC KEY-----";

struct PKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PKeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using PKey = std::unique_ptr<EVP_PKEY, PKeyFree>;
using PKeyCtx = std::unique_ptr<EVP_PKEY_CTX, PKeyCtxFree>;

void removeAll(std::string& text, std::string_view what) {
    // The search resumes at the erased position, not after it, so adjacent matches are found too:
    // "\n\n" loses both line feeds.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

// Exact text removals only: a carriage return or a space stays in the text
// and makes the base64 decoding fail, so such a key yields no token.
std::string stripPem(std::string_view pem) {
    std::string text(pem);
    // The marker patterns include a line feed, so they must go before the bare line feeds do; the
    // other way round neither would match and the marker text would stay in.
    removeAll(text, std::string(beginLine) + "\n");
    removeAll(text, "\n" + std::string(endLine));
    removeAll(text, "\n");
    return text;
}

// Prints OpenSSL's own reasons as they are, so a rejected key can be
// diagnosed; our text only when OpenSSL queued none.
void printOpenSSLErrors(std::string_view fallback) {
    std::string line;
    // ERR_get_error removes the entry it returns, so the loop also empties this thread's queue and
    // leaves no stale reason for the next failure.
    while (unsigned long code = ERR_get_error()) {
        char reason[256];
        ERR_error_string_n(code, reason, sizeof reason);
        if (!line.empty()) line += "; ";
        line += reason;
    }
    consoleLine(line.empty() ? fallback : line);
}

PKey importRSAPublicKey(const Bytes& der) {
    // d2i_PUBKEY moves this pointer past what it parsed, which lets the check below compare it
    // with the end of the data.
    const unsigned char* cursor = der.data();
    PKey key(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(der.size())));
    if (!key) {
        printOpenSSLErrors("The public key could not be read");
        return nullptr;
    }
    // Refuses bytes left over after the key, and well-formed keys of another type such as EC,
    // since the padding set in encryptOAEP is for RSA.
    if (cursor != der.data() + der.size() || EVP_PKEY_base_id(key.get()) != EVP_PKEY_RSA) {
        consoleLine("The public key is not a single RSA public key");
        return nullptr;
    }
    return key;
}

std::optional<Bytes> encryptOAEP(EVP_PKEY* key, std::string_view plaintext) {
    PKeyCtx ctx(EVP_PKEY_CTX_new(key, nullptr));
    const auto* in = reinterpret_cast<const unsigned char*>(plaintext.data());
    std::size_t size = 0;
    // The order matters: the padding mode is set before the digests that belong to it, and the
    // last call, given no output buffer, only reports the size to allocate.
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) <= 0 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha256()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256()) <= 0 ||
        EVP_PKEY_encrypt(ctx.get(), nullptr, &size, in, plaintext.size()) <= 0) {
        printOpenSSLErrors("Encryption could not start");
        return std::nullopt;
    }
    Bytes out(size);
    // Here size goes in as the buffer's capacity and comes out as the bytes written. OAEP with
    // SHA-256 takes at most the modulus size less 66 bytes, so 190 bytes under a 2048-bit key;
    // longer text fails.
    if (EVP_PKEY_encrypt(ctx.get(), out.data(), &size, in, plaintext.size()) <= 0) {
        printOpenSSLErrors("Encryption failed");
        return std::nullopt;
    }
    out.resize(size);
    return out;
}

double secondsSince1970() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

BuildInTokenError::BuildInTokenError(Kind kind)
    : std::runtime_error(kind == Kind::notConfigured
                             ? "The built-in server is not configured: no public key is set."
                             : "The built-in server's public key is not usable, so no "
                               "token could be made."),
      kind_(kind) {}

std::optional<std::string> encryptWithPublicKey(std::string_view text, std::string_view pemKey) {
    const auto der = base64Decode(stripPem(pemKey));
    if (!der) return std::nullopt;
    // Imported anew for every token: keys are settings and may change at any time.
    const PKey key = importRSAPublicKey(*der);
    if (!key) return std::nullopt;
    const auto cipher = encryptOAEP(key.get(), text);
    if (!cipher) return std::nullopt;
    return base64Encode(*cipher);
}

std::optional<std::string> makeBuildInToken(BuildInServer server, std::string_view pemKey) {
    const BuildInAIAuth auth{.created = secondsSince1970(), .server = server};
    return encryptWithPublicKey(encodeJSON(auth), pemKey);
}

std::string makeBuildInAuthorization(const BuildInAIConfiguration& configuration) {
    // Checked first because makeBuildInToken gives the same empty result for an absent key as for
    // an unusable one.
    if (configuration.publicKey.empty())
        throw BuildInTokenError(BuildInTokenError::Kind::notConfigured);
    auto token = makeBuildInToken(configuration.server, configuration.publicKey);
    if (!token) throw BuildInTokenError(BuildInTokenError::Kind::keyRejected);
    return "Bearer " + *token;
}

}  // namespace morlane

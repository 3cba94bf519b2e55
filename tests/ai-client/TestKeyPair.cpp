/*
 * Makes RSA key pairs with OpenSSL, hands out the public half as PEM text and decrypts tokens with
 * the private half. A test gives the PEM text to the code that encrypts, then passes the resulting
 * base64 text to decryptToken to get the plain token back. Failing to make a key throws, while
 * failing to decrypt returns an absent value, so a test can check for it.
 */
#include "TestKeyPair.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>
#include <stdexcept>

#include "platform/Base64.h"

namespace morlane::test {

namespace {

std::string publicPem(EVP_PKEY* key) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), key) != 1)
        throw std::runtime_error("cannot write the public key");
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, so the text is copied into a string before the
    // BIO is freed on return.
    const long size = BIO_get_mem_data(bio.get(), &data);
    std::string pem(data, static_cast<std::size_t>(size));
    while (!pem.empty() && pem.back() == '\n') pem.pop_back();
    return pem;
}

}  // namespace

const TestKeyPair& TestKeyPair::shared() {
    // Built on the first call and kept until the program ends; initialising a local static is
    // thread-safe in C++.
    static const TestKeyPair pair(2048);
    return pair;
}

TestKeyPair::TestKeyPair(int bits) {
    key_ = EVP_RSA_gen(static_cast<unsigned>(bits));
    if (key_ == nullptr) throw std::runtime_error("cannot make an RSA key pair");
    publicPem_ = publicPem(key_);
}

TestKeyPair::~TestKeyPair() {
    EVP_PKEY_free(key_);
}

std::optional<std::string> TestKeyPair::decryptToken(std::string_view base64) const {
    const auto cipher = base64Decode(base64);
    if (!cipher) return std::nullopt;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key_, nullptr),
                                                                    EVP_PKEY_CTX_free);
    std::size_t size = 0;
    // Order matters: the context is set up for decryption first, then OAEP padding is chosen, and
    // only then its two digests, which belong to that padding. The last call has no output buffer
    // and merely asks how much room is needed.
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) <= 0 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha256()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256()) <= 0 ||
        EVP_PKEY_decrypt(ctx.get(), nullptr, &size, cipher->data(), cipher->size()) <= 0)
        return std::nullopt;
    std::string plain(size, '\0');
    if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &size,
                         cipher->data(), cipher->size()) <= 0)
        return std::nullopt;
    // The size asked for above is an upper bound. The second call stores the true length, and
    // without this cut the token would end in zero bytes.
    plain.resize(size);
    return plain;
}

std::string ecPublicKeyPem() {
    // P-256 is an elliptic curve, so the PEM text parses as a public key but cannot serve for RSA.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    if (!key) throw std::runtime_error("cannot make an EC key");
    return publicPem(key.get());
}

}  // namespace morlane::test

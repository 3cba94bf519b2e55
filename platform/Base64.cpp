/*
 * Encodes through OpenSSL and decodes with a strict parser of its own, which turns each group of
 * four characters into up to three bytes and gives up at the first invalid one.
 */
#include "platform/Base64.h"

#include <openssl/evp.h>

namespace morlane {

std::string base64Encode(std::span<const std::uint8_t> bytes) {
    // Each started group of three bytes takes four characters: 4 bytes give 4 * ((4 + 2) / 3) = 8.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    if (out.empty()) return out;
    // EVP_EncodeBlock takes an int length, so large inputs go in slices whose
    // size is a multiple of three (no padding in between).
    constexpr std::size_t slice = std::size_t{3} << 28;
    std::size_t written = 0;
    for (std::size_t offset = 0; offset < bytes.size(); offset += slice) {
        const std::size_t n = std::min(slice, bytes.size() - offset);
        // EVP_EncodeBlock also writes a closing null. The next slice overwrites it, and after the
        // last slice it falls on the string's own terminator.
        written += static_cast<std::size_t>(
            EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                            bytes.data() + offset, static_cast<int>(n)));
    }
    out.resize(written);
    return out;
}

std::string base64Encode(std::string_view bytes) {
    return base64Encode(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

namespace {

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::optional<Bytes> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Padding counts only as the third or fourth character of the last group; elsewhere
            // "=" reaches sextet and is refused.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0) return std::nullopt;  // data after padding
            v[k] = sextet(c);
            if (v[k] < 0) return std::nullopt;
        }
        // "TWFu" has the values 19, 22, 5 and 46, which join into 0x4D616E, the bytes of "Man".
        const std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        // Each "=" takes one byte off the group: "TQ==" gives the single byte 0x4D.
        if (padding < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
        if (padding < 1) out.push_back(static_cast<std::uint8_t>(n));
    }
    return out;
}

}  // namespace morlane

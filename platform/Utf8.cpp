/*
 * Checks, repairs and decodes UTF-8, with one scanner that judges the sequence at a given byte. It
 * tells broken bytes from merely unfinished ones; only the prefix search treats the two
 * differently, the other functions reject both.
 */
#include "platform/Utf8.h"

namespace morlane {

namespace {

// Length of the well-formed sequence starting at `i`, 0 when ill-formed,
// -1 when the bytes end inside what could still become a valid sequence.
int sequenceLength(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return 1;
    int length;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // C0 and C1 could only start overlong forms, so two-byte leads begin at C2.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        // The narrowed second byte rules out overlong forms after E0 and F0, and code points past
        // U+10FFFF after F4.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (int k = 1; k < length; ++k) {
        if (i + k >= s.size()) return -1;
        const auto b = static_cast<unsigned char>(s[i + k]);
        const unsigned char min = k == 1 ? lo : 0x80;
        const unsigned char max = k == 1 ? hi : 0xBF;
        if (b < min || b > max) return 0;
    }
    return length;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const int n = sequenceLength(bytes, i);
        if (n <= 0) return false;
        i += static_cast<std::size_t>(n);
    }
    return true;
}

std::string toValidUtf8(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    for (std::size_t i = 0; i < bytes.size();) {
        const int n = sequenceLength(bytes, i);
        if (n > 0) {
            out.append(bytes.substr(i, static_cast<std::size_t>(n)));
            i += static_cast<std::size_t>(n);
        } else {
            // One mark per rejected byte, then scanning resumes at the next: E2 82 41 becomes two
            // marks and "A".
            out.append("\xEF\xBF\xBD");
            ++i;
        }
    }
    return out;
}

Utf8Char utf8CharAt(std::string_view bytes, std::size_t at) {
    if (at >= bytes.size()) return {};
    const int length = sequenceLength(bytes, at);
    if (length <= 0) return {};
    const auto lead = static_cast<unsigned char>(bytes[at]);
    // The mask keeps the lead's payload bits. For E2 82 AC it is 0x0F, so the value goes 0x2,
    // 0x82, 0x20AC.
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k)
        value = (value << 6) | (static_cast<unsigned char>(bytes[at + k]) & 0x3F);
    return {value, static_cast<std::size_t>(length)};
}

std::size_t completeUtf8Prefix(std::string_view bytes) {
    // Only the last three bytes can belong to an unfinished character.
    const std::size_t start = bytes.size() > 3 ? bytes.size() - 3 : 0;
    for (std::size_t i = start; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if ((b & 0xC0) == 0x80) continue;  // continuation byte
        // Ill-formed bytes are not held back, as more input cannot mend them.
        if (sequenceLength(bytes, i) == -1) return i;
    }
    return bytes.size();
}

}  // namespace morlane

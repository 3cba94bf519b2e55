#include "tokenizer/Utf8Repair.h"

namespace morlane {

namespace {

// The length of the well-formed sequence at `at`, or 0 when it is ill formed;
// `consumed` is then how many bytes make up the maximal ill-formed subpart.
std::size_t sequenceAt(std::string_view text, std::size_t at, std::size_t& consumed) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    consumed = 1;
    if (lead < 0x80) return 1;

    std::size_t need = 0;
    unsigned char lower = 0x80, upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) lower = 0xA0;  // overlong
        if (lead == 0xED) upper = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) lower = 0x90;  // overlong
        if (lead == 0xF4) upper = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (at + k >= text.size()) return 0;
        unsigned char c = byte(at + k);
        unsigned char lo = k == 1 ? lower : 0x80;
        unsigned char hi = k == 1 ? upper : 0xBF;
        if (c < lo || c > hi) return 0;
        consumed = k + 1;
    }
    return need + 1;
}

}  // namespace

std::size_t firstInvalidUtf8(std::string_view text) {
    std::size_t at = 0;
    std::size_t consumed = 0;
    while (at < text.size()) {
        // ASCII runs are the common case; skip them without the full decode.
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        std::size_t length = sequenceAt(text, at, consumed);
        if (length == 0) return at;
        at += length;
    }
    return text.size();
}

std::string repairUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t at = 0;
    std::size_t consumed = 0;
    while (at < text.size()) {
        std::size_t length = sequenceAt(text, at, consumed);
        if (length > 0) {
            out.append(text.substr(at, length));
            at += length;
        } else {
            out.append("\xEF\xBF\xBD");
            at += consumed;
        }
    }
    return out;
}

}  // namespace morlane

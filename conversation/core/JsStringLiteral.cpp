/*
 * Writes text as a quoted script literal in one pass over its bytes. The input is made valid UTF-8
 * first, so the byte tests that follow meet whole characters.
 */
#include "conversation/core/JsStringLiteral.h"

#include "platform/Utf8.h"

namespace morlane {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendUnicodeEscape(std::string& out, unsigned code) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
}

// U+2028 and U+2029 are E2 80 A8 and E2 80 A9: legal inside JSON strings but
// line ends to older script parsers, so they are always escaped.
bool isLineOrParagraphSeparator(std::string_view text, std::size_t i) {
    // The length test comes first so that the two bytes after i can be read.
    return i + 2 < text.size() && text[i] == '\xE2' && text[i + 1] == '\x80' &&
           (text[i + 2] == '\xA8' || text[i + 2] == '\xA9');
}

}  // namespace

std::string jsStringLiteral(std::string_view utf8) {
    const std::string text = toValidUtf8(utf8);
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 2);
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, so bytes from 0x80 up do not turn negative and pass for control characters
        // below.
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"':
                out += "\\\"";
                // Continues the for loop, skipping the tests after the switch.
                continue;
            case '\\':
                out += "\\\\";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            default:
                break;
        }
        if (c < 0x20 || c == 0x7F) {
            appendUnicodeEscape(out, c);
        } else if (isLineOrParagraphSeparator(text, i)) {
            appendUnicodeEscape(out, text[i + 2] == '\xA8' ? 0x2028 : 0x2029);
            // With the loop's own step this passes all three bytes of the separator.
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

}  // namespace morlane

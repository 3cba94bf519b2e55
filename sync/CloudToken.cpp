/*
 * Turns a fetch position into the bytes that are stored and back, refusing any text that does not
 * match the form exactly.
 */
#include "sync/CloudToken.h"

#include <cctype>
#include <charconv>

namespace morlane {

Bytes CloudToken::encode() const {
    return toBytes(epoch + " " + std::to_string(number));
}

std::optional<CloudToken> CloudToken::decode(const Bytes& data) {
    const std::string text = toString(data);
    const auto space = text.find(' ');
    if (space == std::string::npos || space == 0) return std::nullopt;
    // In "ab-1 12" the space is at 4, giving the epoch "ab-1" and the number 12.
    CloudToken token{text.substr(0, space), 0};
    for (char c : token.epoch)
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '-') return std::nullopt;
    const char* first = text.data() + space + 1;
    const char* last = text.data() + text.size();
    auto [end, error] = std::from_chars(first, last, token.number);
    // Parsing stops at the first character that is no digit, so "12x" leaves `end` short of
    // `last`.
    if (error != std::errc() || end != last || first == last || token.number < 0)
        return std::nullopt;
    return token;
}

}  // namespace morlane

#pragma once

#include <string>
#include <string_view>

namespace morlane {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// The text with every ill-formed sequence replaced by U+FFFD, so it can always
// be written where UTF-8 is required.
std::string toValidUtf8(std::string_view bytes);

// The character whose sequence starts at byte `at`: its code point and its
// length in bytes, a length of 0 where no well-formed sequence starts there
// (ill-formed, cut short, or `at` at or past the end).
struct Utf8Char {
    char32_t value = 0;
    std::size_t length = 0;
};
Utf8Char utf8CharAt(std::string_view bytes, std::size_t at);

// The length of the longest prefix that ends on a character boundary, given
// that more bytes may follow: a multi-byte character cut at the end is left
// for the next delivery.
std::size_t completeUtf8Prefix(std::string_view bytes);

}  // namespace morlane

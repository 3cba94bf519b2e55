#include "tokenizer/PieceBoundary.h"

#include "platform/Utf8.h"

namespace morlane {

namespace {

// The UTF-8 sequence that ends just before `at` (0 < at).
Utf8Char utf8CharBefore(std::string_view text, std::size_t at) {
    std::size_t start = at - 1;
    while (start > 0 && at - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    const Utf8Char found = utf8CharAt(text, start);
    return start + found.length == at ? found : Utf8Char{};
}

// Letters and digits the split patterns take in runs (a run of letters, or
// of digits, is a piece, or ends one): ASCII, and the scripts whose texts
// have no blanks between words, CJK ideographs and kana, and Hangul
// syllables.
bool isWordCharacter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c >= 0x3041 && c <= 0x3096) || (c >= 0x30A1 && c <= 0x30FA) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xAC00 && c <= 0xD7A3);
}

// What such a run cannot take in, and that no piece before it reaches over:
// a blank, a line feed, and the CJK punctuation marks (each starts a piece,
// alone or with the word after it).
bool endsWordRun(char32_t c) {
    switch (c) {
        case U' ':
        case U'\n':
        case U'\u3001':  // 、
        case U'\u3002':  // 。
        case U'\uFF01':  // ！
        case U'\uFF0C':  // ，
        case U'\uFF1A':  // ：
        case U'\uFF1B':  // ；
        case U'\uFF1F':  // ？
            return true;
        default:
            return false;
    }
}

}  // namespace

bool endsPieceAt(std::string_view text, std::size_t index) {
    if (index == 0 || index >= text.size()) return false;
    const Utf8Char before = utf8CharBefore(text, index);
    const Utf8Char after = utf8CharAt(text, index);
    return before.length > 0 && after.length > 0 && isWordCharacter(before.value) &&
           endsWordRun(after.value);
}

}  // namespace morlane

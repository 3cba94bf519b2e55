/*
 * Checks the UTF-8 helpers against well-formed text and the usual kinds of ill-formed bytes.
 * Validation and repair judge a whole string, completeUtf8Prefix tells how much of a growing one
 * can be used already, and utf8CharAt reads one character at a byte offset.
 */
#include <gtest/gtest.h>

#include "platform/Utf8.h"

namespace morlane {
namespace {

TEST(Utf8, ValidatesAndRepairs) {
    struct Case {
        std::string bytes;
        bool valid;
        std::string repaired;
    };
    // U+FFFD, the replacement character, in UTF-8. Repair puts one in for each ill-formed byte,
    // not for each sequence: the three bytes of the surrogate become three of them.
    const std::string r = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"", true, ""},
        {"plain", true, "plain"},
        {"\xE4\xBD\xA0\xE5\xA5\xBD", true, "\xE4\xBD\xA0\xE5\xA5\xBD"},  // 你好
        {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},                  // emoji
        {"a\xff"
         "b",
         false, "a" + r + "b"},
        {"\xC0\xAF", false, r + r},                  // overlong
        {"\xED\xA0\x80", false, r + r + r},          // surrogate
        {"\xF4\x90\x80\x80", false, r + r + r + r},  // past U+10FFFF
        {"\xE4\xBD", false, r + r},                  // cut short
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.bytes;
        EXPECT_EQ(toValidUtf8(c.bytes), c.repaired) << c.bytes;
    }
}

TEST(Utf8, CompletePrefixHoldsBackACutCharacter) {
    // The length is in bytes. "ab" with two of a character's three bytes gives 2; with the third
    // it gives 5.
    const std::pair<std::string, std::size_t> cases[] = {
        {"abc", 3},   {"ab\xE4", 2}, {"ab\xE4\xBD", 2}, {"ab\xE4\xBD\xA0", 5}, {"\xF0\x9F\x98", 0},
        {"a\xff", 2},  // ill-formed, not unfinished: nothing to wait for
        {"", 0},
    };
    for (const auto& [bytes, length] : cases) EXPECT_EQ(completeUtf8Prefix(bytes), length) << bytes;
}

TEST(Utf8, ReadsTheCharacterAtAnOffset) {
    struct Case {
        std::string bytes;
        std::size_t at;
        char32_t value;
        std::size_t length;  // 0: none read
    };
    // Offsets count bytes, so the second three-byte character starts at 3. An offset inside a
    // character or at the end reads nothing.
    const Case cases[] = {
        {"abc", 1, U'b', 1},
        {"a\xC3\xA9", 1, U'\u00E9', 2},                 // é
        {"\xE4\xBD\xA0\xE5\xA5\xBD", 3, U'\u597D', 3},  // the second of 你好
        {"\xF0\x9F\x98\x80", 0, U'\U0001F600', 4},
        {"\xE4\xBD\xA0", 1, 0, 0},  // inside a character
        {"\xE4\xBD", 0, 0, 0},      // cut short
        {"\xC0\xAF", 0, 0, 0},      // overlong
        {"\xED\xA0\x80", 0, 0, 0},  // surrogate
        {"abc", 3, 0, 0},           // the end
    };
    for (const auto& c : cases) {
        const Utf8Char read = utf8CharAt(c.bytes, c.at);
        EXPECT_EQ(read.length, c.length) << c.bytes << " at " << c.at;
        // With length 0 nothing was read, so the value is not compared.
        if (c.length > 0) EXPECT_EQ(read.value, c.value) << c.bytes << " at " << c.at;
    }
}

}  // namespace
}  // namespace morlane

#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace morlane {

// Whether `text` holds a letter or number of NewerLettersAndNumbers.h, which
// only a split pattern naming them cuts right where the system's Unicode
// tables are older. Looks closer only at the few lead bytes such characters
// can start with, so it passes over ASCII, most CJK, kana and Hangul at the
// speed of reading them. Ill-formed sequences count as none of them.
bool holdsNewerLetterOrNumber(std::string_view text);

// The regular expression that cuts text into pieces before merging, compiled
// once with PCRE2 in UTF mode with Unicode properties (\p{L}, \s and case
// folding follow Unicode), and JIT-compiled where the platform allows.
// Thread-safe: each matching thread gets its own match data.
class SplitPattern {
public:
    // Throws TokenizerError(badPattern) when the pattern does not compile.
    explicit SplitPattern(const std::string& pattern);
    // As above, and a text for which holdsNewerLetterOrNumber is false splits
    // with `plainPattern` instead, which must cut such a text the same way.
    SplitPattern(const std::string& pattern, const std::string& plainPattern);
    ~SplitPattern();
    SplitPattern(const SplitPattern&) = delete;
    SplitPattern& operator=(const SplitPattern&) = delete;

    // Calls `piece(std::string_view)` for each match, in order. `text` must
    // be valid UTF-8 (the encoding replaces invalid sequences first).
    template <typename Fn>
    void forEachPiece(std::string_view text, Fn&& piece) const {
        // Chosen once for the whole text: the pieces a match leaves behind
        // decide where the next one starts.
        const Code& code = plain_ && !holdsNewerLetterOrNumber(text) ? *plain_ : *code_;
        std::size_t offset = 0;
        std::size_t end = 0;
        while (offset < text.size() && nextMatch(code, text, offset, end)) {
            piece(text.substr(offset, end - offset));
            offset = end;
        }
    }

    bool usesJit() const;

private:
    struct Code;

    // Finds the first match of `code` at or after `start`; on success moves
    // `start` to its beginning and sets `end`.
    static bool nextMatch(const Code& code, std::string_view text, std::size_t& start,
                          std::size_t& end);

    std::unique_ptr<Code> code_;
    std::unique_ptr<Code> plain_;  // null: `code_` splits every text
};

}  // namespace morlane

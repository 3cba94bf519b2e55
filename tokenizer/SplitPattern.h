#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace morlane {

// The regular expression that cuts text into pieces before merging, compiled
// once with PCRE2 in UTF mode with Unicode properties (\p{L}, \s and case
// folding follow Unicode), and JIT-compiled where the platform allows.
// Thread-safe: each matching thread gets its own match data.
class SplitPattern {
public:
    // Throws TokenizerError(badPattern) when the pattern does not compile.
    explicit SplitPattern(const std::string& pattern);
    ~SplitPattern();
    SplitPattern(const SplitPattern&) = delete;
    SplitPattern& operator=(const SplitPattern&) = delete;

    // Calls `piece(std::string_view)` for each match, in order. `text` must
    // be valid UTF-8 (the encoding replaces invalid sequences first).
    template <typename Fn>
    void forEachPiece(std::string_view text, Fn&& piece) const {
        std::size_t offset = 0;
        std::size_t end = 0;
        while (offset < text.size() && nextMatch(text, offset, end)) {
            piece(text.substr(offset, end - offset));
            offset = end;
        }
    }

    bool usesJit() const { return jit_; }

private:
    // Finds the first match at or after `start`; on success moves `start` to
    // its beginning and sets `end`.
    bool nextMatch(std::string_view text, std::size_t& start, std::size_t& end) const;

    struct Code;
    std::unique_ptr<Code> code_;
    bool jit_ = false;
};

}  // namespace morlane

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
    // As above, splitting with `plainPattern` everywhere but around the newer
    // letters and numbers: it must cut a text without them the same way.
    SplitPattern(const std::string& pattern, const std::string& plainPattern);
    ~SplitPattern();
    SplitPattern(const SplitPattern&) = delete;
    SplitPattern& operator=(const SplitPattern&) = delete;

    // Calls `piece` with each piece of `text`, in order. `text` is expected to
    // be valid UTF-8 (the encoding replaces invalid sequences first).
    template <typename Fn>
    void forEachPiece(std::string_view text, Fn&& piece) const {
        forEachPieceAndPattern(text, [&piece](std::string_view cut, bool) { piece(cut); });
    }

    // As forEachPiece, telling with each piece whether the pattern, not the
    // plain one, cut it. The pieces are the pattern's over the whole text:
    // the plain pattern cuts only stretches between points no piece of
    // either reaches across (see endsPieceAt) that hold no newer letter or
    // number, so the long classes are walked only around those, and a
    // single one of them in a long text costs next to nothing.
    template <typename Fn>
    void forEachPieceAndPattern(std::string_view text, Fn&& piece) const {
        std::size_t offset = 0;
        while (offset < text.size()) {
            const Stretch stretch =
                plain_ ? longStretch(text, offset) : Stretch{offset, text.size()};
            if (plain_) splitUpTo(*plain_, false, text, stretch.begin, offset, piece);
            splitUpTo(*code_, true, text, stretch.end, offset, piece);
        }
    }

    bool usesJit() const;

private:
    struct Code;

    // Bytes [begin, end) of a text, from and to points no piece reaches
    // across (or its ends).
    struct Stretch {
        std::size_t begin;
        std::size_t end;
    };

    // The next stretch at or after `from` that the plain pattern may cut
    // wrong: from the last point before a newer letter or number to the
    // first after it, so that it takes in any other such character before
    // that. Begins and ends at the text's size where none is left.
    static Stretch longStretch(std::string_view text, std::size_t from);

    // Cuts with `code` from `offset` up to `end`, moving `offset` on; to the
    // end of the text where nothing more matches.
    template <typename Fn>
    static void splitUpTo(const Code& code, bool isPattern, std::string_view text, std::size_t end,
                          std::size_t& offset, Fn& piece) {
        std::size_t pieceEnd = 0;
        while (offset < end) {
            if (!nextMatch(code, text, offset, pieceEnd)) {
                offset = text.size();
                return;
            }
            piece(text.substr(offset, pieceEnd - offset), isPattern);
            offset = pieceEnd;
        }
    }

    // Finds the first match of `code` at or after `start`; on success moves
    // `start` to its beginning and sets `end`.
    static bool nextMatch(const Code& code, std::string_view text, std::size_t& start,
                          std::size_t& end);

    std::unique_ptr<Code> code_;
    std::unique_ptr<Code> plain_;  // null: `code_` splits every text
};

}  // namespace morlane

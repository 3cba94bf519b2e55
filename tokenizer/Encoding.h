#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tokenizer/PieceMemo.h"
#include "tokenizer/RankTable.h"
#include "tokenizer/SplitPattern.h"

namespace morlane {

struct SpecialToken {
    std::string text;
    Rank rank;
};

// One byte-pair encoding: its merge ranks, the pattern that splits text into
// pieces before merging, and its special tokens. Immutable once built, so a
// loaded encoding is shared across threads without locks.
class Encoding {
public:
    // Throws TokenizerError when the pattern does not compile or the table
    // lacks a single byte (some text could then not be encoded at all).
    Encoding(std::string name, RankTable ranks, const std::string& pattern,
             std::vector<SpecialToken> specials);
    // As above, splitting with `plainPattern` away from the newer letters and
    // numbers (see SplitPattern).
    Encoding(std::string name, RankTable ranks, const std::string& pattern,
             const std::string& plainPattern, std::vector<SpecialToken> specials);

    const std::string& name() const { return name_; }

    // The token ids of a text taken as plain text: the text of a special
    // token ("<|endoftext|>" typed by a user) is encoded like any other text.
    // Ill-formed UTF-8 is read as U+FFFD, as a UTF-8 decoder would show it.
    std::vector<Rank> encode(std::string_view text) const;

    // As encode, but the texts of this encoding's special tokens give their
    // reserved ids.
    std::vector<Rank> encodeWithSpecialTokens(std::string_view text) const;

    std::size_t count(std::string_view text) const { return encode(text).size(); }

    // The bytes of a sequence of ids; throws std::out_of_range on an id that
    // is neither a rank nor a special token.
    std::string decode(std::span<const Rank> ids) const;

    const std::vector<SpecialToken>& specialTokens() const { return specials_; }
    // Ordinary ranks plus special tokens.
    std::size_t vocabularySize() const { return ranks_.size() + specials_.size(); }
    bool usesJit() const { return pattern_->usesJit(); }

private:
    Encoding(std::string name, RankTable ranks, std::unique_ptr<SplitPattern> pattern,
             std::vector<SpecialToken> specials);

    void appendOrdinary(std::string_view validText, std::vector<Rank>& out, PieceMemo& memo) const;

    std::string name_;
    RankTable ranks_;
    std::unique_ptr<SplitPattern> pattern_;
    std::vector<SpecialToken> specials_;
};

}  // namespace morlane

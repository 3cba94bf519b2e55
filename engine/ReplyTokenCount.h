#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/TokenCounter.h"

namespace morlane {

// The token count of a reply that grows at its end, chunk by chunk.
// Recounting the whole reply at every chunk makes a long reply quadratic, so
// the text is split at a point no later text can move: a letter or digit
// (ASCII, CJK or Hangul) followed by a blank, a line feed or a CJK
// punctuation mark always ends a piece of the published encodings' split
// patterns, and pieces are encoded on their own, so the count before such a
// point never changes. Each update counts only the text
// after the last such point; the total is exact at every step.
class ReplyTokenCount {
public:
    explicit ReplyTokenCount(const TokenCounter& counter) : counter_(counter) {}

    // The count of `text`, the whole reply so far. Text that does not extend
    // the previous one is counted afresh.
    std::int64_t update(std::string_view text);

private:
    static bool endsPieceAt(std::string_view text, std::size_t index);
    bool extendsCommitted(std::string_view text) const;

    const TokenCounter& counter_;
    std::size_t committedLength_ = 0;  // 0 or an index where endsPieceAt holds
    std::int64_t committedCount_ = 0;
};

}  // namespace morlane

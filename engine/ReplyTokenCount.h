#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/TokenCounter.h"
#include "foundation/GrowingTextCount.h"

namespace morlane {

// The token count of a reply that grows at its end, chunk by chunk,
// counting only the text after the last point no later text can move: a
// letter or digit (ASCII, CJK, kana or Hangul) followed by a blank, a line
// feed or a CJK punctuation mark always ends a piece of the published
// encodings' split patterns, and pieces are encoded on their own, so the
// count before such a point never changes. The total is exact at every step.
class ReplyTokenCount {
public:
    explicit ReplyTokenCount(const TokenCounter& counter);

    // The count of `text`, the whole reply so far. Text that does not extend
    // the previous one is counted afresh.
    std::int64_t update(std::string_view text);

private:
    static bool endsPieceAt(std::string_view text, std::size_t index);

    const TokenCounter& counter_;
    GrowingTextCount count_;
};

}  // namespace morlane

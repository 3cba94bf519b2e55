/*
 * Counts a growing reply's tokens through GrowingTextCount, giving 0 until the counter is ready.
 */
#include "engine/ReplyTokenCount.h"

#include "tokenizer/PieceBoundary.h"

namespace morlane {

// The counter is held by reference and must outlive this object.
ReplyTokenCount::ReplyTokenCount(const TokenCounter& counter)
    : counter_(counter),
      count_(&endsPieceAt, [&counter](std::string_view text) { return counter.count(text); }) {}

std::int64_t ReplyTokenCount::update(std::string_view text) {
    if (!counter_.isReady()) return 0;
    return count_.update(text);
}

}  // namespace morlane

#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/TokenCounter.h"
#include "foundation/GrowingTextCount.h"

namespace morlane {

// The token count of a reply that grows at its end, chunk by chunk,
// counting only the text after the last point no later text can move: no
// piece of the published encodings' split patterns reaches across such a
// point (see endsPieceAt), and pieces are encoded on their own, so the count
// before it never changes. The total is exact at every step.
class ReplyTokenCount {
public:
    explicit ReplyTokenCount(const TokenCounter& counter);

    // The count of `text`, the whole reply so far. Text that does not extend
    // the previous one is counted afresh.
    std::int64_t update(std::string_view text);

private:
    const TokenCounter& counter_;
    GrowingTextCount count_;
};

}  // namespace morlane

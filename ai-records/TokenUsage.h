#pragma once

#include <cstdint>

#include "ai-records/JsonCodec.h"

namespace morlane {

// The token counts of one request, as chat, completion and edit replies
// report them.
struct TokenUsage {
    std::int64_t promptTokens = 0;
    std::int64_t completionTokens = 0;
    std::int64_t totalTokens = 0;
    bool operator==(const TokenUsage&) const = default;
};

template <>
struct Coding<TokenUsage> {
    static constexpr auto fields =
        std::make_tuple(field("prompt_tokens", &TokenUsage::promptTokens),
                        field("completion_tokens", &TokenUsage::completionTokens),
                        field("total_tokens", &TokenUsage::totalTokens));
};

}  // namespace morlane

/*
 * Answers each call from whatever encoder the calculator holds at that moment, so a count needs no
 * earlier readiness check.
 */
#include "engine/TokenCounter.h"

#include "tokenizer/TokenCalculator.h"

namespace morlane {

bool CalculatorTokenCounter::isReady() const {
    return calculator_.encoder() != nullptr;
}

std::int64_t CalculatorTokenCounter::count(std::string_view text) const {
    auto encoder = calculator_.encoder();
    return encoder ? static_cast<std::int64_t>(encoder->count(text)) : 0;
}

}  // namespace morlane

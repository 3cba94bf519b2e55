#pragma once

#include <cstdint>
#include <string_view>

namespace morlane {

class TokenCalculator;

// The token counts of the chat. While no encoding is loaded (and for good if
// it cannot be), `isReady` is false and every count is 0.
class TokenCounter {
public:
    virtual ~TokenCounter() = default;
    virtual bool isReady() const = 0;
    virtual std::int64_t count(std::string_view text) const = 0;
};

// Counts with the calculator's encoding as it is at each call.
class CalculatorTokenCounter final : public TokenCounter {
public:
    explicit CalculatorTokenCounter(const TokenCalculator& calculator) : calculator_(calculator) {}
    bool isReady() const override;
    std::int64_t count(std::string_view text) const override;

private:
    const TokenCalculator& calculator_;
};

}  // namespace morlane

#pragma once

#include <cstdint>

namespace morlane {

// The screen corner that opens the panel, as stored in "hotCorner".
enum class CornerOption : std::int64_t {
    none = 0,
    topLeft = 1,
    topRight = 2,
    bottomLeft = 3,
    bottomRight = 4
};

// A stored raw value; anything outside 0…4 is none.
constexpr CornerOption cornerOptionFromRaw(std::int64_t raw) {
    return raw >= 0 && raw <= 4 ? static_cast<CornerOption>(raw) : CornerOption::none;
}

}  // namespace morlane

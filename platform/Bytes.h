#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morlane {

// Raw bytes: file contents, request and response bodies.
using Bytes = std::vector<std::uint8_t>;

inline Bytes toBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

inline std::string toString(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Through byte pointers, so the copy is one block move and not a
// conversion of each char.
inline void append(Bytes& out, std::string_view text) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(text.data());
    out.insert(out.end(), first, first + text.size());
}

inline void append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

}  // namespace morlane

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morlane {

// Raw bytes: file contents, request and response bodies.
using Bytes = std::vector<std::uint8_t>;

inline Bytes toBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline std::string toString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

inline void append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

inline void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

}  // namespace morlane

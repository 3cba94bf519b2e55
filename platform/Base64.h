#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/Bytes.h"

namespace morlane {

// Standard RFC 4648 alphabet with "=" padding and no line breaks.
std::string base64Encode(std::span<const std::uint8_t> bytes);
std::string base64Encode(std::string_view bytes);

// Absent when the text is not valid padded base64.
std::optional<Bytes> base64Decode(std::string_view text);

}  // namespace morlane

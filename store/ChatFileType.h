#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "ai-records/JsonCodec.h"

namespace morlane {

// The kind of an attached file, stored as its text.
enum class ChatFileType { image, file };

template <>
struct RawValues<ChatFileType> {
    static constexpr std::array<std::pair<ChatFileType, std::string_view>, 2> values{{
        {ChatFileType::image, "image"},
        {ChatFileType::file, "file"},
    }};
};

}  // namespace morlane

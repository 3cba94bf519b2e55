#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "ai-records/JsonCodec.h"

namespace morlane {

// The action a file chip offers, stored as its text.
enum class ChatFileMode {
    none,      // no button
    download,  // files an assistants-API run produced
    remove,    // files the user is attaching
};

template <>
struct RawValues<ChatFileMode> {
    static constexpr std::array<std::pair<ChatFileMode, std::string_view>, 3> values{{
        {ChatFileMode::none, "none"},
        {ChatFileMode::download, "download"},
        {ChatFileMode::remove, "remove"},
    }};
};

}  // namespace morlane

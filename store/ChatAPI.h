#pragma once

#include <cstdint>

#include "store/ColumnCodec.h"

namespace morlane {

// Which API of the AI service an assistant talks to.
enum class ChatAPI : std::int64_t {
    chat = 1,       // plain chat completions
    assistant = 2,  // threads and runs
};

// Stored as its integer; other integers fail to decode.
template <>
struct ColumnCodec<ChatAPI> {
    static DatabaseValue encode(ChatAPI api) { return static_cast<std::int64_t>(api); }
    static ChatAPI decode(DatabaseValue* value, std::string_view column) {
        const auto raw = ColumnCodec<std::int64_t>::decode(value, column);
        if (raw == 1) return ChatAPI::chat;
        if (raw == 2) return ChatAPI::assistant;
        throwColumnError(column, "not an API kind");
    }
};

}  // namespace morlane

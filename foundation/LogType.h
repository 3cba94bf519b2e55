#pragma once

#include <optional>
#include <string_view>

namespace morlane {

// The tag of a developer's console message.
enum class LogType {
    default_,  // "default" is taken by the language
    error,
    success,
    warn,
};

// The tag's text: empty for default_, a row of signs for the others.
constexpr std::string_view rawValue(LogType type) {
    switch (type) {
        case LogType::default_:
            return "";
        case LogType::error:
            return "❌❌❌";
        case LogType::success:
            return "🎉🎉🎉";
        case LogType::warn:
            return "⚠️⚠️⚠️";
    }
    return "";
}

// The tag whose text is exactly `raw`; none for any other text.
constexpr std::optional<LogType> logType(std::string_view raw) {
    for (const auto type : {LogType::default_, LogType::error, LogType::success, LogType::warn}) {
        if (rawValue(type) == raw) return type;
    }
    return std::nullopt;
}

}  // namespace morlane

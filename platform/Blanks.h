#pragma once

#include <string>
#include <string_view>

namespace morlane {

// Space, tab, line ends, vertical tab and form feed: what users paste around
// a host, a key or a name without meaning it.
constexpr std::string_view kBlanks = " \t\r\n\f\v";

inline std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

inline std::string trimmedString(std::string_view text) {
    return std::string(trimmed(text));
}

}  // namespace morlane

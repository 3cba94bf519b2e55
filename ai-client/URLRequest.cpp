/*
 * Keeps request headers as an ordered list and finds them by scanning from the front without
 * regard to letter case. Setting, reading and checking are independent passes: setValue stores
 * whatever text it is given, and checkHeaderValues has to be called before sending to reject
 * unsendable values.
 */
#include "ai-client/URLRequest.h"

#include <algorithm>
#include <cctype>

namespace morlane {

namespace {

bool sameFieldName(std::string_view a, std::string_view b) {
    // The unsigned char parameters matter: std::tolower is undefined for negative values, which
    // plain char can yield for bytes above 0x7F.
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

void URLRequest::setValue(std::string value, std::string_view field) {
    for (auto& [name, existing] : headers) {
        if (sameFieldName(name, field)) {
            existing = std::move(value);
            return;
        }
    }
    headers.emplace_back(std::string(field), std::move(value));
}

std::optional<std::string> URLRequest::value(std::string_view field) const {
    for (const auto& [name, existing] : headers)
        if (sameFieldName(name, field)) return existing;
    return std::nullopt;
}

void URLRequest::checkHeaderValues() const {
    // The length 3 keeps the NUL in the search set; taken as a C string, the literal would stop
    // after "\n".
    for (const auto& [name, value] : headers)
        if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            throw InvalidHeaderValueError(name);
}

}  // namespace morlane

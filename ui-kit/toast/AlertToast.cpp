/*
 * Supplies the equality tests for a toast's colours, symbol and style overrides. Both the symbol
 * and the style compare colours through sameColor.
 */
#include "ui-kit/toast/AlertToast.h"

namespace morlane {

namespace {

template <typename T, typename Equal>
bool sameOptional(const std::optional<T>& a, const std::optional<T>& b, Equal equal) {
    // Two absent values are equal and one absent value differs from any present one, so equal runs
    // only when both exist.
    if (a.has_value() != b.has_value()) return false;
    return !a || equal(*a, *b);
}

}  // namespace

bool sameColor(const DynamicColor& a, const DynamicColor& b) {
    // If either colour is named, the names decide, so a named colour never equals a fixed one even
    // where both resolve alike.
    if (a.named() || b.named()) return a.named() == b.named();
    return a.resolve() == b.resolve();
}

bool AlertToast::AlertType::operator==(const AlertType& other) const {
    if (kind != other.kind) return false;
    // Loading and regular carry no name or tint, so whatever those fields hold is ignored.
    if (!hasPayload()) return true;
    return name == other.name && sameColor(color, other.color);
}

bool AlertToast::AlertStyle::operator==(const AlertStyle& other) const {
    const auto fonts = [](const QFont& a, const QFont& b) { return a == b; };
    return sameOptional(backgroundColor, other.backgroundColor, sameColor) &&
           sameOptional(titleColor, other.titleColor, sameColor) &&
           sameOptional(subTitleColor, other.subTitleColor, sameColor) &&
           sameOptional(titleFont, other.titleFont, fonts) &&
           sameOptional(subTitleFont, other.subTitleFont, fonts);
}

}  // namespace morlane

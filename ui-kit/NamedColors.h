#pragma once

#include <span>
#include <string_view>

#include "ui-kit/ColorAsset.h"

namespace morlane {

// One row of the colour table: a name and its light and dark values.
struct NamedColorValues {
    std::string_view name;
    QRgb light;
    QRgb dark;
};

// The application's shared named colours, each made on first use and kept.
struct NamedColors {
    static const ColorAsset& blue400();
    static const ColorAsset& grayBrown();
    static const ColorAsset& orange600();
    static const ColorAsset& systemBlack10();
    static const ColorAsset& systemBlack20();
    static const ColorAsset& systemBlack80();
    static const ColorAsset& systemBlack();
    static const ColorAsset& systemWhite30();
    static const ColorAsset& systemWhite();
    static const ColorAsset& whiteGray500();
    // The standard tints of symbols (toast kinds, the spinner).
    static const ColorAsset& green();
    static const ColorAsset& orange();
    static const ColorAsset& red();
    static const ColorAsset& blue();

    // Every named colour the application ships, with both values.
    static std::span<const NamedColorValues> table();
};

}  // namespace morlane

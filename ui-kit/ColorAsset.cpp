/*
 * Finds a colour's row by name on the first read and keeps both scheme values for later ones.
 */
#include "ui-kit/ColorAsset.h"

#include <algorithm>

#include "ui-kit/AssetFailure.h"
#include "ui-kit/NamedColors.h"

namespace morlane {

QColor ColorAsset::color(ColorScheme scheme) const {
    // Concurrent first readers wait here until load() has set both values, so the read below needs
    // no lock.
    std::call_once(once_, [this] { load(); });
    return scheme == ColorScheme::dark ? dark_ : light_;
}

void ColorAsset::load() const {
    const auto table = NamedColors::table();
    const auto found =
        std::ranges::find_if(table, [this](const auto& row) { return row.name == name_; });
    if (found == table.end()) assetMissing("Unable to load color asset named " + name_ + ".");
    light_ = QColor::fromRgba(found->light);
    dark_ = QColor::fromRgba(found->dark);
}

}  // namespace morlane

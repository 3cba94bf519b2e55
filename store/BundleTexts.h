#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morlane {

// The application bundle's localized texts (table "Localizable") and
// resource files, as the store's default records need them.
class BundleTexts {
public:
    virtual ~BundleTexts() = default;

    // The text of the key for the current locale, or the English default.
    virtual std::string localizedText(std::string_view key,
                                      std::string_view englishDefault) const = 0;

    // The file URL of a bundled resource, absent when the bundle lacks it.
    virtual std::optional<std::string> resourceUrl(std::string_view name,
                                                   std::string_view type) const = 0;
};

}  // namespace morlane

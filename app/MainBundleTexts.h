#pragma once

#include <filesystem>

#include "store/BundleTexts.h"

namespace morlane {

// The program's texts and resource files as the store needs them: the
// texts of the program's text bundle (the user's language), the files of
// the "resources" folder beside the executable.
class MainBundleTexts final : public BundleTexts {
public:
    // The folder the resource files are looked up in.
    explicit MainBundleTexts(std::filesystem::path resourceFolder);
    // The "resources" folder beside the running executable.
    static std::filesystem::path executableResourceFolder();

    std::string localizedText(std::string_view key, std::string_view englishDefault) const override;
    std::optional<std::string> resourceUrl(std::string_view name,
                                           std::string_view type) const override;

private:
    std::filesystem::path resourceFolder_;
};

}  // namespace morlane

/*
 * Answers text lookups from the main text bundle and file lookups from a folder fixed at
 * construction. The two are independent: changing the folder doesn't affect the texts.
 */
#include "app/MainBundleTexts.h"

#include <system_error>

#include "foundation/LocalizedText.h"
#include "foundation/TextBundle.h"
#include "platform/FileUrl.h"

namespace morlane {

MainBundleTexts::MainBundleTexts(std::filesystem::path resourceFolder)
    : resourceFolder_(std::move(resourceFolder)) {}

std::filesystem::path MainBundleTexts::executableResourceFolder() {
    std::error_code error;
    // On Linux this link names the running binary, so /opt/m/bin/app gives /opt/m/bin/resources.
    // If it can't be read, the relative path depends on the working directory.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path("resources") : executable.parent_path() / "resources";
}

std::string MainBundleTexts::localizedText(std::string_view key,
                                           std::string_view englishDefault) const {
    return TextBundle::main().localizedString(key, englishDefault, LocalizedText::table);
}

std::optional<std::string> MainBundleTexts::resourceUrl(std::string_view name,
                                                        std::string_view type) const {
    // The type is the extension without its dot: "icon" and "png" look for icon.png.
    const auto file = resourceFolder_ / (std::string(name) + "." + std::string(type));
    std::error_code error;
    // With an error code a missing or unreadable file gives no URL instead of an exception.
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    return fileUrlFromPath(std::filesystem::absolute(file, error));
}

}  // namespace morlane

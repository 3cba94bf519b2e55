#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace morlane {

// A page's suggested download name made into a plain file name: only its
// last path component, without control characters, "download" when nothing
// usable is left.
std::string plainDownloadName(std::string_view suggested);

// "name.ext", then "name (1).ext", "name (2).ext", …: the n-th candidate.
std::string numberedFileName(const std::string& name, int number);

// Creates `folder` when it is missing and an empty file in it under the
// first free candidate of `plainDownloadName(suggested)`, created exclusively
// so that no existing file, nor a download started at the same moment, is
// ever overwritten. None when the folder cannot be made or written.
std::optional<std::filesystem::path> reserveDownloadFile(const std::filesystem::path& folder,
                                                         std::string_view suggested);

}  // namespace morlane

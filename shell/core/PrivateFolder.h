#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace morlane {

// Makes sure `folder` is a folder this user alone can reach: made (mode 0700,
// parents as needed) when it is missing; an existing one must be a real
// folder, not a link, owned by this user, with no access for the group or
// others. What lives there (a lock, a socket) is trusted because of it.
// Returns why the folder cannot be used; none when it can. A folder that is
// not private is refused, never changed: someone else may have made it.
std::optional<std::string> claimPrivateFolder(const std::filesystem::path& folder);

}  // namespace morlane

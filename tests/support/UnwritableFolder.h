#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "tests/support/TempDir.h"

namespace morlane::test {

// An existing folder in which no file can be made: below `temp` one without
// write permission, or, for root (whom permissions do not stop), the root of
// sysfs. None when this machine offers neither; callers skip then.
inline std::optional<std::filesystem::path> unwritableFolder(const TempDir& temp) {
    std::filesystem::path folder = "/sys";
    if (::geteuid() != 0) {
        folder = temp / "read-only";
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms(0555));
    }
    const auto probe = folder / ".morlane-probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return folder;
    ::close(fd);
    ::unlink(probe.c_str());
    return std::nullopt;
}

}  // namespace morlane::test

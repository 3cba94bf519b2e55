/*
 * Makes the folder if needed, then tests what is really there: its type, its owner and its mode,
 * in that order. The first failure is returned as text.
 */
#include "shell/core/PrivateFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace morlane {

namespace {

std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

}  // namespace

std::optional<std::string> claimPrivateFolder(const std::filesystem::path& folder) {
    if (folder.empty()) return "no folder of this user's own was found";
    const std::string name = folder.string();
    std::error_code error;
    if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), error);
    // EEXIST only says that the name is taken, perhaps by a file or a link, so the tests below run
    // in either case.
    if (::mkdir(name.c_str(), 0700) != 0 && errno != EEXIST)
        return name + " cannot be made: " + std::strerror(errno);
    struct stat info {};
    // lstat describes a link itself, not its target, so a link to a folder fails the next test.
    if (::lstat(name.c_str(), &info) != 0) return name + ": " + std::strerror(errno);
    if (!S_ISDIR(info.st_mode)) return name + " is not a folder";
    if (info.st_uid != ::geteuid())
        return name + " belongs to another user (" + std::to_string(info.st_uid) + ")";
    // Mode 0750 leaves 050 here and is refused; 0700 leaves 0.
    if ((info.st_mode & 077) != 0)
        return name + " can be reached by other users (mode " + octal(info.st_mode) + ")";
    return std::nullopt;
}

}  // namespace morlane

#include "platform/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace morlane {

namespace {

namespace fs = std::filesystem;

// Takes away what others may do and leaves the owner's own choice: a file
// the user made read-only stays so (and is refused with that reason).
void tighten(const fs::path& file) {
    constexpr auto others = fs::perms::group_all | fs::perms::others_all;
    std::error_code error;
    const auto status = fs::status(file, error);
    if (error || !fs::exists(status)) return;
    if ((status.permissions() & others) != fs::perms::none)
        fs::permissions(file, others, fs::perm_options::remove);
}

std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

}  // namespace

void makePrivateFolder(const fs::path& folder) {
    if (fs::create_directories(folder)) {
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
        return;
    }
    tighten(folder);
}

void makePrivateFile(const fs::path& file) {
    // Created here rather than by its writer, which would follow the umask
    // and leave the file readable by others until a chmod.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
    } else if (errno != EEXIST) {
        throw fs::filesystem_error("cannot create the file", file,
                                   std::error_code(errno, std::generic_category()));
    }
    tighten(file);
}

void makePrivateDatabaseFile(const fs::path& file) {
    makePrivateFile(file);
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        tighten(fs::path(file.string() + suffix));
}

std::optional<std::string> claimPrivateFolder(const fs::path& folder) {
    if (folder.empty()) return "no folder of this user's own was found";
    const std::string name = folder.string();
    std::error_code error;
    if (folder.has_parent_path()) fs::create_directories(folder.parent_path(), error);
    if (::mkdir(name.c_str(), 0700) != 0 && errno != EEXIST)
        return name + " cannot be made: " + std::strerror(errno);
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0) return name + ": " + std::strerror(errno);
    if (!S_ISDIR(info.st_mode)) return name + " is not a folder";
    if (info.st_uid != ::geteuid())
        return name + " belongs to another user (" + std::to_string(info.st_uid) + ")";
    if ((info.st_mode & 077) != 0)
        return name + " can be reached by other users (mode " + octal(info.st_mode) + ")";
    return std::nullopt;
}

}  // namespace morlane

#include "shell/core/ScreenshotFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace morlane {

std::filesystem::path ScreenshotFiles::folder() {
    std::filesystem::path data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        data = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        data = std::filesystem::path(home) / ".local" / "share";
    else
        data = "/tmp";
    return data / "morlane" / "Screenshot";
}

std::string ScreenshotFiles::fileName(const std::string& baseName, int screenNumber) {
    std::string name = baseName;
    if (screenNumber >= 2) name += " (" + std::to_string(screenNumber) + ")";
    return name + ".png";
}

std::optional<std::filesystem::path> ScreenshotFiles::createFile(
    const std::filesystem::path& folder, const std::string& baseName, int screenNumber,
    std::error_code& error) {
    std::filesystem::create_directories(folder, error);
    if (error) return std::nullopt;
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const std::string base =
            attempt == 1 ? baseName : baseName + " " + std::to_string(attempt);
        const auto path = folder / fileName(base, screenNumber);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) {
            error = std::error_code(errno, std::generic_category());
            return std::nullopt;
        }
    }
    error = std::make_error_code(std::errc::file_exists);
    return std::nullopt;
}

}  // namespace morlane

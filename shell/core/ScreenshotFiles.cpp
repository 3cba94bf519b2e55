/*
 * Chooses the screenshot folder, reserves file names in it and clears out old shots. createFile
 * leaves an empty file behind to hold the name, for the caller to fill. removeUnreferenced
 * compares resolved paths and deletes only what passes each of its tests.
 */
#include "shell/core/ScreenshotFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace morlane {

std::filesystem::path ScreenshotFiles::folder() {
    std::filesystem::path data;
    // A relative XDG_DATA_HOME is passed over as if unset.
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
        // The attempt number goes before the screen number: the second try for "Shot" on screen 2
        // is "Shot 2 (2).png".
        const std::string base = attempt == 1 ? baseName : baseName + " " + std::to_string(attempt);
        const auto path = folder / fileName(base, screenNumber);
        // O_EXCL makes the test for the name and the creation one step, so two processes can't
        // both get the same file.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Only a taken name is worth another try; a full disk or a missing permission would fail
        // the same way each time.
        if (errno != EEXIST) {
            error = std::error_code(errno, std::generic_category());
            return std::nullopt;
        }
    }
    error = std::make_error_code(std::errc::file_exists);
    return std::nullopt;
}

namespace {

// A path as the file system resolves it, so two spellings of one file match.
std::filesystem::path resolved(const std::filesystem::path& path) {
    std::error_code error;
    auto canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path.lexically_normal() : canonical;
}

}  // namespace

std::vector<std::filesystem::path> ScreenshotFiles::removeUnreferenced(
    const std::filesystem::path& folder, const std::vector<std::filesystem::path>& referenced,
    std::filesystem::file_time_type writtenBefore) {
    std::vector<std::filesystem::path> kept;
    kept.reserve(referenced.size());
    for (const auto& path : referenced) kept.push_back(resolved(path));
    // The binary search below needs this order.
    std::ranges::sort(kept);

    std::vector<std::filesystem::path> removed;
    std::error_code error;
    // A folder that can't be opened sets the error and ends the loop at once, giving an empty
    // list.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const auto& entry = *it;
        std::error_code ignored;
        // is_regular_file follows links, so a link to a file has to be ruled out separately.
        if (!entry.is_regular_file(ignored) || entry.is_symlink(ignored)) continue;
        if (entry.path().extension() != ".png") continue;
        const auto written = entry.last_write_time(ignored);
        // A file whose time can't be read is kept.
        if (ignored || written >= writtenBefore) continue;
        if (std::ranges::binary_search(kept, resolved(entry.path()))) continue;
        if (std::filesystem::remove(entry.path(), ignored)) removed.push_back(entry.path());
    }
    return removed;
}

}  // namespace morlane

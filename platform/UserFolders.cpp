/*
 * Finds the user's folders from the environment, with fixed places under the home folder as the
 * last resort. The documents and downloads folders also consult user-dirs.dirs, which is itself
 * looked up in the config folder. Nothing is cached or created: each call reads the environment
 * again.
 */
#include "platform/UserFolders.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace morlane {

namespace {

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset, so the fallbacks apply.
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

// Looks the folder up in user-dirs.dirs: lines like
// XDG_DOCUMENTS_DIR="$HOME/Documents".
std::optional<std::filesystem::path> userDirsEntry(const std::string& name) {
    std::ifstream in(configFolder() / "user-dirs.dirs");
    std::string line;
    const std::string prefix = name + "=\"";
    while (std::getline(in, line)) {
        // Comments, other names and unquoted values are passed over; the first usable line wins.
        if (!line.starts_with(prefix) || line.back() != '"') continue;
        std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        // The slash after $HOME is dropped too, because joining an absolute path would replace the
        // home folder: "$HOME/Documents" gives "Documents", and a bare "$HOME" gives "".
        if (value.starts_with("$HOME"))
            return homeFolder() / value.substr(value.size() > 5 ? 6 : 5);
        if (value.starts_with("/")) return std::filesystem::path(value);
    }
    return std::nullopt;
}

std::filesystem::path userFolder(const char* variable, const char* fallback) {
    if (auto dir = environment(variable)) return *dir;
    if (auto dir = userDirsEntry(variable)) return *dir;
    return homeFolder() / fallback;
}

}  // namespace

std::filesystem::path homeFolder() {
    // Without HOME the temporary folder stands in, so callers always have a base to join to.
    if (auto home = environment("HOME")) return *home;
    return std::filesystem::temp_directory_path();
}

std::filesystem::path documentsFolder() {
    return userFolder("XDG_DOCUMENTS_DIR", "Documents");
}

std::filesystem::path downloadsFolder() {
    return userFolder("XDG_DOWNLOAD_DIR", "Downloads");
}

std::filesystem::path configFolder() {
    if (auto dir = environment("XDG_CONFIG_HOME")) return *dir;
    return homeFolder() / ".config";
}

std::filesystem::path dataFolder() {
    if (auto dir = environment("XDG_DATA_HOME")) return *dir;
    return homeFolder() / ".local" / "share";
}

std::filesystem::path stateFolder() {
    if (auto dir = environment("XDG_STATE_HOME")) return *dir;
    return homeFolder() / ".local" / "state";
}

std::filesystem::path cachesFolder() {
    if (auto dir = environment("XDG_CACHE_HOME")) return *dir;
    return homeFolder() / ".cache";
}

}  // namespace morlane

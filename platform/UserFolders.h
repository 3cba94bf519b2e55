#pragma once

#include <filesystem>

namespace morlane {

// The user's folders as the XDG base and user directories define them.
// XDG_* variables and HOME are honoured, so tests can point them at a
// temporary folder.
std::filesystem::path homeFolder();
std::filesystem::path documentsFolder();
std::filesystem::path downloadsFolder();
std::filesystem::path cachesFolder();
// XDG_CONFIG_HOME, else ~/.config.
std::filesystem::path configFolder();
// XDG_DATA_HOME, else ~/.local/share: where the program keeps its own data.
std::filesystem::path dataFolder();
// XDG_STATE_HOME, else ~/.local/state: what the program keeps between runs
// that is neither data nor cache (crash reports).
std::filesystem::path stateFolder();

}  // namespace morlane

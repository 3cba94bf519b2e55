#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace morlane {

// Launch at login as the desktop does it: an autostart entry,
// "<config>/autostart/morlane.desktop", that runs this program. Only that
// file is ever written or removed.
class LaunchAtLogin {
public:
    // `autostartFolder` is normally `defaultFolder()`; `executable` the
    // running program's absolute path.
    LaunchAtLogin(std::filesystem::path autostartFolder, std::string executable);

    // $XDG_CONFIG_HOME/autostart, else ~/.config/autostart.
    static std::filesystem::path defaultFolder();
    static constexpr std::string_view fileName = "morlane.desktop";

    std::filesystem::path entryPath() const { return folder_ / fileName; }

    // The entry exists and is not marked Hidden=true (the desktop's way of
    // turning an entry off).
    bool isEnabled() const;

    // Writes or removes the entry; the reason when that failed (the state
    // on disk is then what it was).
    std::optional<std::string> setEnabled(bool enabled);

    // The entry's text.
    std::string entryText() const;

private:
    std::filesystem::path folder_;
    std::string executable_;
};

// One argument of an entry's Exec key, as its string value is written in the
// file: quoted when it holds a reserved character, with the quoting
// backslashes and "%" escaped as the format asks. Throws
// std::invalid_argument for text no entry can hold (line ends, control
// characters).
std::string desktopEntryExecArgument(std::string_view argument);

}  // namespace morlane

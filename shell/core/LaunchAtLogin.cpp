/*
 * Turns launch at login on and off by creating or removing one autostart entry, and reads its
 * state back from that file. No state is cached, so isEnabled() also sees changes made by other
 * programs. setEnabled() gets its text from entryText(), which has the path quoted by
 * desktopEntryExecArgument() and passes on its exception for control characters.
 */
#include "shell/core/LaunchAtLogin.h"

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "platform/Blanks.h"
#include "platform/UserFolders.h"

namespace morlane {

namespace {

// Characters that make an argument need quotes.
constexpr std::string_view reservedInArgument = " \t\n\"'\\><~|&;$*?#()`";
// Inside quotes these four keep a backslash before them.
constexpr std::string_view escapedInQuotes = "\"`$\\";

}  // namespace

std::string desktopEntryExecArgument(std::string_view argument) {
    // Unsigned matters: where char is signed, the bytes of a non-ASCII UTF-8 path would be
    // negative, fall below 0x20 and be refused.
    for (const unsigned char c : argument)
        if (c < 0x20 || c == 0x7f)
            throw std::invalid_argument("a path with a control character cannot be launched");
    std::string quoted;
    const bool quote =
        argument.empty() || argument.find_first_of(reservedInArgument) != std::string::npos;
    // An empty argument becomes "", since without quotes it would vanish from the command line.
    if (quote) quoted.push_back('"');
    for (const char c : argument) {
        if (quote && escapedInQuotes.find(c) != std::string_view::npos) quoted.push_back('\\');
        quoted.push_back(c);
    }
    if (quote) quoted.push_back('"');
    // The Exec value is a string, whose own escape rule doubles every
    // backslash; "%" starts a field code unless doubled.
    std::string written;
    // A single backslash in the path ends up as four: the quoting makes two of it and this pass
    // doubles both. A percent sign alone needs no quotes, so /opt/50% becomes /opt/50%%.
    for (const char c : quoted) {
        if (c == '\\')
            written += "\\\\";
        else if (c == '%')
            written += "%%";
        else
            written.push_back(c);
    }
    return written;
}

LaunchAtLogin::LaunchAtLogin(std::filesystem::path autostartFolder, std::string executable)
    : folder_(std::move(autostartFolder)), executable_(std::move(executable)) {}

std::filesystem::path LaunchAtLogin::defaultFolder() {
    return configFolder() / "autostart";
}

bool LaunchAtLogin::isEnabled() const {
    std::ifstream in(entryPath());
    if (!in) return false;
    std::string line;
    bool inMainGroup = false;
    while (std::getline(in, line)) {
        line = trimmedString(line);
        if (line.starts_with('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        // Other groups may have keys of the same name, so Hidden counts just in the main group.
        if (!inMainGroup) continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        if (trimmedString(line.substr(0, equals)) == "Hidden" &&
            trimmedString(line.substr(equals + 1)) == "true")
            return false;
    }
    return true;
}

std::string LaunchAtLogin::entryText() const {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Morlane\n"
           "Comment=Open Morlane when you log in\n"
           "Exec=" +
           desktopEntryExecArgument(executable_) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

std::optional<std::string> LaunchAtLogin::setEnabled(bool enabled) {
    std::error_code error;
    if (!enabled) {
        // Removing an entry that does not exist is no error, so turning off twice succeeds.
        std::filesystem::remove(entryPath(), error);
        if (error) return entryPath().string() + ": " + error.message();
        return std::nullopt;
    }
    std::string text;
    try {
        // Built before the disk is touched, so a refused path creates neither folder nor file.
        text = entryText();
    } catch (const std::invalid_argument& invalid) {
        return invalid.what();
    }
    std::filesystem::create_directories(folder_, error);
    if (error) return folder_.string() + ": " + error.message();
    // Written beside the entry and moved over it, so a failed write never
    // leaves half an entry behind.
    const std::filesystem::path partial = folder_ / (std::string(fileName) + ".partial");
    {
        // Cleared so that an older error is not reported as the cause; EIO stands in when the
        // stream leaves errno at 0.
        errno = 0;
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out.is_open())
            return folder_.string() + ": " + std::generic_category().message(errno ? errno : EIO);
        out << text;
        // Closed by hand because the last bytes may fail only when flushed, and the destructor
        // would hide that from the check below.
        out.close();
        if (!out) {
            // Saved first, as the removal may change errno.
            const int cause = errno ? errno : EIO;
            std::filesystem::remove(partial, error);
            return partial.string() + ": " + std::generic_category().message(cause);
        }
    }
    std::filesystem::rename(partial, entryPath(), error);
    if (error) {
        // A separate code keeps the rename's error for the message.
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return entryPath().string() + ": " + error.message();
    }
    return std::nullopt;
}

}  // namespace morlane

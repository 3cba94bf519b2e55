/*
 * Builds two texts in memory: the program's launcher entry, and a mimeapps.list naming that entry
 * for the callback links. No file is touched here; DesktopRegistration passes the current text in
 * and stores what comes back. text() sends the path through execValue() for both Exec lines, while
 * withDefaultHandler() edits the pieces that lines() has split off.
 */
#include "shell/core/DesktopEntry.h"

#include <vector>

namespace morlane {

namespace {

constexpr std::string_view reserved = " \t\"'\\><~|&;$*?#()`";
constexpr std::string_view defaultsSection = "[Default Applications]";

std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> result;
    while (!text.empty()) {
        const auto end = text.find('\n');
        result.emplace_back(text.substr(0, end));
        // Ends the loop when the last line has no line break: npos + 1 would wrap to 0, and the
        // same text would be read forever. "a\nb" and "a\nb\n" both give two lines.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return result;
}

bool isSectionHeader(std::string_view line) {
    return line.starts_with('[');
}

}  // namespace

std::string DesktopEntry::execValue(std::string_view executable) {
    // First the argument as the Exec key's own quoting wants it...
    const bool quote = executable.find_first_of(reserved) != std::string_view::npos;
    std::string argument;
    if (quote) argument += '"';
    for (const char c : executable) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) argument += '\\';
        if (c == '%') argument += '%';
        argument += c;
    }
    if (quote) argument += '"';
    // ...then as a value of the entry file, whose strings double every
    // backslash.
    std::string value;
    for (const char c : argument) {
        // A path /opt/a$b is "/opt/a\$b" after the first pass and "/opt/a\\$b" after this one,
        // quotes included.
        if (c == '\\') value += '\\';
        value += c;
    }
    return value;
}

std::optional<std::string> DesktopEntry::text(std::string_view executable) {
    if (executable.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
    std::string entry =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Morlane\n"
        "Comment=Chat with AI models from a floating panel\n"
        "Icon=morlane\n"
        "Categories=Network;Chat;\n"
        "StartupNotify=false\n"
        "Terminal=false\n";
    // Added after the escaping, so the percent sign stays single and the launcher can put the link
    // in its place.
    entry += "Exec=" + execValue(executable) + " %u\n";
    entry += "MimeType=" + std::string(callbackMimeType) + ";\n";
    // Settings reachable from the launcher, for desktops without a tray.
    entry += "Actions=Settings;\n";
    entry += "\n[Desktop Action Settings]\n";
    entry += "Name=Settings\n";
    entry += "Exec=" + execValue(executable) + " --settings\n";
    return entry;
}

std::string DesktopEntry::withDefaultHandler(std::string_view mimeapps) {
    const std::string setting = std::string(callbackMimeType) + "=" + std::string(fileName);
    const std::string key = std::string(callbackMimeType) + "=";
    std::vector<std::string> result;
    bool inDefaults = false;
    bool written = false;
    for (auto& line : lines(mimeapps)) {
        if (isSectionHeader(line)) {
            // The section ends without the key, so the setting goes in before the next header.
            // This has to run while inDefaults still describes the section being left.
            if (inDefaults && !written) {
                result.push_back(setting);
                written = true;
            }
            inDefaults = line == defaultsSection;
        } else if (inDefaults && line.starts_with(key)) {
            // The first line with the key is replaced where it stands; later duplicates are
            // dropped.
            if (!written) result.push_back(setting);
            written = true;
            continue;
        }
        result.push_back(std::move(line));
    }
    if (!written) {
        // If the section was the last one, the setting just joins its end. Otherwise a new section
        // follows, after a blank line unless the text is empty or already ends in one.
        if (!inDefaults) {
            if (!result.empty() && !result.back().empty()) result.emplace_back();
            result.emplace_back(defaultsSection);
        }
        result.push_back(setting);
    }
    std::string text;
    for (const auto& line : result) text += line + "\n";
    return text;
}

}  // namespace morlane

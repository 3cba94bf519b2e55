/*
 * Brings two files in line with the texts DesktopEntry builds, on each call of registerProgram().
 * Each wanted text is compared with what readText() finds and goes to replaceText() just when they
 * differ, so a repeated start normally writes nothing. The launcher entry comes first, and a
 * recorded failure there ends the run.
 */
#include "shell/core/DesktopRegistration.h"

#include <fstream>
#include <optional>
#include <sstream>

#include "shell/core/DesktopEntry.h"

namespace morlane {

namespace {

std::optional<std::string> readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    // For an empty file this sets the failbit of `text`, but str() still gives "", which stays
    // distinct from the nullopt of a file that did not open.
    text << in.rdbuf();
    return text.str();
}

// Writes beside the file and renames over it, so a reader never sees half
// a file and a failed write leaves the old one.
bool replaceText(const std::filesystem::path& file, const std::string& text) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    const auto temporary = file.parent_path() / ("." + file.filename().string() + ".new");
    {
        // The inner scope closes the stream before the rename below.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out || !(out << text) || !out.flush()) return false;
    }
    std::filesystem::rename(temporary, file, error);
    if (error) std::filesystem::remove(temporary, error);
    return !error;
}

// Writes `text` unless the file holds it already; true when written.
bool writeWhenDifferent(const std::filesystem::path& file, const std::string& text,
                        std::string& failure) {
    // A missing file reads as nullopt, which equals no string, so it gets written. False means
    // either unchanged or failed; the caller tells them apart by `failure`.
    if (readText(file) == text) return false;
    if (replaceText(file, text)) return true;
    failure = "cannot write " + file.string();
    return false;
}

}  // namespace

DesktopRegistration::Result DesktopRegistration::registerProgram(
    const std::filesystem::path& executable, const std::filesystem::path& dataFolder,
    const std::filesystem::path& configFolder) {
    Result result;
    const auto entry = DesktopEntry::text(executable.string());
    if (!entry) {
        result.failure = "the program's path cannot go into a desktop entry";
        return result;
    }
    const auto entryFile = dataFolder / "applications" / DesktopEntry::fileName;
    result.entryWritten = writeWhenDifferent(entryFile, *entry, result.failure);
    if (!result.failure.empty()) return result;
    const auto mimeapps = configFolder / "mimeapps.list";
    // A missing list counts as empty text and is created with just the defaults section.
    const auto updated = DesktopEntry::withDefaultHandler(readText(mimeapps).value_or(""));
    result.defaultsWritten = writeWhenDifferent(mimeapps, updated, result.failure);
    return result;
}

}  // namespace morlane

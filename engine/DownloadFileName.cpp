#include "engine/DownloadFileName.h"

#include <ctime>
#include <optional>

#include "engine/ThreadReply.h"

namespace morlane {

namespace {

// Longer tails after the last dot are taken for part of the name: they are
// not what a file manager would call an extension.
constexpr std::size_t maxExtensionBytes = 32;

std::string_view afterLastSlash(std::string_view name) {
    const auto slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// The file's own name, reduced to its last component and cleaned; none when
// nothing usable is left ("", ".", "..").
std::optional<std::string> ownName(const ChatMessageFile& file) {
    if (file.name && !file.name->empty()) return cleanFileName(afterLastSlash(*file.name));
    if (file.url) return fileNameFromUrl(*file.url);
    return std::nullopt;
}

// The text cut to at most `bytes`, never inside a UTF-8 sequence.
std::string cutAtCharacter(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    std::size_t cut = bytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

}  // namespace

std::string downloadStamp(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text, length);
}

DownloadFileName::DownloadFileName(const ChatMessageFile& file, const std::string& stamp) {
    const auto name = ownName(file);
    if (!name) {
        stem_ = "download_file_" + stamp;
        return;
    }
    const auto dot = name->rfind('.');
    // A leading dot marks a hidden file, not an extension.
    if (dot != std::string::npos && dot != 0 && name->size() - dot <= maxExtensionBytes) {
        stem_ = stamp + "_" + name->substr(0, dot);
        extension_ = name->substr(dot);
    } else {
        stem_ = stamp + "_" + *name;
    }
}

std::string DownloadFileName::candidate(int number) const {
    const std::string suffix = number == 0 ? std::string() : " (" + std::to_string(number) + ")";
    return cutAtCharacter(stem_, maxBytes - suffix.size() - extension_.size()) + suffix +
           extension_;
}

}  // namespace morlane

/*
 * Picks a name for a download and claims it on disk by creating an empty file. The suggested name
 * is first reduced to a plain one, then numbered candidates are tried until one can be created.
 * Every candidate is shortened to the name limit, the unnumbered one included.
 */
#include "conversation/core/DownloadFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "engine/ThreadReply.h"

namespace morlane {

namespace {

constexpr int kMaxCandidates = 10000;
// Most Linux file systems take names of up to 255 bytes.
constexpr std::size_t kMaxNameBytes = 255;

std::string_view lastComponent(std::string_view path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Where the extension starts: the last dot that is not the first character.
std::size_t extensionStart(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name.size() : dot;
}

// Shortens the stem, on a character boundary, so stem + suffix + extension fit.
std::string fitted(std::string stem, const std::string& suffix, const std::string& extension) {
    const std::size_t room = kMaxNameBytes > suffix.size() + extension.size()
                                 ? kMaxNameBytes - suffix.size() - extension.size()
                                 : 1;
    if (stem.size() > room) {
        // The stem is UTF-8: step back over continuation bytes (10xxxxxx) so the cut falls before
        // a whole character. With " (1)" and ".pdf" the room is 255 - 4 - 4 = 247 bytes.
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
        stem.resize(cut);
    }
    return stem + suffix + extension;
}

}  // namespace

std::string plainDownloadName(std::string_view suggested) {
    auto cleaned = cleanFileName(lastComponent(suggested));
    // "." and ".." name folders, not files.
    if (!cleaned || *cleaned == "." || *cleaned == "..") return "download";
    return *cleaned;
}

// "a.tar.gz" with 1 gives "a.tar (1).gz"; ".profile" has no extension and gives ".profile (1)". An
// extension of 127 bytes or more is dropped, leaving room for the stem.
std::string numberedFileName(const std::string& name, int number) {
    const std::size_t dot = extensionStart(name);
    const std::string stem = name.substr(0, dot);
    const std::string extension = name.substr(dot);
    const std::string suffix = number == 0 ? std::string() : " (" + std::to_string(number) + ")";
    return fitted(stem, suffix, extension.size() < kMaxNameBytes / 2 ? extension : std::string());
}

std::optional<std::filesystem::path> reserveDownloadFile(const std::filesystem::path& folder,
                                                         std::string_view suggested) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder)) return std::nullopt;
    const std::string name = plainDownloadName(suggested);
    for (int number = 0; number < kMaxCandidates; ++number) {
        const auto candidate = folder / numberedFileName(name, number);
        // O_EXCL makes the test and the creation one step; checking for the file first would let
        // two downloads take the same name.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        // Only a taken name is worth another number; other errors end the search.
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace morlane

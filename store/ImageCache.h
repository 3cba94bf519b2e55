#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Bytes.h"

namespace morlane {

// The images that views load from URLs, kept as received: a small memory
// cache in front of a disk cache whose entries expire a given number of days
// after they were stored. Safe to use from any thread.
class ImageCache {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // Entries live in `folder` (created when needed), one file each.
    explicit ImageCache(
        std::filesystem::path folder,
        Clock clock = [] { return std::chrono::system_clock::now(); });

    // The image of the URL, from memory, else from disk unless expired (an
    // expired entry is removed).
    std::optional<Bytes> image(const std::string& url);

    // Keeps the image in memory and on disk for `days` days from now. A disk
    // that cannot be written leaves it in memory only.
    void store(const std::string& url, const Bytes& data, int days);

    // Empties memory and disk.
    void clear();

    // How many images the memory cache keeps; the oldest goes first.
    static constexpr std::size_t memoryCapacity = 256;

private:
    std::filesystem::path entryPath(const std::string& url) const;
    std::optional<Bytes> readEntry(const std::string& url);
    void remember(const std::string& url, const Bytes& data);

    std::filesystem::path folder_;
    Clock clock_;
    std::mutex mutex_;
    std::map<std::string, Bytes> memory_;
    std::deque<std::string> memoryOrder_;
};

}  // namespace morlane

#include "store/ImageCache.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace morlane {

namespace {

// Entry files start with the URL they hold and the second at which they
// expire, one line each, then the image bytes. The URL is checked on reading,
// so two URLs sharing a file name only cost a download.
std::uint64_t fnv1a(const std::string& text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::int64_t secondsOf(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

}  // namespace

ImageCache::ImageCache(std::filesystem::path folder, Clock clock)
    : folder_(std::move(folder)), clock_(std::move(clock)) {}

std::filesystem::path ImageCache::entryPath(const std::string& url) const {
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.img", static_cast<unsigned long long>(fnv1a(url)));
    return folder_ / name;
}

std::optional<Bytes> ImageCache::image(const std::string& url) {
    std::lock_guard lock(mutex_);
    if (auto found = memory_.find(url); found != memory_.end()) return found->second;
    auto data = readEntry(url);
    if (data) remember(url, *data);
    return data;
}

std::optional<Bytes> ImageCache::readEntry(const std::string& url) {
    const auto path = entryPath(url);
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string storedUrl, expiry;
    if (!std::getline(in, storedUrl) || !std::getline(in, expiry) || storedUrl != url)
        return std::nullopt;
    std::int64_t expiresAt = 0;
    try {
        expiresAt = std::stoll(expiry);
    } catch (const std::exception&) {
        expiresAt = 0;
    }
    if (secondsOf(clock_()) >= expiresAt) {
        in.close();
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return std::nullopt;
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ImageCache::store(const std::string& url, const Bytes& data, int days) {
    std::lock_guard lock(mutex_);
    remember(url, data);
    // A URL with a line break could not be read back; it stays in memory only.
    if (url.find_first_of("\r\n") != std::string::npos) return;
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    if (error) return;
    const auto expiresAt = secondsOf(clock_() + std::chrono::days(days));
    // Written beside the entry and renamed over it, so a reader never sees half an image.
    const auto path = entryPath(url);
    auto partial = path;
    partial += ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << url << '\n' << expiresAt << '\n';
        out.write(reinterpret_cast<const char*>(data.data()),
                  static_cast<std::streamsize>(data.size()));
        if (!out) {
            out.close();
            std::filesystem::remove(partial, error);
            return;
        }
    }
    std::filesystem::rename(partial, path, error);
}

void ImageCache::clear() {
    std::lock_guard lock(mutex_);
    memory_.clear();
    memoryOrder_.clear();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void ImageCache::remember(const std::string& url, const Bytes& data) {
    if (memory_.insert_or_assign(url, data).second) memoryOrder_.push_back(url);
    while (memoryOrder_.size() > memoryCapacity) {
        memory_.erase(memoryOrder_.front());
        memoryOrder_.pop_front();
    }
}

}  // namespace morlane

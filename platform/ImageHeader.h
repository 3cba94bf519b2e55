#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace morlane {

// The picture formats whose size can be told from the first bytes of a file.
enum class ImageFormat { png, jpeg, gif, webp };

// What the start of an image file says about it.
struct ImageHeader {
    ImageFormat format;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const ImageHeader&) const = default;
};

// Reads the format and pixel size from a file's leading bytes: the signature
// decides the format, never a file name. Gives none for anything that is not
// a PNG, JPEG, GIF or WebP whose header names a size of at least 1 × 1 (a
// truncated or contradictory header included). Reads only inside `bytes`.
std::optional<ImageHeader> readImageHeader(std::span<const std::uint8_t> bytes);

// "image/png", "image/jpeg", "image/gif", "image/webp".
std::string_view mimeType(ImageFormat format);
// The file-name extension a picture of the format gets: "png", "jpg", "gif", "webp".
std::string_view fileExtension(ImageFormat format);

}  // namespace morlane

#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "platform/Bytes.h"
#include "platform/ImageHeader.h"

namespace morlane {

// A picture that passed the checks every icon upload must pass, with its
// bytes and what its header says.
struct IconFile {
    Bytes data;
    ImageHeader header;
};

// The largest icon file, in bytes, and the largest side, in pixels.
inline constexpr std::size_t maxIconFileBytes = 1024 * 1024;
inline constexpr std::uint32_t maxIconSide = 300;

// Reads the file and checks it as an icon, in this order, before anything
// is sent: readable (else MorlaneIconError `fileDoesNotExist`); not empty
// (else IconUploadError `urlNotImage`) and at most maxIconFileBytes (else
// `fileTooLarge`); a PNG, JPEG, GIF or WebP by its leading bytes, whatever
// its name (else `unsupportedType` for a picture of another common format,
// BMP, SVG, TIFF, ICO, HEIF or AVIF, and `urlNotImage` for anything else); at
// most maxIconSide wide and high by its
// header (else `imageTooLarge`). Reads no more than one byte past the limit,
// so a huge file costs nothing. Blocks on the disk: call it off the main
// thread.
IconFile readIconFile(const std::filesystem::path& path);

}  // namespace morlane

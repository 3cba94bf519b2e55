#include "hosted-backend/IconFile.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <span>
#include <string_view>

#include "hosted-backend/IconUploadError.h"
#include "hosted-backend/MorlaneIconError.h"

namespace morlane {

namespace {

// The file's first `limit` bytes; throws fileDoesNotExist for anything but a
// readable regular file.
Bytes readAtMost(const std::filesystem::path& path, std::size_t limit) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) throw MorlaneIconError::fileDoesNotExist();
    std::ifstream in(path, std::ios::binary);
    if (!in) throw MorlaneIconError::fileDoesNotExist();
    Bytes data(limit);
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(limit));
    if (in.bad()) throw MorlaneIconError::fileDoesNotExist();
    data.resize(static_cast<std::size_t>(in.gcount()));
    return data;
}

bool startsWith(std::span<const std::uint8_t> bytes, std::string_view prefix, std::size_t at = 0) {
    return bytes.size() >= at + prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// An SVG document: XML text (after an optional byte-order mark and blanks)
// whose leading part holds an <svg element.
bool isSvg(std::span<const std::uint8_t> bytes) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()),
                          std::min<std::size_t>(bytes.size(), 4096));
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || text[first] != '<') return false;
    return text.find("<svg") != std::string_view::npos;
}

// A picture of a common format icons are not taken in, told by its leading
// bytes: saying so beats calling it no picture at all.
bool isOtherPicture(std::span<const std::uint8_t> bytes) {
    // BMP: "BM", then the size of its info header at offset 14.
    if (startsWith(bytes, "BM") && bytes.size() >= 18) {
        const std::uint32_t info = bytes[14] | bytes[15] << 8 | bytes[16] << 16 |
                                   static_cast<std::uint32_t>(bytes[17]) << 24;
        constexpr std::array<std::uint32_t, 6> infoSizes{12, 40, 52, 56, 108, 124};
        if (std::ranges::find(infoSizes, info) != infoSizes.end()) return true;
    }
    using namespace std::string_view_literals;
    if (startsWith(bytes, "II*\0"sv) || startsWith(bytes, "MM\0*"sv)) return true;  // TIFF
    if (startsWith(bytes, "\0\0\1\0"sv) && bytes.size() >= 6 && bytes[4] + bytes[5] > 0)
        return true;                     // ICO with at least one image
    if (startsWith(bytes, "ftyp", 4)) {  // HEIF and AVIF by their brand
        for (const auto brand : {"heic"sv, "heix"sv, "mif1"sv, "avif"sv, "avis"sv})
            if (startsWith(bytes, brand, 8)) return true;
    }
    return isSvg(bytes);
}

}  // namespace

IconFile readIconFile(const std::filesystem::path& path) {
    using Kind = IconUploadError::Kind;
    Bytes data = readAtMost(path, maxIconFileBytes + 1);
    if (data.empty()) throw IconUploadError(Kind::urlNotImage);
    if (data.size() > maxIconFileBytes) throw IconUploadError(Kind::fileTooLarge);
    const auto header = readImageHeader(data);
    if (!header)
        throw IconUploadError(isOtherPicture(data) ? Kind::unsupportedType : Kind::urlNotImage);
    if (header->width > maxIconSide || header->height > maxIconSide)
        throw IconUploadError(Kind::imageTooLarge);
    return {std::move(data), *header};
}

}  // namespace morlane

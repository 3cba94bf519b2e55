/*
 * Recognises an image by its leading bytes and digs out its pixel size without decoding the
 * picture. readImageHeader offers the bytes to one reader per format, and a reader that does not
 * find its signature, or finds the header cut short, gives none. The readers check a range with
 * has or startsWith before they fetch numbers from it, and pass what they find through sized,
 * which turns down empty pictures.
 */
#include "platform/ImageHeader.h"

#include <algorithm>
#include <array>

namespace morlane {

namespace {

using Span = std::span<const std::uint8_t>;

// The bounds test comes first because std::equal reads as many bytes as text has. The cast to an
// unsigned byte matters for signature bytes above 0x7F, which are negative where char is signed.
bool startsWith(Span bytes, std::size_t offset, std::string_view text) {
    if (offset > bytes.size() || bytes.size() - offset < text.size()) return false;
    return std::equal(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

// Subtracts rather than adding offset and count, so a huge value cannot wrap around and pass.
bool has(Span bytes, std::size_t offset, std::size_t count) {
    return offset <= bytes.size() && bytes.size() - offset >= count;
}

// Does no bounds check, nor does littleEndian: callers must have tested the range. Up to four
// bytes fit the result; 01 40 gives 320 here, and 40 01 gives 320 in littleEndian.
std::uint32_t bigEndian(Span b, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | b[at + static_cast<std::size_t>(i)];
    return value;
}

std::uint32_t littleEndian(Span b, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | b[at + static_cast<std::size_t>(i)];
    return value;
}

// A zero in either field means no usable size, so a JPEG frame header that states height 0 gives
// none.
std::optional<ImageHeader> sized(ImageFormat format, std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return std::nullopt;
    return ImageHeader{format, width, height};
}

// The signature, then the IHDR chunk, which must come first.
std::optional<ImageHeader> readPng(Span b) {
    // The 16 bytes after the signature are the chunk's length, its type, the width and the height,
    // so 24 bytes of the file are enough.
    if (!startsWith(b, 0, "\x89PNG\r\n\x1a\n") || !has(b, 8, 16)) return std::nullopt;
    if (bigEndian(b, 8, 4) != 13 || !startsWith(b, 12, "IHDR")) return std::nullopt;
    const std::uint32_t width = bigEndian(b, 16, 4);
    const std::uint32_t height = bigEndian(b, 20, 4);
    // The format caps both at 2^31 - 1.
    if (width > 0x7fffffffu || height > 0x7fffffffu) return std::nullopt;
    return sized(ImageFormat::png, width, height);
}

std::optional<ImageHeader> readGif(Span b) {
    if (!(startsWith(b, 0, "GIF87a") || startsWith(b, 0, "GIF89a")) || !has(b, 6, 4))
        return std::nullopt;
    return sized(ImageFormat::gif, littleEndian(b, 6, 2), littleEndian(b, 8, 2));
}

// Start-of-frame markers carry the size; the others (DHT, JPG, DAC) share
// the range.
bool isStartOfFrame(std::uint8_t marker) {
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

// Walks the segments up to the first frame header. Markers without a length
// (restart markers, TEM) are stepped over; fill bytes (0xFF runs) are allowed.
std::optional<ImageHeader> readJpeg(Span b) {
    if (!has(b, 0, 3) || b[0] != 0xff || b[1] != 0xd8 || b[2] != 0xff) return std::nullopt;
    // Starts at the 0xFF that follows the two-byte start marker. At the top of the loop, at is
    // where the next marker must begin.
    std::size_t at = 2;
    while (has(b, at, 2)) {
        if (b[at] != 0xff) return std::nullopt;
        while (has(b, at + 1, 1) && b[at + 1] == 0xff) ++at;
        // The last 0xFF of a run is the marker's own prefix: in FF FF C0, at has moved to the
        // second FF and the marker is C0.
        if (!has(b, at, 2)) return std::nullopt;
        const std::uint8_t marker = b[at + 1];
        at += 2;
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue;
        // The image data or its end came before any frame header.
        if (marker == 0xd9 || marker == 0xda || marker == 0xd8 || marker == 0x00)
            return std::nullopt;
        if (!has(b, at, 2)) return std::nullopt;
        const std::uint32_t length = bigEndian(b, at, 2);
        // The length counts its own two bytes, so a smaller value contradicts itself.
        if (length < 2) return std::nullopt;
        if (isStartOfFrame(marker)) {
            if (length < 7 || !has(b, at, 7)) return std::nullopt;
            // Precision at +2, then height and width.
            return sized(ImageFormat::jpeg, bigEndian(b, at + 5, 2), bigEndian(b, at + 3, 2));
        }
        // at is on the length field, so adding the length lands on the next marker: a segment with
        // its length at 4 and length 16 leads to 20. A length past the end of the bytes makes the
        // loop stop and the result none.
        at += length;
    }
    return std::nullopt;
}

// RIFF container, then the first chunk: lossy (VP8), lossless (VP8L) or
// extended (VP8X, which states the canvas size).
std::optional<ImageHeader> readWebp(Span b) {
    if (!startsWith(b, 0, "RIFF") || !startsWith(b, 8, "WEBP") || !has(b, 12, 8))
        return std::nullopt;
    // The RIFF header takes 12 bytes and the chunk's type and length another 8, so the chunk's
    // content starts at 20.
    constexpr std::size_t data = 20;
    if (startsWith(b, 12, "VP8 ")) {
        // Frame tag (3 bytes), start code 9D 01 2A, then 14-bit sizes.
        if (!has(b, data, 10) || b[data + 3] != 0x9d || b[data + 4] != 0x01 || b[data + 5] != 0x2a)
            return std::nullopt;
        // The upper two bits of each 16-bit field are a scaling hint, not part of the size, and
        // are masked off.
        return sized(ImageFormat::webp, littleEndian(b, data + 6, 2) & 0x3fff,
                     littleEndian(b, data + 8, 2) & 0x3fff);
    }
    if (startsWith(b, 12, "VP8L")) {
        if (!has(b, data, 5) || b[data] != 0x2f) return std::nullopt;
        // Width and height are packed as 14 bits each, both stored less one: 100 × 50 is 99 + (49
        // << 14) = 802915. The added one also means neither can come out as zero.
        const std::uint32_t bits = littleEndian(b, data + 1, 4);
        return sized(ImageFormat::webp, (bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1);
    }
    if (startsWith(b, 12, "VP8X")) {
        if (!has(b, data, 10)) return std::nullopt;
        // Four bytes of flags and reserved space come first, then two 24-bit sizes, again stored
        // less one.
        return sized(ImageFormat::webp, littleEndian(b, data + 4, 3) + 1,
                     littleEndian(b, data + 7, 3) + 1);
    }
    return std::nullopt;
}

}  // namespace

// The order of the attempts does not affect the answer, as the four signatures differ in their
// first byte. A damaged PNG therefore fails the other readers too and gives none.
std::optional<ImageHeader> readImageHeader(std::span<const std::uint8_t> bytes) {
    if (auto png = readPng(bytes)) return png;
    if (auto jpeg = readJpeg(bytes)) return jpeg;
    if (auto gif = readGif(bytes)) return gif;
    return readWebp(bytes);
}

std::string_view mimeType(ImageFormat format) {
    switch (format) {
        case ImageFormat::png:
            return "image/png";
        case ImageFormat::jpeg:
            return "image/jpeg";
        case ImageFormat::gif:
            return "image/gif";
        case ImageFormat::webp:
            return "image/webp";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
    return "application/octet-stream";
}

std::string_view fileExtension(ImageFormat format) {
    switch (format) {
        case ImageFormat::png:
            return "png";
        case ImageFormat::jpeg:
            return "jpg";
        case ImageFormat::gif:
            return "gif";
        case ImageFormat::webp:
            return "webp";
    }
    return "";
}

}  // namespace morlane

#pragma once

#include <cstdint>
#include <string>

// The leading bytes of pictures of a chosen size, written by hand from the
// formats' descriptions (no image library involved), so the size a header
// states is exactly the one a test asked for. Enough for any reader that
// decides from the header; the pixels themselves are left out.

namespace morlane::test {

inline void putBigEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

inline void putLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

inline std::string pngBytes(std::uint32_t width, std::uint32_t height) {
    std::string out("\x89PNG\r\n\x1a\n", 8);
    putBigEndian(out, 13, 4);
    out += "IHDR";
    putBigEndian(out, width, 4);
    putBigEndian(out, height, 4);
    out += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
    putBigEndian(out, 0, 4);                        // CRC, not checked by readers of the size
    putBigEndian(out, 0, 4);
    out += "IEND";
    putBigEndian(out, 0xae426082, 4);
    return out;
}

inline std::string gifBytes(std::uint32_t width, std::uint32_t height) {
    std::string out = "GIF89a";
    putLittleEndian(out, width, 2);
    putLittleEndian(out, height, 2);
    out += std::string("\x00\x00\x00", 3);
    out += ";";
    return out;
}

// JFIF application segment first, then a baseline frame header.
inline std::string jpegBytes(std::uint32_t width, std::uint32_t height) {
    std::string out("\xff\xd8", 2);
    out += std::string("\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
    out += std::string("\xff\xc0\x00\x11\x08", 5);
    putBigEndian(out, height, 2);
    putBigEndian(out, width, 2);
    out += std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
    out += std::string("\xff\xd9", 2);
    return out;
}

inline std::string riff(const std::string& chunk, const std::string& data) {
    std::string out = "RIFF";
    putLittleEndian(out, static_cast<std::uint32_t>(4 + 8 + data.size()), 4);
    out += "WEBP" + chunk;
    putLittleEndian(out, static_cast<std::uint32_t>(data.size()), 4);
    return out + data;
}

// Extended WebP: the canvas size is stated minus one, in 24 bits.
inline std::string webpBytes(std::uint32_t width, std::uint32_t height) {
    std::string data(4, '\0');
    putLittleEndian(data, width - 1, 3);
    putLittleEndian(data, height - 1, 3);
    return riff("VP8X", data);
}

inline std::string webpLosslessBytes(std::uint32_t width, std::uint32_t height) {
    std::string data = "\x2f";
    putLittleEndian(data, (width - 1) | ((height - 1) << 14), 4);
    return riff("VP8L", data);
}

inline std::string webpLossyBytes(std::uint32_t width, std::uint32_t height) {
    std::string data("\x10\x02\x00\x9d\x01\x2a", 6);
    putLittleEndian(data, width, 2);
    putLittleEndian(data, height, 2);
    return riff("VP8 ", data);
}

// A whole 24-bit BMP of the size: file header, 40-byte info header, rows of
// black pixels padded to four bytes.
inline std::string bmpBytes(std::uint32_t width, std::uint32_t height) {
    const std::uint32_t row = (width * 3 + 3) / 4 * 4;
    const std::uint32_t pixels = row * height;
    std::string out = "BM";
    putLittleEndian(out, 54 + pixels, 4);
    putLittleEndian(out, 0, 4);
    putLittleEndian(out, 54, 4);
    putLittleEndian(out, 40, 4);
    putLittleEndian(out, width, 4);
    putLittleEndian(out, height, 4);
    putLittleEndian(out, 1, 2);   // planes
    putLittleEndian(out, 24, 2);  // bits per pixel
    putLittleEndian(out, 0, 4);   // no compression
    putLittleEndian(out, pixels, 4);
    putLittleEndian(out, 2835, 4);
    putLittleEndian(out, 2835, 4);
    putLittleEndian(out, 0, 4);
    putLittleEndian(out, 0, 4);
    return out + std::string(pixels, '\0');
}

inline std::string svgText(std::uint32_t width, std::uint32_t height) {
    const auto w = std::to_string(width);
    const auto h = std::to_string(height);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "width=\"" +
           w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h +
           "\"><circle cx=\"8\" cy=\"8\" r=\"6\"/></svg>\n";
}

}  // namespace morlane::test

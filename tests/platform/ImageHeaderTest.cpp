/*
 * Feeds hand-made image bytes to readImageHeader and checks the format, width and height it finds,
 * or that it finds nothing. Valid headers come from helper builders, and the damaged ones are
 * mostly cut or altered copies of those. A refusal is an empty optional, so a caller gets either a
 * whole header or none.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/Bytes.h"
#include "platform/ImageHeader.h"
#include "tests/support/ImageBytes.h"

namespace morlane::test {
namespace {

std::optional<ImageHeader> read(const std::string& bytes) {
    return readImageHeader(toBytes(bytes));
}

TEST(ImageHeader, ReadsTheSizeOfEachFormat) {
    struct Case {
        const char* name;
        std::string bytes;
        ImageHeader expected;
    };
    // Sizes are width, then height. 70000 and 65536 do not fit in 16 bits, so a reader that kept
    // only two bytes would fail on them.
    const Case cases[] = {
        {"png", pngBytes(301, 10), {ImageFormat::png, 301, 10}},
        {"png large", pngBytes(70000, 2), {ImageFormat::png, 70000, 2}},
        {"gif", gifBytes(10, 301), {ImageFormat::gif, 10, 301}},
        {"jpeg", jpegBytes(640, 480), {ImageFormat::jpeg, 640, 480}},
        {"webp extended", webpBytes(300, 300), {ImageFormat::webp, 300, 300}},
        {"webp extended wide", webpBytes(16384 * 4, 1), {ImageFormat::webp, 65536, 1}},
        {"webp lossless", webpLosslessBytes(1, 16384), {ImageFormat::webp, 1, 16384}},
        {"webp lossy", webpLossyBytes(320, 200), {ImageFormat::webp, 320, 200}},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.bytes), c.expected) << c.name;
}

// The strings need explicit lengths because their zero bytes would end a plain literal. "Exif" is
// a separate literal because its E would otherwise be read as one more hex digit of \x06.
TEST(ImageHeader, JpegSegmentsBeforeTheFrameAreSkipped) {
    // Fill bytes before a marker, a restart marker, an EXIF segment and a
    // progressive frame header.
    std::string bytes(
        "\xff\xd8\xff\xff\xe1\x00\x06"
        "Exif",
        11);
    // A restart marker has no length field, so the next marker follows it at once.
    bytes += std::string("\xff\xd0", 2);
    // After the length 0x0011 and the precision 8 comes the height, 0x0020 = 32, and then the
    // width, 0x0040 = 64, the reverse of the order in ImageHeader.
    bytes += std::string("\xff\xc2\x00\x11\x08\x00\x20\x00\x40", 9) + std::string(12, '\0');
    EXPECT_EQ(read(bytes), (ImageHeader{ImageFormat::jpeg, 64, 32}));
    // A huffman table (C4) sits among the frame markers but is not one.
    std::string table("\xff\xd8\xff\xc4\x00\x07\x00\x20\x00\x40\x00", 11);
    // Taken for a frame, the table's bytes would give 0x4000 by 0x2000. Its length of 7 must be
    // skipped to reach the real frame, 6 by 5.
    table += std::string("\xff\xc0\x00\x11\x08\x00\x05\x00\x06", 9) + std::string(12, '\0');
    EXPECT_EQ(read(table), (ImageHeader{ImageFormat::jpeg, 6, 5}));
}

TEST(ImageHeader, RefusesWhatIsNotAWholeHeader) {
    const std::string png = pngBytes(10, 10);
    const std::string jpeg = jpegBytes(10, 10);
    const std::string webp = webpBytes(10, 10);
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Offsets follow the formats: a PNG's width ends at byte 20, so that cut loses the height, and
    // the chunk name IHDR starts at byte 12. A GIF cut at 8 keeps its width but not its height. A
    // JPEG segment's length counts its own two bytes, so 1 is impossible.
    const Case cases[] = {
        {"empty", ""},
        {"text", "just a text file named .png\n"},
        {"png cut in its size", png.substr(0, 20)},
        {"png without IHDR first", std::string(png).replace(12, 4, "IDAT")},
        {"png of zero width", pngBytes(0, 10)},
        {"png beyond the format's range", pngBytes(0x80000000u, 1)},
        {"gif cut", gifBytes(10, 10).substr(0, 8)},
        {"gif of zero height", gifBytes(10, 0)},
        {"gif of another version", "GIF90a" + gifBytes(1, 1).substr(6)},
        {"jpeg cut before the frame", jpeg.substr(0, 24)},
        {"jpeg cut inside the frame", jpeg.substr(0, 27)},
        {"jpeg image data before any frame", std::string("\xff\xd8\xff\xda\x00\x02", 6)},
        {"jpeg segment length below 2", std::string("\xff\xd8\xff\xe0\x00\x01\xff\xc0", 8)},
        {"jpeg garbage between segments", std::string("\xff\xd8\xff\xe0\x00\x02x", 7)},
        {"jpeg of zero height", jpegBytes(10, 0)},
        {"webp cut", webp.substr(0, webp.size() - 1)},
        {"webp unknown chunk", riff("ALPH", std::string(10, '\0'))},
        {"webp lossless without signature", riff("VP8L", std::string(5, '\0'))},
        {"webp lossy without start code", riff("VP8 ", std::string(10, '\0'))},
        {"riff of another kind", std::string("RIFF\x10\0\0\0WAVEfmt ", 16) + std::string(10, '\0')},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.bytes), std::nullopt) << c.name;
}

TEST(ImageHeader, NamesTypeAndExtensionOfEachFormat) {
    EXPECT_EQ(mimeType(ImageFormat::png), "image/png");
    EXPECT_EQ(mimeType(ImageFormat::jpeg), "image/jpeg");
    EXPECT_EQ(mimeType(ImageFormat::gif), "image/gif");
    EXPECT_EQ(mimeType(ImageFormat::webp), "image/webp");
    EXPECT_EQ(fileExtension(ImageFormat::png), "png");
    // The one format here whose extension differs from the name in its MIME type.
    EXPECT_EQ(fileExtension(ImageFormat::jpeg), "jpg");
    EXPECT_EQ(fileExtension(ImageFormat::gif), "gif");
    EXPECT_EQ(fileExtension(ImageFormat::webp), "webp");
}

}  // namespace
}  // namespace morlane::test

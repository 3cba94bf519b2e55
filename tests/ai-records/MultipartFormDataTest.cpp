/*
 * Checks the exact bytes of multipart form bodies. A builder takes a boundary and a list of
 * entries, writes one part for each entry that has a value, and ends with the closing line. A
 * single file can also be built from a buffer that is handed over, and that path must give the
 * same body as the copying one. The remaining tests cover how numbers, header names and invalid
 * text are written.
 */
#include <gtest/gtest.h>

#include "ai-records/MultipartFormData.h"

namespace morlane {
namespace {

using Entry = MultipartFormDataEntry;

// The short default boundary keeps the expected bodies readable. Tests that care about the closing
// line pass their own.
std::string build(std::vector<Entry> entries, std::string boundary = "B") {
    return toString(MultipartFormDataBodyBuilder(std::move(boundary), std::move(entries)).build());
}

TEST(MultipartFormData, LaysOutFileAndTextPartsByteForByte) {
    // The file holds a zero byte and line breaks to show that its bytes are copied as they are.
    // The length 8 is needed because a C string would end at the zero. The prompt has no value, so
    // no part for it appears in the expected body.
    const std::string body = build({
        Entry::file("file", "a.mp3", toBytes(std::string("\x00\r\n--B\r\n", 8)), "audio/mpeg"),
        Entry::string("model", std::string("whisper-1")),
        Entry::string("prompt", std::nullopt),
        Entry::string("temperature", 0.5),
        Entry::string("n", std::int64_t{-3}),
    });
    const std::string expected =
        std::string(
            "--B\r\n"
            "Content-Disposition: form-data; name=\"file\"; filename=\"a.mp3\"\r\n"
            "Content-Type: audio/mpeg\r\n"
            "\r\n") +
        std::string("\x00\r\n--B\r\n", 8) +
        "\r\n"
        "--B\r\n"
        "Content-Disposition: form-data; name=\"model\"\r\n"
        "\r\n"
        "whisper-1\r\n"
        "--B\r\n"
        "Content-Disposition: form-data; name=\"temperature\"\r\n"
        "\r\n"
        "0.5\r\n"
        "--B\r\n"
        "Content-Disposition: form-data; name=\"n\"\r\n"
        "\r\n"
        "-3\r\n"
        "--B--\r\n";
    EXPECT_EQ(body, expected);
}

TEST(MultipartFormData, AFileLaidOutInItsOwnBufferGivesTheSameBody) {
    const MultipartFormDataBodyBuilder builder(
        "B", {Entry::string("purpose", std::string("assistants"))});
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t room;  // spare capacity past the bytes
    };
    // Length 13 takes the 12 written characters and the terminating zero of the literal. Room 0
    // asks for no spare capacity, so the body has to move to a larger buffer, while 4096 leaves
    // enough for the headers and the closing line.
    const Case cases[] = {
        {"room to spare", std::string("\x00\r\n--B\r\nrest", 13), 4096},
        {"no room: moved once", std::string(5000, '\xff'), 0},
        {"empty file", "", 0},
        {"a stand-in's look-alike", std::string(1, '\0'), 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The view carries no bytes: they are handed over separately in the second build. The
        // quote in the file name makes both builds escape it.
        const MultipartFileView view{"file", "na\"me.bin", {}, "application/octet-stream"};
        Bytes data = toBytes(c.bytes);
        MultipartFileView copied = view;
        copied.fileData = data;
        // The reference body has to be built first. The reserve below may move the bytes and the
        // later call takes them away, so a view into data would no longer hold.
        const Bytes expected = builder.build(copied);
        data.reserve(data.size() + c.room);
        // Taken after the reserve, which may itself have changed the address.
        const auto* buffer = data.data();
        const Bytes body = builder.build(view, std::move(data));
        EXPECT_EQ(toString(body), toString(expected));
        // The address can be compared only when there is spare room. Without it the buffer must
        // grow, and only the contents are checked.
        if (c.room > 0) EXPECT_EQ(body.data(), buffer) << "laid out where the bytes were";
    }
}

TEST(MultipartFormData, OnlyAbsentValuesLeaveTheClosingLine) {
    EXPECT_EQ(build({Entry::string("a", std::nullopt), Entry::string("b", std::nullopt)}, "X-1"),
              "--X-1--\r\n");
    // The closing line is two hyphens, the boundary, two hyphens and a line break, so an empty
    // boundary leaves four hyphens.
    EXPECT_EQ(build({}, ""), "----\r\n");
}

TEST(MultipartFormData, DoublesPrintShortestWithAFraction) {
    // Each text has just enough digits to read back as the same double: 0.1 stays short, while
    // 0.30000000000000004 is a different double from 0.3 and needs all its digits. Whole values
    // get ".0", but the exponent form 1e+21 does not.
    const std::pair<double, const char*> cases[] = {
        {1.0, "1.0"},   {0.5, "0.5"},    {0.1, "0.1"},
        {-2.0, "-2.0"}, {1e21, "1e+21"}, {0.30000000000000004, "0.30000000000000004"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(MultipartFormDataBodyBuilder::valueText(value), text);
}

TEST(MultipartFormData, QuotesAndLineBreaksInNamesCannotForgeHeaders) {
    // A quote becomes %22, a carriage return %0D and a line feed %0A. The name therefore stays
    // inside its quotes on one header line, and the text/html in it remains part of the file name
    // while the real Content-Type line says text/plain.
    const std::string body = build({Entry::file("f\"x", "evil\"\r\nContent-Type: text/html\r\n.txt",
                                                toBytes("z"), "text/plain")});
    EXPECT_EQ(body,
              "--B\r\n"
              "Content-Disposition: form-data; name=\"f%22x\"; "
              "filename=\"evil%22%0D%0AContent-Type: text/html%0D%0A.txt\"\r\n"
              "Content-Type: text/plain\r\n\r\nz\r\n--B--\r\n");
}

TEST(MultipartFormData, InvalidUtf8TextIsReplacedNotRefused) {
    // The byte 0xFF becomes the three bytes of U+FFFD, and the part is still written.
    EXPECT_EQ(
        build({Entry::string("k", std::string("a\xff"))}),
        "--B\r\nContent-Disposition: form-data; name=\"k\"\r\n\r\na\xEF\xBF\xBD\r\n--B--\r\n");
}

}  // namespace
}  // namespace morlane

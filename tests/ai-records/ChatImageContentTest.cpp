/*
 * Checks the parts of a chat message that hold text or an image. A remote image is written as a
 * plain URL, while a local one is read from disk during encoding and embedded as a base64 data
 * URL. Encoding a local image can therefore fail in two ways, by a disallowed extension or by a
 * file error, and the tests fix which comes first. Decoding goes by the JSON shape, so a decoded
 * local image may hold a URL that cannot be encoded again.
 */
#include <gtest/gtest.h>

#include "ai-records/Chat.h"
#include "platform/FileIO.h"
#include "platform/FileUrl.h"
#include "tests/ai-records/RecordChecks.h"
#include "tests/support/TempDir.h"

namespace morlane {
namespace {

using Kind = DecodingError::Kind;
using test::encodesTo;

TEST(ChatImageContent, TextAndRemoteParts) {
    // Empty text still writes its key. The remote URL goes out exactly as given, with its space
    // unescaped, and sits directly on the part instead of under "image_url".
    EXPECT_TRUE(encodesTo(ChatImageContent::text(""), R"({"type":"text","text":""})"));
    EXPECT_TRUE(encodesTo(ChatImageContent::imageRemote("https://x.test/a b.png"),
                          R"({"type":"image_url","url":"https://x.test/a b.png"})"));
}

// The extension alone picks the media type, and its case does not matter, so "photo.JPG" counts as
// JPEG. The bytes FF D8 FF give "/9j/", the two bytes of "ab" give "YWI=" with one padding sign,
// and an empty file gives a URL that ends right after the comma.
TEST(ChatImageContent, LocalImagesBecomeLowDetailDataUrlsByExtension) {
    test::TempDir dir;
    struct Case {
        const char* name;
        std::string contents;
        const char* url;
    };
    // The content is never inspected: a JPEG named .png goes as PNG.
    const Case cases[] = {
        {"photo.jpg", "\xff\xd8\xff", "data:image/jpeg;base64,/9j/"},
        {"photo.jpeg", "ab", "data:image/jpeg;base64,YWI="},
        {"photo.JPG", "ab", "data:image/jpeg;base64,YWI="},
        {"photo.webp", "RIFF", "data:image/webp;base64,UklGRg=="},
        {"jpeg-inside.png", "\xff\xd8\xff", "data:image/png;base64,/9j/"},
        {"empty.png", "", "data:image/png;base64,"},
    };
    for (const auto& c : cases) {
        // The file has to exist on disk before encoding, because that is when its bytes are read.
        const auto file = dir.write(c.name, c.contents);
        const std::string expected = std::string(R"({"type":"image_url","image_url":{"url":")") +
                                     c.url + R"(","detail":"low"}})";
        EXPECT_TRUE(encodesTo(ChatImageContent::imageLocal(fileUrlFromPath(file)), expected))
            << c.name;
    }
}

TEST(ChatImageContent, WrongKindFailsBeforeTheFileIsOpened) {
    test::TempDir dir;
    dir.write("notes.txt", "x");
    dir.write("noext", "x");
    // "missing.gif" is never written to the directory. It must still fail with the content error
    // and not a file error, which proves that the extension is checked before the file is opened.
    for (const char* name : {"anim.gif", "notes.txt", "noext", "missing.gif"}) {
        const auto part = ChatImageContent::imageLocal(fileUrlFromPath(dir / name));
        EXPECT_THROW(toJson(part), ChatContentError) << name;
    }
    try {
        // A data URL is refused as a local image even though it names a PNG type, because it has
        // no file name extension to go by.
        toJson(ChatImageContent::imageLocal("data:image/png;base64,AAAA"));
        FAIL();
    } catch (const ChatContentError& e) {
        EXPECT_STREQ(e.what(), "Only jpg, png and webp allowed");
    }
}

TEST(ChatImageContent, MissingFileFailsWithTheFileErrorAndNoBody) {
    test::TempDir dir;
    const Chat message{.role = Chat::Role::user,
                       .content = ChatContent::array(
                           {ChatImageContent::text("look"),
                            ChatImageContent::imageLocal(fileUrlFromPath(dir / "gone.png"))})};
    // The bad image is nested inside a message inside a query, and the file error must come out of
    // encodeJSON with its type and code intact. As the call throws, the caller gets no text
    // holding just the first part.
    try {
        encodeJSON(ChatQuery{.model = "m", .messages = {message}});
        FAIL() << "encoded a query with a missing image";
    } catch (const FileError& e) {
        EXPECT_EQ(e.code(), FileError::Code::notFound);
    }
}

TEST(ChatImageContent, DecodesEachShape) {
    struct Case {
        const char* json;
        ChatImageContent expected;
    };
    // The shape decides the case, not the URL scheme: an https URL nested under "image_url" still
    // becomes a local image. The re-encoding check after the loop picks its data URL row by index
    // 2, so keep that row in third place.
    const Case cases[] = {
        {R"({"type":"text","text":"hi"})", ChatImageContent::text("hi")},
        {R"({"type":"image_url","url":"https://x.test/a.png"})",
         ChatImageContent::imageRemote("https://x.test/a.png")},
        {R"({"type":"image_url","image_url":{"url":"data:image/png;base64,AAAA","detail":"high"}})",
         ChatImageContent::imageLocal("data:image/png;base64,AAAA")},
        {R"({"type":"image_url","image_url":{"url":"https://x.test/b.png"}})",
         ChatImageContent::imageLocal("https://x.test/b.png")},
        // A nested URL that does not parse falls back to the part's own "url".
        {R"({"type":"image_url","image_url":{"url":"not a url"},"url":"https://x.test/c.png"})",
         ChatImageContent::imageRemote("https://x.test/c.png")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeJSON<ChatImageContent>(c.json), c.expected) << c.json;

    // A decoded data URL has no file name extension, so it cannot be sent again.
    EXPECT_THROW(toJson(decodeJSON<ChatImageContent>(cases[2].json)), ChatContentError);
}

TEST(ChatImageContent, DecodingFailures) {
    // A nested URL that does not parse may fall back to the part's own "url", but an "image_url"
    // of the wrong type, or without its "url", fails at once with a path that names it. Type tags
    // are case-sensitive, and "image" is not accepted for "image_url".
    test::expectDecodingFailures<ChatImageContent>({
        {R"({"text":"x"})", Kind::keyNotFound, {}},
        {R"({"type":1})", Kind::typeMismatch, {"type"}},
        {R"({"type":"Text","text":"x"})", Kind::dataCorrupted, {"type"}},
        {R"({"type":"image","url":"x"})", Kind::dataCorrupted, {"type"}},
        {R"({"type":"text"})", Kind::keyNotFound, {}},
        {R"({"type":"image_url"})", Kind::keyNotFound, {}},
        {R"({"type":"image_url","image_url":"x"})", Kind::typeMismatch, {"image_url"}},
        {R"({"type":"image_url","image_url":{}})", Kind::keyNotFound, {"image_url"}},
        {R"({"type":"image_url","url":"bad url"})", Kind::dataCorrupted, {"url"}},
    });
    // The table above has no message column filled in, so the wording for an unknown type is
    // checked here.
    EXPECT_EQ(
        test::decodingError<ChatImageContent>(R"({"type":"video","url":"x"})").debugDescription(),
        "Invalid type");
}

// The same string under two different cases must not compare equal, since the cases are encoded
// differently.
TEST(ChatImageContent, EqualityIsPerCase) {
    EXPECT_NE(ChatImageContent::text("https://x.test/a.png"),
              ChatImageContent::imageRemote("https://x.test/a.png"));
    EXPECT_NE(ChatImageContent::imageLocal("u"), ChatImageContent::imageRemote("u"));
    EXPECT_EQ(ChatImageContent::imageLocal("u"), ChatImageContent::imageLocal("u"));
}

}  // namespace
}  // namespace morlane

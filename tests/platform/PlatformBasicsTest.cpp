/*
 * Checks the small platform helpers: fresh identifiers, Base64, file reading, MIME types, file
 * URLs and the user's folders. Most tests run a table of inputs against expected results. Those
 * that need files make them in a TempDir of their own, and the folder test also points the
 * environment at it. The helpers report failure in different ways, which the tests pin down:
 * readWholeFile throws, while decoding and MIME lookup return an empty optional and opening a
 * stream returns false.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "platform/Base64.h"
#include "platform/FileIO.h"
#include "platform/FileUrl.h"
#include "platform/MimeTypes.h"
#include "platform/UserFolders.h"
#include "platform/Uuid.h"
#include "tests/support/TempDir.h"

namespace morlane {
namespace {

TEST(Uuid, IsUpperCase36CharactersAndFresh) {
    // The form of a random (version 4) UUID: the third group starts with 4 and the fourth with 8,
    // 9, A or B. The match covers the whole string, so 32 digits and 4 hyphens make the 36
    // characters.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string id = makeUuidString();
        EXPECT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    // The set drops duplicates, so 100 entries mean that no identifier came twice.
    EXPECT_EQ(seen.size(), 100u);
}

// RFC 4648 section 10 test vectors.
TEST(Base64, EncodesRfcVectors) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(base64Encode(std::string_view(plain)), encoded);
        // The empty text must decode to empty bytes, not to an empty optional, which is kept for
        // malformed text.
        EXPECT_EQ(base64Decode(encoded), toBytes(plain)) << encoded;
    }
}

TEST(Base64, HasNoLineBreaksForLongInput) {
    // 3000 bytes are 1000 groups of three, each encoded as four characters, which gives 4000 with
    // no padding.
    const std::string input(3000, '\xff');
    const std::string encoded = base64Encode(input);
    EXPECT_EQ(encoded.find('\n'), std::string::npos);
    EXPECT_EQ(encoded.size(), 4000u);
    EXPECT_EQ(base64Decode(encoded), toBytes(input));
}

TEST(Base64, RejectsMalformedText) {
    // In order: a length that is no multiple of four, a single digit that cannot fill a byte,
    // padding in the middle, a character outside the alphabet, and padding at the start.
    for (const char* text : {"Zg=", "Z===", "Zg==Zg==", "Zm9v!A==", "=Zm9"}) {
        EXPECT_FALSE(base64Decode(text).has_value()) << text;
    }
}

TEST(FileIO, ReadsWholeFileAndReportsWhyItCannot) {
    test::TempDir dir;
    // The length is given because the string would otherwise end at the zero byte after "x".
    const auto file = dir.write("a.bin", std::string("x\0y\r\n", 5));
    EXPECT_EQ(readWholeFile(file), toBytes(std::string("x\0y\r\n", 5)));
    // An empty file is a valid result, not an error.
    EXPECT_TRUE(readWholeFile(dir.write("empty", "")).empty());

    try {
        readWholeFile(dir / "missing.png");
        FAIL() << "no error for a missing file";
    } catch (const FileError& e) {
        EXPECT_EQ(e.code(), FileError::Code::notFound);
        EXPECT_EQ(e.path(), dir / "missing.png");
    }
    try {
        // A folder exists but has no bytes to read, so its code differs from that of a missing
        // path.
        readWholeFile(dir.path());
        FAIL() << "no error for a folder";
    } catch (const FileError& e) {
        EXPECT_EQ(e.code(), FileError::Code::notAFile);
    }
}

TEST(FileIO, StreamReadsInChunks) {
    test::TempDir dir;
    FileInputStream stream(dir.write("data", std::string(2500, 'a')));
    ASSERT_TRUE(stream.open());
    std::uint8_t buffer[1024];
    std::vector<std::ptrdiff_t> counts;
    // A count of zero or less ends the loop. The 2500 bytes come as two full buffers of 1024 and a
    // rest of 452.
    for (std::ptrdiff_t n; (n = stream.read(buffer, sizeof buffer)) > 0;) counts.push_back(n);
    EXPECT_EQ(counts, (std::vector<std::ptrdiff_t>{1024, 1024, 452}));
    EXPECT_FALSE(FileInputStream(dir / "missing").open());
}

TEST(MimeTypes, LooksUpExtensionsIgnoringCase) {
    test::TempDir dir;
    // The table mixes a comment, runs of tabs, repeated spaces and several extensions for one
    // type.
    const MimeTypes table(dir.write("mime.types",
                                    "# comment\n"
                                    "application/pdf\t\t\t\tpdf\n"
                                    "text/plain  txt text  conf\n"
                                    "image/png png\n"));
    // The JPEG and WebP types are not in the file above, so they must come from the built-in
    // kinds. "gif" is in neither and finds nothing.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"pdf", "application/pdf"}, {"PDF", "application/pdf"}, {"conf", "text/plain"},
        {"png", "image/png"},       {"JPG", "image/jpeg"},      {"jpeg", "image/jpeg"},
        {"WebP", "image/webp"},     {"gif", std::nullopt},      {"", std::nullopt},
    };
    for (const auto& [extension, expected] : cases) {
        EXPECT_EQ(table.forExtension(extension), expected) << extension;
    }
}

TEST(MimeTypes, AlwaysKnowsChatImageKindsWithoutAFile) {
    // A table that cannot be read is no error; just the built-in kinds remain, and "txt" is not
    // one of them.
    const MimeTypes table("/nonexistent/mime.types");
    EXPECT_EQ(table.forExtension("png"), "image/png");
    EXPECT_EQ(table.forExtension("jpg"), "image/jpeg");
    EXPECT_EQ(table.forExtension("txt"), std::nullopt);
}

TEST(MimeTypes, SystemTableKnowsCommonTypes) {
    EXPECT_EQ(MimeTypes::system().forExtension("pdf"), "application/pdf");
    // GIF is not built in, as the lookup test shows, so this answer depends on the table of the
    // system running the tests.
    EXPECT_EQ(MimeTypes::system().forExtension("GIF"), "image/gif");
}

TEST(FileUrl, ReadsPathsAndComponents) {
    struct Case {
        const char* url;
        const char* path;
        const char* last;
        const char* extension;
    };
    // Escapes are decoded and the extension keeps its case. A leading dot starts no extension, and
    // only the last of several counts. A web address passes through pathFromFileUrl unchanged, but
    // its query and fragment are left out of the last component.
    const Case cases[] = {
        {"file:///tmp/a%20b/photo.JPG", "/tmp/a b/photo.JPG", "photo.JPG", "JPG"},
        {"/tmp/notes.txt", "/tmp/notes.txt", "notes.txt", "txt"},
        {"file:///tmp/noext", "/tmp/noext", "noext", ""},
        {"file:///tmp/.hidden", "/tmp/.hidden", ".hidden", ""},
        {"https://example.com/img/cat.png?size=2#x", "https://example.com/img/cat.png?size=2#x",
         "cat.png", "png"},
        {"file:///tmp/archive.tar.gz", "/tmp/archive.tar.gz", "archive.tar.gz", "gz"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pathFromFileUrl(c.url).string(), c.path) << c.url;
        EXPECT_EQ(lastPathComponent(c.url), c.last) << c.url;
        EXPECT_EQ(pathExtension(c.url), c.extension) << c.url;
    }
}

TEST(FileUrl, RoundTripsAwkwardPaths) {
    // Unescaped, the "#" and "?" would read as the start of a fragment or query, and the "%" as
    // the start of an escape.
    const std::filesystem::path path = "/tmp/dir with space/100%/é#?.png";
    const std::string url = fileUrlFromPath(path);
    EXPECT_TRUE(url.starts_with("file:///tmp/dir%20with%20space/100%25/"));
    EXPECT_EQ(pathFromFileUrl(url), path);
    EXPECT_TRUE(isWellFormedUrl(url));
}

TEST(FileUrl, TellsWellFormedUrls) {
    // A scheme is not required: a relative path passes as well. What counts is the characters, and
    // that each "%" is followed by two hex digits.
    for (const char* good : {"https://a.b/c?d=e#f",
                             "data:image/png;base64,iVBO+/=", "relative/path", "file:///x%41"}) {
        EXPECT_TRUE(isWellFormedUrl(good)) << good;
    }
    for (const char* bad : {"", "has space", "a<b", "100%", "%zz", "line\nbreak", "quote\"d"}) {
        EXPECT_FALSE(isWellFormedUrl(bad)) << bad;
    }
}

TEST(FileUrl, TellsLocalFilesFromRemoteAddresses) {
    // A plain absolute path counts as local too, while a relative one does not.
    for (const char* local : {"file:///home/a/b.png", "/home/a/b.png"}) {
        EXPECT_TRUE(isFileUrl(local)) << local;
    }
    for (const char* remote : {"https://a.b/c.png", "relative/b.png", "", "File:/x", "ftp://x"}) {
        EXPECT_FALSE(isFileUrl(remote)) << remote;
    }
}

TEST(UserFolders, FollowXdgVariablesAndHome) {
    test::TempDir dir;
    test::ScopedEnv home("HOME", dir.path().string());
    test::ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").string());
    test::ScopedEnv cache("XDG_CACHE_HOME", (dir / "cache").string());
    ::unsetenv("XDG_DOCUMENTS_DIR");
    ::unsetenv("XDG_DOWNLOAD_DIR");
    // With no variable set and no user-dirs.dirs written yet, the folder falls back to one under
    // HOME.
    EXPECT_EQ(documentsFolder(), dir / "Documents");
    EXPECT_EQ(cachesFolder(), dir / "cache");
    {
        // An empty variable counts as unset, so the default under HOME applies.
        test::ScopedEnv data("XDG_DATA_HOME", "");
        EXPECT_EQ(dataFolder(), dir / ".local" / "share");
    }
    {
        test::ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
        EXPECT_EQ(dataFolder(), dir / "data");
    }

    // Written after the first lookup, so the next calls must read the file afresh. "$HOME" is
    // replaced by the variable's value, and an absolute path is taken as it stands.
    dir.write("config/user-dirs.dirs",
              "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_DOWNLOAD_DIR=\"/srv/dl\"\n");
    EXPECT_EQ(documentsFolder(), dir / "Dokumente");
    EXPECT_EQ(downloadsFolder(), std::filesystem::path("/srv/dl"));

    // The environment variable wins over the entry in the file.
    test::ScopedEnv docs("XDG_DOCUMENTS_DIR", (dir / "explicit").string());
    EXPECT_EQ(documentsFolder(), dir / "explicit");
}

}  // namespace
}  // namespace morlane

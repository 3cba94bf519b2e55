/*
 * Tests how file records for messages and assistants are built, converted into each other, and
 * exchanged with the cloud as field maps. The message file and the assistant file share the rule
 * for the name, so one table drives both. The outgoing direction checks exact field maps. The
 * incoming direction starts from a minimal valid record and changes one or two fields at a time,
 * using a temporary folder to have one file that exists and one that does not.
 */
#include "store/ChatAssistantFile.h"

#include <gtest/gtest.h>

#include "platform/FileUrl.h"
#include "tests/support/TempDir.h"

namespace morlane::test {
namespace {

// A given name wins over the URL. Otherwise the last path component is used, with the query cut
// off and escapes decoded, so ".../b%20c.png?x=1" gives "b c.png". With neither name nor URL, the
// name stays unset.
TEST(ChatMessageFileTest, NameFallsBackToTheUrlsLastComponent) {
    const struct {
        std::optional<std::string> url, name, expected;
    } cases[] = {
        {"file:///home/u/report.pdf", std::nullopt, "report.pdf"},
        {"https://files.example/a/b%20c.png?x=1", std::nullopt, "b c.png"},
        {"file:///home/u/report.pdf", "Quarterly", "Quarterly"},
        {std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, "given", "given"},
    };
    for (const auto& c : cases) {
        const auto file = ChatMessageFile::make("F", "M", ChatFileType::file, c.url, c.name,
                                                ChatFileMode::remove);
        EXPECT_EQ(file.name, c.expected) << c.url.value_or("-");
        EXPECT_EQ(ChatAssistantFile::make("F", "A", ChatFileType::file, c.url, c.name,
                                          ChatFileMode::none, std::nullopt, false)
                      .name,
                  c.expected);
    }
}

TEST(ChatAssistantFileTest, FromAMessageFileTakesTheNameFromTheUrl) {
    // The second argument is the id of the owner. For a message file that is the message, and the
    // conversion carries "A9" over as the assistant's id.
    const auto named =
        ChatMessageFile::make("F1", "A9", ChatFileType::image, "file:///docs/report.pdf",
                              "Something else", ChatFileMode::remove, Bytes{1});
    const auto file = ChatAssistantFile::fromMessageFile(named);
    EXPECT_EQ(file.id, "F1");
    EXPECT_EQ(file.assistantId, "A9");
    EXPECT_EQ(file.type, ChatFileType::image);
    EXPECT_EQ(file.url, "file:///docs/report.pdf");
    // Here the URL decides and "Something else" is lost, the opposite of what make does with a
    // given name. Without a URL the result has no name at all, even though the source was called
    // "Named".
    EXPECT_EQ(file.name, "report.pdf");
    EXPECT_EQ(file.mode, ChatFileMode::remove);
    EXPECT_EQ(file.thumbnailImage, Bytes{1});
    EXPECT_FALSE(file.isInCloud);
    const auto bare = ChatAssistantFile::fromMessageFile(ChatMessageFile::make(
        "F2", "A9", ChatFileType::file, std::nullopt, "Named", ChatFileMode::none));
    EXPECT_FALSE(bare.name);
}

TEST(ChatAssistantFileTest, CloudValues) {
    const auto full = ChatAssistantFile::make("F1", "A1", ChatFileType::image, "file:///x/y.png",
                                              "Y", ChatFileMode::download, std::nullopt, false);
    // The record says it is in the cloud although the object itself does not, because these are
    // the values as they will stand once uploaded.
    EXPECT_EQ(full.cloudValues(), (CloudFields{{"id", "F1"},
                                               {"type", "image"},
                                               {"url", "file:///x/y.png"},
                                               {"assistantId", "A1"},
                                               {"name", "Y"},
                                               {"mode", "download"},
                                               {"isInCloud", true}}));
    const auto bare = ChatAssistantFile::make("F2", "A1", ChatFileType::file, std::nullopt,
                                              std::nullopt, ChatFileMode::none, std::nullopt, true);
    // Unset url and name are left out of the map and not sent as empty values.
    EXPECT_EQ(bare.cloudValues(), (CloudFields{{"id", "F2"},
                                               {"type", "file"},
                                               {"assistantId", "A1"},
                                               {"mode", "none"},
                                               {"isInCloud", true}}));
    const auto item = bare.cloudItem();
    EXPECT_EQ(item.table, Table::chatAssistantFile);
    // The record name joins table name and id with an underscore, which keeps equal ids from
    // different tables apart.
    EXPECT_EQ(item.recordName, "chatAssistantFile_F2");
}

TEST(ChatAssistantFileTest, FromACloudRecord) {
    TempDir dir;
    const auto existing = fileUrlFromPath(dir.write("here.pdf", "x"));
    // Only the path is formed and nothing is written, so this is a valid file URL without a file
    // behind it.
    const auto missing = fileUrlFromPath(dir / "gone.pdf");
    auto record = [](CloudFields fields) {
        return CloudRecord{"chatAssistantFile", "chatAssistantFile_F", std::move(fields)};
    };
    // These four fields are the smallest set that decodes. The loop at the end takes them away one
    // by one to show that each is required.
    const CloudFields base{
        {"id", "F"}, {"type", "image"}, {"assistantId", "A"}, {"mode", "download"}};
    // Works on a copy, so base stays minimal for every row; a key that is already present gets
    // replaced.
    auto with = [&](CloudFields extra) {
        auto fields = base;
        for (auto& [k, v] : extra) fields[k] = v;
        return fields;
    };

    const auto plain = ChatAssistantFile::fromCloudRecord(record(base));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->id, "F");
    EXPECT_EQ(plain->assistantId, "A");
    EXPECT_EQ(plain->type, ChatFileType::image);
    EXPECT_EQ(plain->mode, ChatFileMode::download);
    EXPECT_TRUE(plain->isInCloud);
    EXPECT_FALSE(plain->url);
    EXPECT_FALSE(plain->name);

    // Values that are present but unusable do not reject the record. Type matching is exact, so
    // "Image" becomes file, and an unknown mode becomes remove. A URL that is dropped gives no
    // name either, so only the row that brings its own name "N" still has one.
    const struct {
        const char* name;
        CloudFields fields;
        ChatFileType type;
        ChatFileMode mode;
        std::optional<std::string> url, fileName;
    } cases[] = {
        {"other type is file",
         with({{"type", "Image"}}),
         ChatFileType::file,
         ChatFileMode::download,
         {},
         {}},
        {"unknown mode is remove",
         with({{"mode", "delete"}}),
         ChatFileType::image,
         ChatFileMode::remove,
         {},
         {}},
        {"existing local file kept and names it", with({{"url", existing}}), ChatFileType::image,
         ChatFileMode::download, existing, "here.pdf"},
        {"missing local file dropped",
         with({{"url", missing}, {"name", "N"}}),
         ChatFileType::image,
         ChatFileMode::download,
         {},
         "N"},
        {"non-text url dropped",
         with({{"url", std::int64_t{3}}}),
         ChatFileType::image,
         ChatFileMode::download,
         {},
         {}},
        {"malformed url dropped",
         with({{"url", "not a url"}}),
         ChatFileType::image,
         ChatFileMode::download,
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = ChatAssistantFile::fromCloudRecord(record(c.fields));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->type, c.type);
        EXPECT_EQ(file->mode, c.mode);
        EXPECT_EQ(file->url, c.url);
        EXPECT_EQ(file->name, c.fileName);
    }

    for (const char* key : {"id", "type", "assistantId", "mode"}) {
        auto fields = base;
        fields.erase(key);
        EXPECT_FALSE(ChatAssistantFile::fromCloudRecord(record(fields))) << "without " << key;
        // The erased key comes back holding a number, which must be refused just like a missing
        // field: required fields have to be text.
        fields[key] = std::int64_t{1};
        EXPECT_FALSE(ChatAssistantFile::fromCloudRecord(record(fields))) << "number " << key;
    }
}

}  // namespace
}  // namespace morlane::test

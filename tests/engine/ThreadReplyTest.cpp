/*
 * Checks how a thread message becomes a reply: text with numbered markers, citation lines below
 * it, and files to download. Small builders assemble the message, ThreadReply::from() converts it
 * with a map from file ids to names, and filesOf() reduces the resulting files to what a table row
 * can compare. The names have to be known before the conversion, and citedFileIds() tells which
 * ids need one. The remaining tables pin down the helpers for cleaning names, taking a name from
 * an address and estimating tokens.
 */
#include "engine/ThreadReply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morlane {
namespace {

using Annotation = ThreadMessageContent::MessageText::Annotation;

// Builds the annotation for a produced file: the text is the passage to replace in the message,
// and the id becomes the id of the download.
Annotation path(std::string text, std::string fileId) {
    return Annotation::filePath({.text = std::move(text), .filePath = {std::move(fileId)}});
}

// Builds a citation. The quote ends up in the line below the text, next to the name found for the
// file id.
Annotation cite(std::string text, std::string fileId, std::string quote) {
    return Annotation::fileCitation(
        {.text = std::move(text), .fileCitation = {std::move(fileId), std::move(quote)}});
}

// The order of the annotations matters, as the position in this vector becomes the number in the
// marker.
ThreadMessageContent text(std::string value, std::vector<Annotation> annotations = {}) {
    return ThreadMessageContent::text({std::move(value), std::move(annotations)});
}

ThreadMessageContent image(std::string fileId) {
    return ThreadMessageContent::image({std::move(fileId)});
}

ThreadMessage message(std::vector<ThreadMessageContent> content,
                      Chat::Role role = Chat::Role::assistant) {
    return {.id = "msg_1", .role = role, .content = std::move(content)};
}

// A file as the table compares it: id, url, name, kind, mode, message id.
struct FileView {
    std::string id;
    std::optional<std::string> url;
    std::optional<std::string> name;
    bool operator==(const FileView&) const = default;
};

std::vector<FileView> filesOf(const ThreadReply& reply) {
    std::vector<FileView> out;
    for (const auto& file : reply.files) {
        // These values are the same for all files of a reply, so they are asserted here and left
        // out of the table rows.
        EXPECT_EQ(file->type, ChatFileType::file);
        EXPECT_EQ(file->mode, ChatFileMode::download);
        EXPECT_EQ(file->messageId, reply.messageId);
        EXPECT_FALSE(file->thumbnailImage.has_value());
        out.push_back({file->id, file->url, file->name});
    }
    return out;
}

TEST(ThreadReplyTest, TurnsAThreadMessageIntoReplyTextAndFiles) {
    // Only cited files are looked up here; a produced file takes its name from its address. The
    // name of file-b holds path separators and dots on purpose, to show that names from the map
    // are cleaned too.
    const std::map<std::string, std::string> names = {
        {"file-a", "notes.pdf"}, {"file-b", "data/../../secret.txt"}, {"file-c", "plan.md"}};
    struct Case {
        const char* name;
        std::vector<ThreadMessageContent> content;
        std::string text;
        std::vector<FileView> files;
    };
    // Markers count from 0 within one text item, and both kinds of annotation share the count. In
    // "See X and Y", X is a file and takes [0], so the citation of Y is [1] in the text and in its
    // line below, although it is the first citation. The count restarts with each text item, which
    // is why two lines starting with [0] can follow one another. Text without citations still ends
    // with a line break.
    const std::vector<Case> cases = {
        {"no annotations: the value and one line break",
         {text("Hello there.")},
         "Hello there.\n",
         {}},
        {"a produced file: marker in place, a download named after the address",
         {text("Saved to sandbox:/mnt/data/report.csv for you.",
               {path("sandbox:/mnt/data/report.csv", "file-r")})},
         "Saved to [0] for you.\n",
         {{"file-r", "sandbox:/mnt/data/report.csv", "report.csv"}}},
        {"two citations: markers, then one line each after a line break",
         {text("A【1†source】 and B【2†source】.",
               {cite("【1†source】", "file-a", "first quote"),
                cite("【2†source】", "file-c", "second quote")})},
         "A[0] and B[1].\n[0] first quote from notes.pdf\n[1] second quote from plan.md",
         {}},
        {"a citation after a file keeps its own position",
         {text("See X and Y", {path("X", "file-x"), cite("Y", "file-a", "q")})},
         "See [0] and [1]\n[1] q from notes.pdf",
         {{"file-x", "X", "X"}}},
        {"every occurrence of a passage is marked",
         {text("ab ab ab", {cite("ab", "file-a", "q")})},
         "[0] [0] [0]\n[0] q from notes.pdf",
         {}},
        {"an empty passage marks nothing",
         {text("abc", {cite("", "file-a", "q")})},
         "abc\n[0] q from notes.pdf",
         {}},
        {"a passage that is no address: a file without address or name",
         {text("see my file", {path("my file", "file-m")})},
         "see [0]\n",
         {{"file-m", std::nullopt, std::nullopt}}},
        {"only an image: no text, no line break, no file", {image("file-img")}, "", {}},
        {"a later text item replaces the text but repeats earlier citations",
         {text("one X", {cite("X", "file-a", "q1")}), image("file-img"),
          text("two Y", {cite("Y", "file-c", "q2")})},
         "two [0]\n[0] q1 from notes.pdf\n[0] q2 from plan.md",
         {}},
        {"a cited file name from the service is cleaned",
         {text("Z", {cite("Z", "file-b", "q")})},
         "[0]\n[0] q from data_._._secret.txt",
         {}},
        {"a produced file's name is decoded, then cleaned",
         {text("F: sandbox:/mnt/data/..%2F..%2Fetc%2Fpasswd",
               {path("sandbox:/mnt/data/..%2F..%2Fetc%2Fpasswd", "file-p")})},
         "F: [0]\n",
         {{"file-p", "sandbox:/mnt/data/..%2F..%2Fetc%2Fpasswd", "._._etc_passwd"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole message is converted in one call, so a row with several content items also
        // checks how they are combined.
        const auto reply = ThreadReply::from(message(c.content), names);
        EXPECT_EQ(reply.content, c.text);
        EXPECT_EQ(filesOf(reply), c.files);
        EXPECT_EQ(reply.messageId, "msg_1");
        EXPECT_EQ(reply.role, Chat::Role::assistant);
    }
}

TEST(ThreadReplyTest, CitedFilesAreListedInTheOrderTheirNamesAreNeeded) {
    const auto m = message({text("a", {cite("a", "f1", "q"), path("b", "f2")}), image("f3"),
                            text("c", {cite("c", "f4", "q"), cite("c", "f1", "q")})});
    // The path annotation f2 and the image f3 are left out, since their names are never looked up.
    // f1 is cited twice and listed twice, so a caller must expect duplicates.
    EXPECT_EQ(ThreadReply::citedFileIds(m), (std::vector<std::string>{"f1", "f4", "f1"}));
}

TEST(ThreadReplyTest, KeepsTheRoleOfTheThreadMessage) {
    // An empty name map is enough here because the message cites nothing.
    const auto reply = ThreadReply::from(message({text("hi")}, Chat::Role::user), {});
    EXPECT_EQ(reply.role, Chat::Role::user);
}

TEST(ThreadReplyTest, CleansFileNamesFromTheService) {
    struct Case {
        std::string name;
        std::optional<std::string> cleaned;
    };
    // Slashes and backslashes become underscores, runs of dots shrink to one, control characters
    // vanish and outer blanks are trimmed. So "../../etc/passwd" gives "._._etc_passwd". Control
    // characters have to go before dots are merged: "a.\x01.b" first becomes "a..b" and then
    // "a.b". A name with nothing left but a dot counts as no name. A byte that is not valid UTF-8
    // is replaced, not dropped. The explicit length 12 keeps the text after the embedded NUL,
    // which a plain literal would lose.
    const std::vector<Case> cases = {
        {"report.csv", "report.csv"},
        {"résumé 2024.pdf", "résumé 2024.pdf"},
        {"a/b\\c.txt", "a_b_c.txt"},
        {"../../etc/passwd", "._._etc_passwd"},
        {"a..b", "a.b"},
        {"a.\x01.b", "a.b"},
        {"..", std::nullopt},
        {"...", std::nullopt},
        {"", std::nullopt},
        {"  \t ", std::nullopt},
        {"  padded.txt ", "padded.txt"},
        {std::string("nul\0byte.txt", 12), "nulbyte.txt"},
        {"tab\there\nnew\x7f.txt", "tabherenew.txt"},
        {"c1\xC2\x85.txt", "c1.txt"},
        {"\xE2\x80\xAEtxt.exe", "txt.exe"},
        {"bad\xFF.txt", "bad\xEF\xBF\xBD.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cleanFileName(c.name), c.cleaned);
    }
}

TEST(ThreadReplyTest, NamesAProducedFileAfterItsAddress) {
    struct Case {
        std::string url;
        std::optional<std::string> name;
    };
    // Query and fragment are cut off, a closing slash is ignored, and the last path segment is
    // decoded and then cleaned. Decoding must come before cleaning: "%2E%2E" looks harmless until
    // it turns into "..", which leaves no name. A host without a path gives no name either.
    const std::vector<Case> cases = {
        {"sandbox:/mnt/data/report.csv", "report.csv"},
        {"sandbox:/mnt/data/my%20report.csv", "my report.csv"},
        {"sandbox:/mnt/data/", "data"},
        {"https://example.com/x/y.csv?download=1#top", "y.csv"},
        {"https://example.com", std::nullopt},
        {"sandbox:/mnt/data/%2E%2E", std::nullopt},
        {"sandbox:/mnt/data/a%00b%0A.csv", "ab.csv"},
        {"plain.txt", "plain.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(fileNameFromUrl(c.url), c.name);
    }
}

TEST(ThreadReplyTest, EstimatesTokensByRole) {
    struct Case {
        Chat::Role role;
        std::int64_t estimate;
    };
    // Each role turns the same count of 5 into its own estimate, so a change to one role shows in
    // one row.
    const std::vector<Case> cases = {
        {Chat::Role::assistant, 5},
        {Chat::Role::user, 12},
        {Chat::Role::system, 9},
        {Chat::Role::function, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.role));
        EXPECT_EQ(ThreadReply::tokenEstimate(5, c.role), c.estimate);
        // Without a count the estimate is 0 for these roles, including user and system, whose
        // estimates otherwise exceed the count.
        EXPECT_EQ(ThreadReply::tokenEstimate(std::nullopt, c.role), 0);
    }
}

}  // namespace
}  // namespace morlane

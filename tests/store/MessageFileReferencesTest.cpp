/*
 * Checks which attachment locations referencedLocalFiles counts as files on this machine. The rows
 * are inserted with plain SQL, so the stored text is exactly what the test spells out.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "store/MessageFileReferences.h"
#include "tests/store/StoreFixture.h"

namespace morlane {
namespace {

class MessageFileReferencesTest : public test::StoreFixture {};

// What the attachments' stored locations say about local files.
TEST_F(MessageFileReferencesTest, ListsTheLocalFilesOfEveryAttachmentDecoded) {
    // The message below belongs to this conversation and the attachments belong to the message, so
    // the rows go in from the outside in.
    insertConversation("C1");
    exec(
        "INSERT INTO chatMessage (id, role, content, createdAt, markdownH, isLoaded, token, "
        "conversationId, isInCloud) VALUES ('M1', 'user', 'hi', '2024-01-01 00:00:00.000', 0, 1, "
        "0, 'C1', 0)");
    struct Row {
        const char* id;
        const char* url;  // null: no location stored
    };
    // Five rows yield three paths. "%20" becomes a space and "%2B" a plus sign, the host
    // "localhost" is dropped, and a bare path is taken as it is. The web address and the missing
    // location add nothing.
    const Row rows[] = {
        {"F1", "file:///home/a/Screenshot/Screen%20Shot%202024-05-01%20at%2009.15.30.png"},
        {"F2", "/home/a/plain.png"},
        {"F3", "https://files.example/remote.png"},
        {"F4", nullptr},
        {"F5", "file://localhost/home/a/host%2Bform.pdf"},
    };
    for (const auto& row : rows) {
        const std::string url = row.url ? "'" + std::string(row.url) + "'" : "NULL";
        exec("INSERT INTO chatMessageFile (id, url, name, mode, type, messageId) VALUES ('" +
             std::string(row.id) + "', " + url + ", 'n', 'none', 'image', 'M1')");
    }
    auto files = referencedLocalFiles(db().dbWriter());
    // Sorted before comparing, so the test does not depend on the order in which the rows are
    // read.
    std::ranges::sort(files);
    EXPECT_EQ(files, (std::vector<std::filesystem::path>{
                         "/home/a/Screenshot/Screen Shot 2024-05-01 at 09.15.30.png",
                         "/home/a/host+form.pdf", "/home/a/plain.png"}));
}

TEST_F(MessageFileReferencesTest, NoAttachmentsNoFiles) {
    EXPECT_TRUE(referencedLocalFiles(db().dbWriter()).empty());
}

}  // namespace
}  // namespace morlane

// Records saved together with their children must be stored whole or not at
// all: a crash between the parent's row and its children's would leave, say,
// a message without its attachments. A trigger that fails the second file's
// insert stands in for the crash.

#include <gtest/gtest.h>

#include <functional>

#include "store/ChatAssistant.h"
#include "store/ChatMessage.h"
#include "tests/store/StoreDoubles.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/CapturedConsole.h"

namespace morlane::test {
namespace {

using Names = std::vector<std::string>;

// The id is always M1, so saving a second one edits the stored message instead of adding another.
ChatMessage savedMessage(std::string content, const Names& fileIds) {
    ChatMessage m("M1", std::nullopt, "C1", Chat::Role::user, std::move(content),
                  dateFromMilliseconds(1700000000000), 1, 13, {}, false);
    for (const auto& id : fileIds)
        m.files.push_back(std::make_shared<ChatMessageFile>(ChatMessageFile::make(
            id, "M1", ChatFileType::image, std::nullopt, std::nullopt, ChatFileMode::none)));
    return m;
}

// Uses the fixed id B, because A1 is already stored and owns conversation C1. The icon I1 comes
// from SetUp too.
ChatAssistant savedAssistant(std::string name, const Names& fileIds) {
    ChatAssistant a;
    a.id = "B";
    a.createdAt = 1;
    a.model = "gpt-4";
    a.name = std::move(name);
    a.tabIconId = "I1";
    for (const auto& id : fileIds)
        a.files.push_back(std::make_shared<ChatAssistantFile>(
            ChatAssistantFile::make(id, "", ChatFileType::file, "file:///tmp/" + id + ".pdf",
                                    std::nullopt, ChatFileMode::none, std::nullopt, false)));
    return a;
}

class SaveWithChildrenTest : public StoreFixture {
protected:
    void SetUp() override { insertConversation("C1"); }

    // ABORT undoes only the failing statement and leaves an open transaction open, so rows written
    // before it vanish only if the save rolls back. The trigger has a fixed name and must be
    // dropped before the next one is created.
    void crashOnInsertOf(const std::string& childTable, const std::string& childId) {
        exec("CREATE TRIGGER crash BEFORE INSERT ON " + childTable + " WHEN NEW.id = '" + childId +
             "' BEGIN SELECT RAISE(ABORT, 'simulated crash'); END");
    }

    // Shared by all cases of a test, so its list of uploads keeps growing from one case to the
    // next.
    RecordingCloudService cloud;
};

// Runs new and edited parents of both kinds through the same steps. For an edited message, "new"
// and F1 are written before F2 fails, yet "old" with F1 alone must be what remains.
TEST_F(SaveWithChildrenTest, AFailureAfterTheParentsRowLeavesTheStoredStateAsItWas) {
    struct Case {
        const char* name;
        // What is stored before; nothing when empty.
        std::function<void()> storeBefore;
        // Kept as a function so that it can run later, once the trigger is in place.
        std::function<SaveResult()> save;
        // Must select a text column first, since the check below reads the first value of each row
        // as a string.
        std::string parentSql;
        Names parentBefore;
        std::string childTable;
        Names childrenBefore;
    } cases[] = {
        {"new message",
         [] {},
         [&] {
             return savedMessage("new", {"F1", "F2"}).saveWithFiles(db());
         },
         "SELECT content FROM chatMessage",
         {},
         "chatMessageFile",
         {}},
        {"edited message",
         [&] { savedMessage("old", {"F1"}).saveWithFiles(db()); },
         [&] {
             return savedMessage("new", {"F1", "F2"}).saveWithFiles(db());
         },
         "SELECT content FROM chatMessage",
         {"old"},
         "chatMessageFile",
         {"F1"}},
        {"new assistant",
         [] {},
         [&] {
             return savedAssistant("new", {"F1", "F2"}).saveWithFiles(db(), cloud);
         },
         "SELECT name FROM chatAssistant WHERE id = 'B'",
         {},
         "chatAssistantFile",
         {}},
        // The edit replaces the stored files: their deletion must not stay either.
        {"edited assistant",
         [&] { savedAssistant("old", {"F1"}).saveWithFiles(db(), cloud); },
         [&] { return savedAssistant("new", {"F2"}).saveWithFiles(db(), cloud); },
         "SELECT name FROM chatAssistant WHERE id = 'B'",
         {"old"},
         "chatAssistantFile",
         {"F1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left, so that each starts from its own storeBefore.
        exec("DELETE FROM chatMessage");
        // Deletes only B: A1 has to stay, as C1 belongs to it.
        exec("DELETE FROM chatAssistant WHERE id = 'B'");
        c.storeBefore();
        // Taken after storeBefore, whose successful save may itself upload something.
        const auto uploadsBefore = cloud.uploads.size();
        crashOnInsertOf(c.childTable, "F2");

        // Starts out as a success, so a save that never ran could not pass as the expected
        // failure.
        SaveResult result = true;
        const auto out = capturedConsole([&] { result = c.save(); });
        // Dropped before any check, because a failed ASSERT leaves the test at once.
        exec("DROP TRIGGER crash");

        // Has to stop the test here, since reading the error out of a successful result would
        // throw.
        ASSERT_FALSE(succeeded(result));
        EXPECT_NE(std::get<DatabaseError>(result).description().find("simulated crash"),
                  std::string::npos);
        EXPECT_NE(out.find("simulated crash"), std::string::npos) << out;
        Names parent;
        for (const auto& row : query(c.parentSql))
            parent.push_back(std::get<std::string>(row.values()[0]));
        // An empty list means that the parent must not exist at all.
        EXPECT_EQ(parent, c.parentBefore);
        EXPECT_EQ(texts(c.childTable, "id"), c.childrenBefore);
        EXPECT_EQ(cloud.uploads.size(), uploadsBefore) << "nothing stored, nothing uploaded";
    }
}

}  // namespace
}  // namespace morlane::test

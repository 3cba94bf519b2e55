#include "store/SchemaChanges.h"

#include <string>

#include "store/MorlaneIcon.h"

namespace morlane {

namespace {

constexpr std::string_view promptColumns = "id, name, prompt, iconURL, isInCloud, state, created";

constexpr std::string_view linkedChatPrompt = R"(CREATE TABLE IF NOT EXISTS "chatPrompt" (
  "id" TEXT PRIMARY KEY,
  "name" TEXT NOT NULL,
  "prompt" TEXT NOT NULL,
  "iconURL" TEXT NOT NULL,
  "isInCloud" BOOLEAN NOT NULL,
  "state" INTEGER NOT NULL,
  "created" DATE NOT NULL,
  "tabIconId" TEXT,
  FOREIGN KEY ("tabIconId") REFERENCES "morlaneIcon"("id")))";

// Renaming a table makes SQLite rewrite the foreign keys of other tables to
// the new name, so the conversations' link would follow the old prompt table
// and dangle once it is dropped. The legacy rename leaves them naming
// "chatPrompt", which is the rebuilt table.
void renameKeepingForeignKeys(Connection& connection, std::string_view from, std::string_view to) {
    connection.execute("PRAGMA legacy_alter_table = ON");
    try {
        connection.execute("ALTER TABLE " + quotedIdentifier(from) + " RENAME TO " +
                           quotedIdentifier(to));
    } catch (...) {
        // The rename's error is the one to report, not the pragma's.
        connection.tryExecute("PRAGMA legacy_alter_table = OFF");
        throw;
    }
    connection.execute("PRAGMA legacy_alter_table = OFF");
}

}  // namespace

void addMessageFontSize(Connection& connection) {
    connection.execute("ALTER TABLE \"chatMessage\" ADD COLUMN \"fontSize\" INTEGER DEFAULT 13");
    connection.schemaChanged();
}

void addMessageEndedByError(Connection& connection) {
    connection.execute(
        "ALTER TABLE \"chatMessage\" ADD COLUMN \"endedByError\" BOOLEAN NOT NULL DEFAULT 0");
    connection.schemaChanged();
}

void rebuildChatPromptTable(Connection& connection) {
    connection.execute("delete from morlaneIcon");
    renameKeepingForeignKeys(connection, "chatPrompt", "newChatPrompt");
    connection.execute(linkedChatPrompt);
    connection.execute("INSERT INTO chatPrompt (" + std::string(promptColumns) + ")\nSELECT " +
                       std::string(promptColumns) + " FROM newChatPrompt");
    connection.execute("DROP TABLE newChatPrompt");
    connection.schemaChanged();
}

void seedDefaultTabIcon(Connection& connection) {
    auto insert = connection.prepare(
        "INSERT OR IGNORE INTO \"morlaneIcon\" (\"id\", \"name\", \"url\", \"created\", "
        "\"isInCloud\") VALUES (?, 'default', ?, '1970-01-01 00:00:00.000', 1)");
    insert.bind(1, std::string(defaultTabIconId));
    insert.bind(2, std::string(bundledIconPlaceholderUrl));
    insert.run();
}

void addHistoryIndexes(Connection& connection) {
    connection.execute(
        "CREATE INDEX IF NOT EXISTS \"chatConversation_created_id\" "
        "ON \"chatConversation\" (\"created\", \"id\")");
    connection.execute(
        "CREATE INDEX IF NOT EXISTS \"chatMessage_conversationId\" "
        "ON \"chatMessage\" (\"conversationId\")");
    connection.execute(
        "CREATE INDEX IF NOT EXISTS \"chatMessageFile_messageId\" "
        "ON \"chatMessageFile\" (\"messageId\")");
}

}  // namespace morlane

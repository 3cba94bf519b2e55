/*
 * Holds the CREATE TABLE text for two generations of the database file and runs the set that fits
 * a given one. tableDefinition picks a table's text, or none where that generation lacks the
 * table, and createTables walks allTables and executes what it gets. Some tables keep one name but
 * differ between generations, so the version must match the file being opened. The texts are
 * starting points: later migrations alter them, and a column that a migration adds must not also
 * be added here.
 */
#include "store/Schema.h"

namespace morlane {

namespace {

// The primary key allows one token row per zone, and tokenData may be NULL. SQLite gives DATE
// columns numeric affinity, but text such as "1970-01-01 00:00:00.000" is no number and stays
// text.
constexpr std::string_view cloudToken = R"(CREATE TABLE IF NOT EXISTS "cloudToken" (
  "zoneName" TEXT PRIMARY KEY,
  "tokenData" BLOB,
  "createdAt" DATE NOT NULL))";

constexpr std::string_view morlaneIcon = R"(CREATE TABLE IF NOT EXISTS "morlaneIcon" (
  "id" TEXT PRIMARY KEY,
  "name" TEXT NOT NULL,
  "url" TEXT NOT NULL,
  "created" DATE NOT NULL,
  "isInCloud" BOOLEAN NOT NULL))";

// With foreign keys enforced, an assistant that takes the default tabIconId can be inserted only
// once morlaneIcon has a row with that id. The link has no ON DELETE action, so an icon still in
// use cannot be deleted.
constexpr std::string_view chatAssistant = R"(CREATE TABLE IF NOT EXISTS "chatAssistant" (
  "id" TEXT PRIMARY KEY,
  "object" TEXT NOT NULL DEFAULT 'assistant',
  "created_at" INTEGER NOT NULL,
  "model" TEXT NOT NULL DEFAULT 'gpt-3.5-turbo',
  "name" TEXT NOT NULL,
  "instructions" TEXT NOT NULL,
  "description" TEXT,
  "api" INTEGER NOT NULL DEFAULT 1,
  "tabIconId" TEXT NOT NULL DEFAULT '65a8641f-f1f0-4744-ab69-f57a89208a02',
  "tools" ANY NOT NULL DEFAULT '[]',
  "isInCloud" BOOLEAN NOT NULL DEFAULT 0,
  FOREIGN KEY ("tabIconId") REFERENCES "morlaneIcon"("id")))";

constexpr std::string_view chatAssistantFile = R"(CREATE TABLE IF NOT EXISTS "chatAssistantFile" (
  "id" TEXT PRIMARY KEY,
  "url" TEXT,
  "name" TEXT,
  "mode" TEXT NOT NULL,
  "type" TEXT NOT NULL,
  "isInCloud" BOOLEAN NOT NULL DEFAULT 0,
  "assistantId" TEXT NOT NULL,
  FOREIGN KEY ("assistantId") REFERENCES "chatAssistant"("id") ON DELETE CASCADE))";

// The prompt table as the old file first created it; a later migration
// rebuilds it with "tabIconId".
constexpr std::string_view chatPrompt = R"(CREATE TABLE IF NOT EXISTS "chatPrompt" (
  "id" TEXT PRIMARY KEY,
  "name" TEXT NOT NULL,
  "prompt" TEXT NOT NULL,
  "iconURL" TEXT NOT NULL,
  "isInCloud" BOOLEAN NOT NULL,
  "state" INTEGER NOT NULL,
  "created" DATE NOT NULL))";

constexpr std::string_view oldChatConversation = R"(CREATE TABLE IF NOT EXISTS "chatConversation" (
  "id" TEXT PRIMARY KEY,
  "created" DATE NOT NULL,
  "promptId" TEXT NOT NULL,
  "isInCloud" BOOLEAN NOT NULL,
  FOREIGN KEY ("promptId") REFERENCES "chatPrompt"("id") ON DELETE CASCADE))";

// promptId keeps its old column name but now holds a chatAssistant id. With foreign keys enforced,
// deleting an assistant removes its conversations, and through them their messages and message
// files.
constexpr std::string_view chatConversation = R"(CREATE TABLE IF NOT EXISTS "chatConversation" (
  "id" TEXT PRIMARY KEY,
  "created" DATE NOT NULL,
  "promptId" TEXT NOT NULL,
  "isInCloud" BOOLEAN NOT NULL DEFAULT 0,
  FOREIGN KEY ("promptId") REFERENCES "chatAssistant"("id") ON DELETE CASCADE))";

// fontSize stays out of this text because addMessageFontSize adds it by ALTER TABLE, which fails
// if the column already exists.
constexpr std::string_view oldChatMessage = R"(CREATE TABLE IF NOT EXISTS "chatMessage" (
  "id" TEXT PRIMARY KEY,
  "role" TEXT NOT NULL,
  "content" TEXT NOT NULL,
  "createdAt" DATE NOT NULL,
  "markdownH" DOUBLE NOT NULL,
  "isLoaded" BOOLEAN NOT NULL,
  "token" INTEGER NOT NULL,
  "conversationId" TEXT NOT NULL,
  "isInCloud" BOOLEAN NOT NULL,
  FOREIGN KEY ("conversationId") REFERENCES "chatConversation"("id") ON DELETE CASCADE))";

// endedByError is left to addMessageEndedByError for the same reason. The defaults let an insert
// omit messageId and fontSize.
constexpr std::string_view chatMessage = R"(CREATE TABLE IF NOT EXISTS "chatMessage" (
  "id" TEXT PRIMARY KEY,
  "messageId" TEXT NOT NULL DEFAULT '',
  "fontSize" INTEGER NOT NULL DEFAULT 13,
  "role" TEXT NOT NULL,
  "content" TEXT NOT NULL,
  "createdAt" DATE NOT NULL,
  "markdownH" DOUBLE NOT NULL,
  "isLoaded" BOOLEAN NOT NULL,
  "token" INTEGER NOT NULL,
  "conversationId" TEXT NOT NULL,
  "isInCloud" BOOLEAN NOT NULL,
  FOREIGN KEY ("conversationId") REFERENCES "chatConversation"("id") ON DELETE CASCADE))";

// messageId here refers to chatMessage's "id", not to the column there that is also called
// "messageId".
constexpr std::string_view chatMessageFile = R"(CREATE TABLE IF NOT EXISTS "chatMessageFile" (
  "id" TEXT PRIMARY KEY,
  "url" TEXT,
  "name" TEXT,
  "mode" TEXT NOT NULL,
  "type" TEXT NOT NULL,
  "messageId" TEXT NOT NULL,
  FOREIGN KEY ("messageId") REFERENCES "chatMessage"("id") ON DELETE CASCADE))";

}  // namespace

std::optional<std::string_view> tableDefinition(Table table, SqliteFileVersion version) {
    // Any version other than v3 gets the old definitions.
    const bool current = version == SqliteFileVersion::v3;
    switch (table) {
        case Table::cloudToken:
            return cloudToken;
        case Table::morlaneIcon:
            return morlaneIcon;
        case Table::chatAssistant:
            // The explicit optional gives both branches a common type; a bare string_view and
            // nullopt have none.
            return current ? std::optional(chatAssistant) : std::nullopt;
        case Table::chatAssistantFile:
            return current ? std::optional(chatAssistantFile) : std::nullopt;
        case Table::chatPrompt:
            return current ? std::nullopt : std::optional(chatPrompt);
        case Table::chatConversation:
            return current ? chatConversation : oldChatConversation;
        case Table::chatMessage:
            return current ? chatMessage : oldChatMessage;
        case Table::chatMessageFile:
            return current ? std::optional(chatMessageFile) : std::nullopt;
    }
    // Reached only by a value outside the enumeration.
    return std::nullopt;
}

void createTables(Connection& connection, SqliteFileVersion version) {
    // In this order a referenced table is created before the tables that point to it, for example
    // chatConversation before chatMessage.
    for (Table table : allTables) {
        if (auto definition = tableDefinition(table, version)) connection.execute(*definition);
    }
    connection.schemaChanged();
}

}  // namespace morlane

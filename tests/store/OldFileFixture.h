/*
 * Supplies SQL text for two stages of an old database file and a helper that writes such text to
 * disk. The schema text has to run first, because the other two pieces alter or fill its tables.
 * Each schema piece also records its own identifier in schema_migrations, which tells the two
 * stages apart. The sample rows fit either stage: their message insert names its columns, so where
 * fontSize exists those rows simply take its default of 13.
 */
#pragma once

#include <filesystem>
#include <string>

#include "store/ConnectionPool.h"

namespace morlane::test {

// Old database files as earlier releases left them, written from SQL so that
// the tests do not depend on the schema code they check.

// The old schema as its first migration created it.
inline constexpr const char* oldSchemaBefore209 = R"(
CREATE TABLE "schema_migrations" ("identifier" TEXT NOT NULL PRIMARY KEY);
CREATE TABLE "cloudToken" ("zoneName" TEXT PRIMARY KEY, "tokenData" BLOB,
  "createdAt" DATE NOT NULL);
CREATE TABLE "morlaneIcon" ("id" TEXT PRIMARY KEY, "name" TEXT NOT NULL, "url" TEXT NOT NULL,
  "created" DATE NOT NULL, "isInCloud" BOOLEAN NOT NULL);
CREATE TABLE "chatPrompt" ("id" TEXT PRIMARY KEY, "name" TEXT NOT NULL, "prompt" TEXT NOT NULL,
  "iconURL" TEXT NOT NULL, "isInCloud" BOOLEAN NOT NULL, "state" INTEGER NOT NULL,
  "created" DATE NOT NULL);
CREATE TABLE "chatConversation" ("id" TEXT PRIMARY KEY, "created" DATE NOT NULL,
  "promptId" TEXT NOT NULL, "isInCloud" BOOLEAN NOT NULL,
  FOREIGN KEY ("promptId") REFERENCES "chatPrompt"("id") ON DELETE CASCADE);
CREATE TABLE "chatMessage" ("id" TEXT PRIMARY KEY, "role" TEXT NOT NULL,
  "content" TEXT NOT NULL, "createdAt" DATE NOT NULL, "markdownH" DOUBLE NOT NULL,
  "isLoaded" BOOLEAN NOT NULL, "token" INTEGER NOT NULL, "conversationId" TEXT NOT NULL,
  "isInCloud" BOOLEAN NOT NULL,
  FOREIGN KEY ("conversationId") REFERENCES "chatConversation"("id") ON DELETE CASCADE);
INSERT INTO "schema_migrations" VALUES ('2.0.2');
)";

// What "2.0.9" added.
inline constexpr const char* fontSizeAdded = R"(
ALTER TABLE "chatMessage" ADD COLUMN "fontSize" INTEGER DEFAULT 13;
INSERT INTO "schema_migrations" VALUES ('2.0.9');
)";

// Icons, two prompts using them, conversations of both and their messages.
inline constexpr const char* oldRows = R"(
INSERT INTO morlaneIcon VALUES ('I1', 'Star', 'https://icons.example/star.png',
  '2023-06-01 10:00:00.000', 1);
INSERT INTO morlaneIcon VALUES ('I2', 'Moon', 'https://icons.example/moon.png',
  '2023-06-02 10:00:00.000', 1);
INSERT INTO chatPrompt VALUES ('P1', 'Translator', 'Translate.', 'https://prompts.example/t.png',
  1, 2, '2023-06-03 10:00:00.250');
INSERT INTO chatPrompt VALUES ('P2', 'Poet', 'Rhyme.', 'https://prompts.example/p.png',
  0, 1, '2023-06-04 10:00:00.000');
INSERT INTO chatConversation VALUES ('C1', '2023-07-01 09:00:00.000', 'P1', 0);
INSERT INTO chatConversation VALUES ('C2', '2023-07-02 09:00:00.000', 'P2', 0);
INSERT INTO chatConversation VALUES ('C3', '2023-07-03 09:00:00.000', 'P1', 1);
INSERT INTO chatMessage (id, role, content, createdAt, markdownH, isLoaded, token,
  conversationId, isInCloud) VALUES
  ('M1', 'user', 'Hallo', '2023-07-01 09:00:01.000', 20.5, 1, 3, 'C1', 0),
  ('M2', 'assistant', 'Hello', '2023-07-01 09:00:02.000', 40, 1, 2, 'C1', 0),
  ('M3', 'user', 'Moon?', '2023-07-02 09:00:01.000', 0, 0, 1, 'C2', 0),
  ('M4', 'system', 'x', '2023-07-03 09:00:01.000', 0, 1, 1, 'C3', 1);
)";

// Writes an old file from SQL, outside any migration.
inline void writeOldFile(const std::filesystem::path& file, const std::string& sql) {
    // SQLite creates a missing database file but not a missing folder, so the folder has to exist
    // before the pool opens the file.
    std::filesystem::create_directories(file.parent_path());
    // The pool lives only for this call, so a test can open the finished file afresh afterwards.
    ConnectionPool pool(file);
    pool.barrierWrite([&](Connection& c) {
        c.execute("PRAGMA foreign_keys = OFF");
        c.execute(sql);
        // The setting belongs to the connection and is not stored in the file, so whoever opens
        // the file later chooses for themselves.
        c.execute("PRAGMA foreign_keys = ON");
    });
}

}  // namespace morlane::test

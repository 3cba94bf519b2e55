#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "store/AppDatabase.h"
#include "store/Row.h"
#include "tests/support/TempDir.h"

namespace morlane::test {

// A current database file in a temporary Documents folder, with helpers to
// look at it through a connection of its own.
class StoreFixture : public ::testing::Test {
protected:
    StoreFixture()
        : home_("HOME", temp_.path().string()),
          documents_("XDG_DOCUMENTS_DIR", (temp_.path() / "Documents").string()) {}

    AppDatabase& db() {
        if (!db_) db_ = AppDatabase::makeDatabase(SqliteFileVersion::v3);
        return *db_;
    }

    // Runs SQL that returns no rows, in a write of the pool.
    void exec(const std::string& sql) {
        db().dbWriter().write([&](Connection& c) { c.execute(sql); });
    }

    std::vector<Row> query(const std::string& sql) {
        return db().dbWriter().read([&](Connection& c) {
            auto statement = c.prepare(sql);
            return fetchRows(statement);
        });
    }

    std::int64_t count(const std::string& table) {
        return std::get<std::int64_t>(query("SELECT count(*) FROM " + table)[0].values()[0]);
    }

    // Text values of one column, in rowid order.
    std::vector<std::string> texts(const std::string& table, const std::string& column) {
        std::vector<std::string> out;
        for (const auto& row : query("SELECT " + column + " FROM " + table + " ORDER BY rowid"))
            out.push_back(std::get<std::string>(row.values()[0]));
        return out;
    }

    // An icon, an assistant using it and a conversation of that assistant,
    // the parents messages need.
    void insertConversation(const std::string& id, const std::string& assistantId = "A1") {
        exec(
            "INSERT OR IGNORE INTO morlaneIcon VALUES ('I1', 'icon', 'https://x/i.png', "
            "'2024-01-01 00:00:00.000', 1)");
        exec(
            "INSERT OR IGNORE INTO chatAssistant (id, created_at, name, instructions, tabIconId) "
            "VALUES ('" +
            assistantId + "', 1, 'n', 'i', 'I1')");
        exec("INSERT INTO chatConversation (id, created, promptId) VALUES ('" + id +
             "', '2024-01-01 00:00:00.000', '" + assistantId + "')");
    }

    TempDir temp_;
    ScopedEnv home_;
    ScopedEnv documents_;
    std::shared_ptr<AppDatabase> db_;
};

}  // namespace morlane::test

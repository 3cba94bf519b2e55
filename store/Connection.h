#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "store/DatabaseError.h"
#include "store/Statement.h"

struct sqlite3;
struct sqlite3_stmt;

namespace morlane {

// A write statement worked out once per table and record type: its SQL and,
// per parameter, the index of the encoded column bound to it.
struct WritePlan {
    std::string sql;
    std::vector<std::size_t> parameters;
};

// One SQLite connection, used by one thread at a time (the pool sees to
// that). Keeps its prepared statements so that a batch of saves prepares
// each statement once.
class Connection {
public:
    Connection(const std::filesystem::path& path, int busyTimeoutMilliseconds);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs statements that return no rows.
    void execute(std::string_view sql);
    // The same, for clean-up after a failure: never throws, so the error that
    // made the clean-up necessary stays the one reported. False on failure.
    bool tryExecute(std::string_view sql) noexcept;
    // A statement of its own, finalised when it goes.
    Statement prepare(std::string_view sql);
    // A statement kept by the connection for the next call with the same SQL.
    Statement cached(const std::string& sql);

    // The real column names of a table, in order; empty when there is no such
    // table. Kept until the schema changes through `schemaChanged()`.
    const std::vector<std::string>& tableColumns(const std::string& table);
    void schemaChanged();

    // The plan kept under the key, made by `make` the first time and again
    // after a schema change.
    template <class Make>
    const WritePlan& writePlan(const std::string& table, const void* key, Make&& make) {
        auto found = plans_.find({table, key});
        if (found == plans_.end()) found = plans_.emplace(std::pair{table, key}, make()).first;
        return found->second;
    }

    bool inTransaction() const;
    // True when SQLite opened the file for reading only (its permissions or
    // its file system forbid writing), so every write would fail.
    bool isReadOnly() const;
    std::int64_t changes() const;
    sqlite3* handle() const { return db_; }

    static DatabaseError errorOf(sqlite3* db, int rc);

private:
    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*, std::less<>> statements_;
    std::map<std::string, std::vector<std::string>, std::less<>> columns_;
    std::map<std::pair<std::string, const void*>, WritePlan> plans_;
};

// Compares identifiers as SQLite does, without regard to ASCII case.
bool sameIdentifier(std::string_view a, std::string_view b);

// An identifier in double quotes, quotes inside doubled; only for names
// already checked against the schema.
std::string quotedIdentifier(std::string_view identifier);

}  // namespace morlane

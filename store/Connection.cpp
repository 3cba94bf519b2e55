/*
 * Opens one SQLite database, runs SQL on it and turns failing result codes into DatabaseError.
 * Statements are either handed out to their user by `prepare` or kept in a map by `cached` until
 * the destructor finalises them. Column names and write plans are remembered as well, but only
 * until `schemaChanged` drops them; the kept statements stay, since SQLite prepares them again
 * itself after a schema change.
 */
#include "store/Connection.h"

#include <sqlite3.h>

#include <cctype>

namespace morlane {

Connection::Connection(const std::filesystem::path& path, int busyTimeoutMilliseconds) {
    // NOMUTEX turns off SQLite's own locking of the connection, so callers must keep it to one
    // thread at a time.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which must be closed here because the
        // destructor does not run after a throwing constructor. The message belongs to the handle,
        // so it is copied before the close.
        DatabaseError error = db_ ? errorOf(db_, rc) : DatabaseError(sqlite3_errstr(rc), rc);
        sqlite3_close_v2(db_);
        throw error;
    }
    // From here on codes carry detail in their upper bits: a busy snapshot is 517, not 5, and 517
    // & 0xff gives 5.
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busyTimeoutMilliseconds);
}

Connection::~Connection() {
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    sqlite3_close_v2(db_);
}

DatabaseError Connection::errorOf(sqlite3* db, int rc) {
    std::string description = "SQLite error " + std::to_string(rc) + ": " + sqlite3_errmsg(db);
    return DatabaseError(description, rc);
}

void Connection::execute(std::string_view sql) {
    // sqlite3_exec needs a terminating zero, which a string_view does not promise.
    const std::string text(sql);
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        std::string description =
            "SQLite error " + std::to_string(rc) + ": " + (message ? message : sqlite3_errstr(rc));
        sqlite3_free(message);
        throw DatabaseError(description, rc);
    }
}

bool Connection::tryExecute(std::string_view sql) noexcept {
    try {
        execute(sql);
        return true;
    } catch (...) {
        return false;
    }
}

Statement Connection::prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    const int rc =
        sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (rc != SQLITE_OK) throw errorOf(db_, rc);
    return Statement(db_, statement, true);
}

// Callers using the same SQL share one sqlite3_stmt, so two uses must not overlap.
Statement Connection::cached(const std::string& sql) {
    auto found = statements_.find(sql);
    if (found == statements_.end()) {
        sqlite3_stmt* statement = nullptr;
        const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                          SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        if (rc != SQLITE_OK) throw errorOf(db_, rc);
        found = statements_.emplace(sql, statement).first;
    }
    return Statement(db_, found->second, false);
}

const std::vector<std::string>& Connection::tableColumns(const std::string& table) {
    auto found = columns_.find(table);
    if (found != columns_.end()) return found->second;
    std::vector<std::string> names;
    auto statement = prepare("SELECT name FROM pragma_table_info(?)");
    statement.bind(1, table);
    while (statement.step()) names.push_back(std::get<std::string>(statement.column(0)));
    // A missing table is not remembered: it may be created later.
    if (names.empty()) {
        static const std::vector<std::string> none;
        return none;
    }
    return columns_.emplace(table, std::move(names)).first->second;
}

// References obtained earlier from `tableColumns` or `writePlan` dangle after this.
void Connection::schemaChanged() {
    columns_.clear();
    plans_.clear();
}

bool Connection::inTransaction() const {
    return sqlite3_get_autocommit(db_) == 0;
}

bool Connection::isReadOnly() const {
    return sqlite3_db_readonly(db_, "main") == 1;
}

std::int64_t Connection::changes() const {
    return sqlite3_changes64(db_);
}

bool sameIdentifier(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The cast matters for non-ASCII bytes: std::tolower is undefined for negative values
        // other than EOF.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string quotedIdentifier(std::string_view identifier) {
    std::string out = "\"";
    for (char c : identifier) {
        out += c;
        // For example, a"b becomes "a""b".
        if (c == '"') out += '"';
    }
    return out + "\"";
}

}  // namespace morlane

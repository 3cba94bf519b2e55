/*
 * Wraps one prepared SQLite statement from binding through stepping to reading columns. Values are
 * bound first, each step moves to a row, and the column methods read that row until the next step.
 * SQLite's error codes become exceptions built by Connection::errorOf from the connection handle.
 * The ownership flag decides whether destruction finalizes the statement or hands it back for
 * reuse.
 */
#include "store/Statement.h"

#include <sqlite3.h>

#include <utility>

#include "store/Connection.h"
#include "store/DatabaseError.h"

namespace morlane {

Statement::Statement(sqlite3* db, sqlite3_stmt* statement, bool owned)
    : db_(db), statement_(statement), owned_(owned) {}

Statement::~Statement() {
    // A moved-from object holds null and has nothing to release.
    if (!statement_) return;
    if (owned_) {
        sqlite3_finalize(statement_);
    } else {
        sqlite3_reset(statement_);
        // sqlite3_reset keeps the bindings, so they are cleared separately. Otherwise the next
        // user could run with an old value, or with a pointer left by bindReference.
        sqlite3_clear_bindings(statement_);
    }
}

// Nulling the source leaves exactly one object to finalize or reset the statement.
Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), statement_(std::exchange(other.statement_, nullptr)), owned_(other.owned_) {}

void Statement::bind(int index, const DatabaseValue& value) {
    bind(index, value, true);
}

void Statement::bindReference(int index, const DatabaseValue& value) {
    bind(index, value, false);
}

void Statement::bind(int index, const DatabaseValue& value, bool copy) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call; SQLITE_STATIC makes it keep
    // the caller's pointer. This matters only for text and blobs, as numbers are passed by value.
    const auto lifetime = copy ? SQLITE_TRANSIENT : SQLITE_STATIC;
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(value)) {
        rc = sqlite3_bind_null(statement_, index);
    } else if (auto integer = std::get_if<std::int64_t>(&value)) {
        rc = sqlite3_bind_int64(statement_, index, *integer);
    } else if (auto real = std::get_if<double>(&value)) {
        rc = sqlite3_bind_double(statement_, index, *real);
    } else if (auto text = std::get_if<std::string>(&value)) {
        rc = sqlite3_bind_text64(statement_, index, text->data(), text->size(), lifetime,
                                 SQLITE_UTF8);
    } else {
        const auto& bytes = std::get<Bytes>(value);
        rc = sqlite3_bind_blob64(statement_, index, bytes.data(), bytes.size(), lifetime);
    }
    if (rc != SQLITE_OK) throw Connection::errorOf(db_, rc);
}

bool Statement::step() {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Everything but a row or normal completion throws, a busy or locked database included.
    throw Connection::errorOf(db_, rc);
}

void Statement::run() {
    // Rows, if there are any, are discarded.
    while (step()) {
    }
}

int Statement::columnCount() const {
    return sqlite3_column_count(statement_);
}

std::string Statement::columnName(int index) const {
    const char* name = sqlite3_column_name(statement_, index);
    // SQLite returns null if it runs out of memory or the index is out of range.
    return name ? name : "";
}

DatabaseValue Statement::column(int index) const {
    switch (sqlite3_column_type(statement_, index)) {
        case SQLITE_INTEGER:
            return std::int64_t{sqlite3_column_int64(statement_, index)};
        case SQLITE_FLOAT:
            return sqlite3_column_double(statement_, index);
        case SQLITE_TEXT: {
            auto text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
            // The byte count is asked for after the text, because fetching the text may convert
            // the value's encoding and change its size. Passing the size also keeps embedded zero
            // bytes.
            return std::string(text,
                               static_cast<std::size_t>(sqlite3_column_bytes(statement_, index)));
        }
        case SQLITE_BLOB: {
            auto data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, index));
            return Bytes(data, data + sqlite3_column_bytes(statement_, index));
        }
        default:
            return std::monostate{};
    }
}

}  // namespace morlane

namespace morlane {

// When the target already holds a string, assign can reuse its buffer, which saves allocations
// when many rows are read into the same value. Other column types go through column.
void Statement::readColumn(int index, DatabaseValue& into) const {
    if (sqlite3_column_type(statement_, index) != SQLITE_TEXT) {
        into = column(index);
        return;
    }
    auto text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement_, index));
    if (auto existing = std::get_if<std::string>(&into))
        existing->assign(text, size);
    else
        into.emplace<std::string>(text, size);
}

}  // namespace morlane

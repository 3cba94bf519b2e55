#pragma once

#include <string>
#include <string_view>

#include "store/DatabaseValue.h"

struct sqlite3;
struct sqlite3_stmt;

namespace morlane {

// One prepared statement. Values are always bound, never spliced into SQL.
// A statement taken from a connection's cache is reset and its bindings
// cleared when this object goes, ready for the next user.
class Statement {
public:
    Statement(sqlite3* db, sqlite3_stmt* statement, bool owned);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters are numbered from 1. The value is copied.
    void bind(int index, const DatabaseValue& value);
    // Binds without copying: the value must outlive the statement's run.
    void bindReference(int index, const DatabaseValue& value);

    // Runs to the next row: true while a row is there, false when done.
    bool step();
    // Runs a statement that returns no rows.
    void run();

    int columnCount() const;
    std::string columnName(int index) const;
    DatabaseValue column(int index) const;
    // The same, written into an existing value to reuse its storage.
    void readColumn(int index, DatabaseValue& into) const;

private:
    void bind(int index, const DatabaseValue& value, bool copy);

    sqlite3* db_;
    sqlite3_stmt* statement_;
    bool owned_;
};

}  // namespace morlane

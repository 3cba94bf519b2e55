#pragma once

#include <stdexcept>
#include <string>

namespace morlane {

// A failure of the database layer: SQLite's own errors (with its result code)
// and the record layer's (unknown column, a row that does not decode).
// `what()` is the description written after the console prefixes.
class DatabaseError : public std::runtime_error {
public:
    // Result code for errors that do not come from SQLite.
    static constexpr int recordLayer = -1;

    explicit DatabaseError(const std::string& description, int code = recordLayer)
        : std::runtime_error(description), code_(code) {}

    int code() const { return code_; }
    std::string description() const { return what(); }

private:
    int code_;
};

}  // namespace morlane

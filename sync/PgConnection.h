#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sync/CloudDatabase.h"

struct pg_conn;
struct pg_result;

namespace morlane {

// libpq's connection parameters, as keys and values; never one string, so no
// value can add parameters of its own.
using PgParameters = std::vector<std::pair<std::string, std::string>>;

// Wakes every wait of the connections that share it, from any thread, for
// good: what stopping needs.
class PgWaker {
public:
    PgWaker();
    ~PgWaker();
    PgWaker(const PgWaker&) = delete;
    PgWaker& operator=(const PgWaker&) = delete;

    void wake();
    bool woken() const;
    int fd() const { return fds_[0]; }

private:
    int fds_[2] = {-1, -1};
};

// A failure of the server or of the connection, classified for sync.
struct PgError : std::runtime_error {
    PgError(CloudProblem::Kind kind, std::string message, std::string sqlstate = {})
        : std::runtime_error(message), kind(kind), sqlstate(std::move(sqlstate)) {}
    CloudProblem::Kind kind;
    // The server's error code, when it sent one.
    std::string sqlstate;
    CloudProblem problem() const { return {kind, what()}; }
};

// The rows of one statement, values as text (NULL as none).
class PgResult {
public:
    explicit PgResult(pg_result* result);
    ~PgResult();
    PgResult(PgResult&& other) noexcept;
    PgResult& operator=(PgResult&&) = delete;

    int rows() const;
    std::optional<std::string> value(int row, int column) const;
    std::string text(int row, int column) const { return value(row, column).value_or(""); }

private:
    pg_result* result_;
};

using PgValues = std::vector<std::optional<std::string>>;

// One connection to the server. Every wait (connecting, sending, reading)
// also watches the waker, so a stop never waits for the server; a woken wait
// throws an interrupted error and closes the connection.
class PgConnection {
public:
    // Connects and signs in within the time limit; throws PgError.
    static std::unique_ptr<PgConnection> open(const PgParameters& parameters, const PgWaker& waker,
                                              std::chrono::seconds limit);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // One statement with bound parameters; throws PgError.
    PgResult run(std::string_view sql, const PgValues& values = {});
    // Statements without parameters, several at once; throws PgError.
    void execute(std::string_view sql);

    // False once the connection broke or was interrupted.
    bool usable() const;

    // Waits for notifications (or for the waker); throws PgError when the
    // connection breaks. Returns the channel payloads received.
    std::vector<std::string> waitForNotifications();

    std::string escapeIdentifier(std::string_view identifier) const;

private:
    PgConnection(pg_conn* connection, const PgWaker& waker);
    PgResult finish();
    void awaitSocket(bool forWriting);
    [[noreturn]] void fail(CloudProblem::Kind kind, const std::string& message,
                           const std::string& sqlstate = {});

    // None once the connection broke or was given up.
    pg_conn* connection_;
    const PgWaker& waker_;
};

}  // namespace morlane
